/*
 * Reads file URLs through the web client and checks that the data folder bounds what they can
 * reach. The fixture lays out files inside the folder, one beside it and a link leading out. Each
 * test then asks for a URL and expects either the file's text or a connection error without
 * response headers or a leaked word of the content.
 */
#include <gtest/gtest.h>

#include "tests/web/WebFixture.h"

namespace {

using platform::web::WebRequestResult;

class FileLocationTest : public web_test::WebFixture {
protected:
    FileLocationTest() {
        testing_support::WriteFile(DataFolder() / "metadata.bytes", "shipped metadata");
        // The three escaped bytes are one UTF-8 character, the same that %E4%B8%AD spells in the
        // URL of the nested file.
        testing_support::WriteFile(DataFolder() / "sub dir" / "n\xe4\xb8\xad.bytes", "nested");
        testing_support::WriteFile(Root() / "secret.txt", "private words");
        std::filesystem::create_symlink(Root() / "secret.txt", DataFolder() / "link.bytes");
    }

    // Nothing is escaped here, so a path with spaces or non-ASCII bytes must come in already
    // percent-encoded.
    std::string FileUrl(const std::string& path) const { return "file://" + path; }
};

TEST_F(FileLocationTest, FileInsideTheDataFolderIsRead) {
    auto& web = Client();
    auto response = Await(web.GetAsync(FileUrl((DataFolder() / "metadata.bytes").string())));
    EXPECT_EQ(response.Text(), "shipped metadata");
    // No HTTP exchange takes place, so a successful read leaves the status at 0 rather than 200.
    EXPECT_EQ(response.StatusCode, 0);

    std::string nested = FileUrl(DataFolder().string() + "/sub%20dir/n%E4%B8%AD.bytes");
    EXPECT_EQ(Await(web.GetAsync(nested)).Text(), "nested");
}

TEST_F(FileLocationTest, FileOutsideTheDataFolderIsRefused) {
    auto& web = Client();
    std::string data = DataFolder().string();
    // A plain outside path, a parent step, the same step percent-encoded, a link whose own path
    // lies inside, the folder itself, and a readable file under a foreign host name.
    for (const std::string& url : {
             FileUrl((Root() / "secret.txt").string()),
             FileUrl(data + "/../secret.txt"),
             FileUrl(data + "/%2e%2e/secret.txt"),
             FileUrl(data + "/link.bytes"),
             FileUrl(data),
             "file://otherhost" + data + "/metadata.bytes",
         }) {
        auto failure = FailureOf(web.GetAsync(url));
        ASSERT_TRUE(failure.has_value()) << url;
        EXPECT_EQ(failure->Result(), WebRequestResult::ConnectionError) << url;
        EXPECT_FALSE(failure->ResponseHeaders().has_value()) << url;
        EXPECT_EQ(failure->Message().find("private words"), std::string::npos) << url;
    }
}

TEST_F(FileLocationTest, MissingFileInsideIsAConnectionError) {
    auto failure = FailureOf(Client().GetAsync(FileUrl((DataFolder() / "missing.bytes").string())));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->Result(), WebRequestResult::ConnectionError);
}

TEST_F(FileLocationTest, NoDataFolderAllowsNoFileAtAll) {
    auto settings = TrustingSettings();
    // The file asked for exists, so only the empty setting can be the cause of the refusal.
    settings.DataFolder.clear();
    auto failure = FailureOf(Client(settings).GetAsync(FileUrl((DataFolder() / "metadata.bytes").string())));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->Result(), WebRequestResult::ConnectionError);
}

}  // namespace
