/*
 * Runs real dev servers over a temporary release folder and checks them over HTTPS with the
 * blocking client. The fixture writes a version answer, one content file and a file outside the
 * release; Options() points a server at them and Trusting() points the client at the PEM that the
 * server writes. A server must therefore be constructed before the first trusting fetch, unless
 * the test writes that PEM itself. Requests and reports are read back from the server, and its
 * printed lines are collected under a mutex.
 */
#include "tools/launcher-devserver/DevServer.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "tests/devserver/BlockingFetch.h"
#include "tests/engine/TestEngine.h"
#include "tools/launcher-devserver/ServerIdentity.h"

namespace {

using devserver_test::Fetch;
using devserver_test::FetchOptions;
using testing_support::TemporaryFolder;
using testing_support::WriteFile;
using tools::devserver::DevServer;
using tools::devserver::DevServerOptions;
using tools::devserver::Fields;

constexpr const char* VersionAnswer = R"({"retcode":0,"asmCore":"abc","asmMain":"def","asmMetas":"m1"})";

// Binary mode keeps the bytes as they are on disk, and a file that cannot be opened reads as an
// empty string.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class DevServerTest : public ::testing::Test {
protected:
    DevServerTest() {
        WriteFile(Release() / "version.json", VersionAnswer);
        // The digest in the name is the asmCore of VersionAnswer. Requests leave out the content
        // folder: /assemblies/... is looked up beneath it.
        WriteFile(Release() / "content" / "assemblies" / "asm_Game.Core_abc.bytes", "core bytes");
        // Lies outside the release folder, and its words are what the refused responses are
        // searched for.
        WriteFile(_folder.Path() / "secret.txt", "private words");
    }

    std::filesystem::path Release() const { return _folder.Path() / "release"; }
    std::filesystem::path CaFile() const { return _folder.Path() / "ca.pem"; }

    DevServerOptions Options() {
        DevServerOptions options;
        options.ReleaseFolder = Release();
        options.TrustPemPath = CaFile();
        // The lock allows lines to arrive on another thread while the test reads them through
        // Lines(), which copies under the same mutex. The callback holds this, so a server must
        // not outlive the fixture.
        options.Output = [this](const std::string& line) {
            std::lock_guard lock(_linesMutex);
            _lines.push_back(line);
        };
        return options;
    }

    FetchOptions Trusting() const {
        FetchOptions options;
        options.CaFile = CaFile();
        return options;
    }

    std::vector<std::string> Lines() {
        std::lock_guard lock(_linesMutex);
        return _lines;
    }

    TemporaryFolder _folder;
    std::mutex _linesMutex;
    std::vector<std::string> _lines;
};

TEST_F(DevServerTest, VersionAnswerIsServedAndTheFormRecordedInOrder) {
    DevServer server(Options());
    FetchOptions post = Trusting();
    post.PostBody = "buildType=2&gameVersion=1.0%205%20%e4%b8%ad&isPre=0";
    auto fetched = Fetch(server.BaseUrl() + "/prd/platform/version/getVersion", post);

    ASSERT_EQ(fetched.Code, CURLE_OK);
    EXPECT_EQ(fetched.Status, 200);
    EXPECT_EQ(fetched.Body, VersionAnswer);
    auto requests = server.VersionRequests();
    ASSERT_EQ(requests.size(), 1u);
    // The body is kept as sent, escapes included, while Form holds the decoded pairs in their sent
    // order: %20 becomes a space and %e4%b8%ad three UTF-8 bytes.
    EXPECT_EQ(requests[0].Body, *post.PostBody);
    EXPECT_EQ(requests[0].ContentType, "application/x-www-form-urlencoded");
    Fields expected{{"buildType", "2"}, {"gameVersion", "1.0 5 \xe4\xb8\xad"}, {"isPre", "0"}};
    EXPECT_EQ(requests[0].Form, expected);
    EXPECT_EQ(server.RequestCount(tools::devserver::VersionPath), 1u);
}

TEST_F(DevServerTest, VersionAnswerIsReadAgainForEachRequest) {
    DevServer server(Options());
    FetchOptions post = Trusting();
    post.PostBody = "buildType=1";
    EXPECT_EQ(Fetch(server.BaseUrl() + "/prd/platform/version/getVersion", post).Body, VersionAnswer);
    // Replaces the file under the running server, so an answer cached at start or at the first
    // request would fail the next check.
    WriteFile(Release() / "version.json", R"({"retcode":1})");
    EXPECT_EQ(Fetch(server.BaseUrl() + "/prd/platform/version/getVersion", post).Body, R"({"retcode":1})");
}

TEST_F(DevServerTest, VersionAnswerFromAnotherFileAndMissingAnswer) {
    WriteFile(_folder.Path() / "other.json", R"({"retcode":7})");
    DevServerOptions options = Options();
    options.VersionAnswerPath = _folder.Path() / "other.json";
    DevServer server(options);
    FetchOptions post = Trusting();
    // Set but empty, so the request is still a POST; leaving PostBody unset is what makes the last
    // request of this test a different method.
    post.PostBody = "";
    EXPECT_EQ(Fetch(server.BaseUrl() + "/prd/platform/version/getVersion", post).Body, R"({"retcode":7})");

    // The release's own version.json still exists, so the 500 shows that there is no fallback to
    // it. The 405 that follows comes while the answer is missing too, so the method is judged
    // first.
    std::filesystem::remove(_folder.Path() / "other.json");
    EXPECT_EQ(Fetch(server.BaseUrl() + "/prd/platform/version/getVersion", post).Status, 500);
    EXPECT_EQ(Fetch(server.BaseUrl() + "/prd/platform/version/getVersion", Trusting()).Status, 405);
}

TEST_F(DevServerTest, ContentIsServedAndNothingOutsideIt) {
    DevServer server(Options());
    auto fetched = Fetch(server.BaseUrl() + "/assemblies/asm_Game.Core_abc.bytes", Trusting());
    EXPECT_EQ(fetched.Status, 200);
    EXPECT_EQ(fetched.Body, "core bytes");
    // Parent steps come plain, with escaped dots and with escaped slashes. The last two paths are
    // a digest that does not exist and a file that is in the release but beside content, not in
    // it.
    for (const char* path :
         {"/assemblies/../../secret.txt", "/assemblies/%2e%2e/%2e%2e/secret.txt", "/..%2f..%2fsecret.txt",
          "/assemblies/asm_Game.Core_zzz.bytes", "/version.json"}) {
        auto refused = Fetch(server.BaseUrl() + path, Trusting());
        EXPECT_EQ(refused.Status, 404) << path;
        EXPECT_EQ(refused.Body.find("private words"), std::string::npos) << path;
    }
}

TEST_F(DevServerTest, TrackReportIsDecodedPrintedOnOneLineAndKept) {
    DevServer server(Options());
    // The message carries an escaped & and =, which must stay within the value, so the query has
    // to be split before it is decoded. %2B must become a plus sign, and the empty lastCode must
    // be kept as a field.
    std::string target =
        "/logstores/client/track?APIVersion=0.6.0&buildType=2&gameVersion=1.0.5&lastCode=&lastUid=u%2B1"
        "&message=%5BgetVersion%5D%20a%26b%3Dc%0Anext%20%E4%B8%AD";
    EXPECT_EQ(Fetch(server.BaseUrl() + target, Trusting()).Status, 200);

    auto reports = server.Reports();
    ASSERT_EQ(reports.size(), 1u);
    Fields expected{{"APIVersion", "0.6.0"},  {"buildType", "2"},
                    {"gameVersion", "1.0.5"}, {"lastCode", ""},
                    {"lastUid", "u+1"},       {"message", "[getVersion] a&b=c\nnext \xe4\xb8\xad"}};
    EXPECT_EQ(reports[0].Query, expected);
    EXPECT_EQ(reports[0].Target, target);
    // Inside the raw literal, \n is a backslash and an n, as JSON escapes a line break, so the
    // report stays on one line. The last part is an ordinary literal because raw ones do not turn
    // \xe4 into a byte.
    std::string line = R"([track] {"APIVersion":"0.6.0","buildType":"2","gameVersion":"1.0.5","lastCode":"",)"
                       R"("lastUid":"u+1","message":"[getVersion] a&b=c\nnext )"
                       "\xe4\xb8\xad\"}";
    auto lines = Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end());
}

// Bytes that are not UTF-8, escaped or raw: the report keeps them exactly, and its line is still
// UTF-8 with a JSON object, U+FFFD standing for each byte or cut sequence that is not.
TEST_F(DevServerTest, AReportThatIsNotUtf8IsKeptExactlyAndPrintedAsJson) {
    DevServer server(Options());
    // Holds an escaped FF, a raw FE, and E4 B8, the first two bytes of a three-byte sequence.
    const std::string target = "/logstores/client/track?message=%FFa\xFE\xE4\xB8";
    EXPECT_EQ(Fetch(server.BaseUrl() + target, Trusting()).Status, 200);

    auto reports = server.Reports();
    ASSERT_EQ(reports.size(), 1u);
    // The literal is split because a hex escape takes every hex digit after it, and the letter a
    // would be read as part of \xFF.
    EXPECT_EQ(reports[0].Query, (Fields{{"message",
                                         "\xFF"
                                         "a\xFE\xE4\xB8"}}));
    const std::string replacement = "\xEF\xBF\xBD";
    // Three marks for four bad bytes: FF and FE get one each, and the cut sequence E4 B8 gets one
    // for both its bytes.
    const std::string line =
        R"([track] {"message":")" + replacement + "a" + replacement + replacement + R"("})";
    auto lines = Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << testing::PrintToString(lines);
}

TEST_F(DevServerTest, WrittenTrustPemVerifiesTheServerByNameAndAddress) {
    DevServer server(Options());
    EXPECT_EQ(ReadText(CaFile()), server.TrustPem());
    std::string path = "/assemblies/asm_Game.Core_abc.bytes";
    EXPECT_EQ(Fetch(server.BaseUrl() + path, Trusting()).Code, CURLE_OK);
    EXPECT_EQ(Fetch("https://localhost:" + std::to_string(server.Port()) + path, Trusting()).Code, CURLE_OK);
    // Default options trust the system's store, which does not know this server's authority, so
    // the handshake must fail.
    EXPECT_EQ(Fetch(server.BaseUrl() + path, FetchOptions{}).Code, CURLE_PEER_FAILED_VERIFICATION);
}

TEST_F(DevServerTest, GivenCertificateAndKeyArePresented) {
    // A first server's authority signs nothing new here: its server certificate and key are
    // written out and handed to a second server, which the same authority must then vouch for.
    auto identity = tools::devserver::MakeLocalIdentity();
    auto certificate = _folder.Path() / "server.pem";
    auto key = _folder.Path() / "server.key";
    WriteFile(CaFile(), identity.TrustPem);
    std::FILE* file = std::fopen(certificate.c_str(), "wb");
    PEM_write_X509(file, identity.Certificate.get());
    // Closing flushes the PEM to disk, which has to happen before a server reads it.
    std::fclose(file);
    file = std::fopen(key.c_str(), "wb");
    // No cipher is given, so the key is written unencrypted and needs no passphrase to load.
    PEM_write_PrivateKey(file, identity.Key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(file);

    DevServerOptions options = Options();
    // With no path to write to, the client's CaFile keeps the authority's PEM from above. The
    // server's own TrustPem() is then the text of the given certificate.
    options.TrustPemPath.clear();
    options.CertificatePath = certificate;
    options.KeyPath = key;
    DevServer server(options);
    EXPECT_EQ(server.TrustPem(), ReadText(certificate));
    EXPECT_EQ(Fetch(server.BaseUrl() + "/assemblies/asm_Game.Core_abc.bytes", Trusting()).Code, CURLE_OK);

    options.KeyPath = _folder.Path() / "missing.key";
    // A key file that cannot be read is an identity error, whereas a certificate with no key path
    // at all is refused as a wrong set of options.
    EXPECT_THROW(DevServer{options}, tools::devserver::IdentityError);
    options.KeyPath.clear();
    EXPECT_THROW(DevServer{options}, tools::devserver::DevServerError);
}

TEST_F(DevServerTest, StopEndsAStalledRequestAndFreesThePort) {
    DevServerOptions options = Options();
    options.Faults = {tools::devserver::ParseFaultRule("stall")};
    auto server = std::make_unique<DevServer>(options);
    int port = server->Port();
    devserver_test::Fetched fetched;
    std::thread client(
        [&] { fetched = Fetch(server->BaseUrl() + "/assemblies/asm_Game.Core_abc.bytes", Trusting()); });
    // Waits up to about ten seconds for the request to be counted, so that Stop() meets one in
    // progress and not an idle server.
    for (int i = 0; i < 10'000 && server->RequestCount("/assemblies/asm_Game.Core_abc.bytes") == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    server->Stop();
    // The thread uses server and writes fetched, so it must end before the result is read and
    // before the server is destroyed.
    client.join();
    // This code means that the connection closed without a byte of response; the client's own
    // timeout would give a different one.
    EXPECT_EQ(fetched.Code, CURLE_GOT_NOTHING);

    server.reset();
    // Asks for the very port the first server had, which works only if that server has let it go.
    options.Port = port;
    options.Faults.clear();
    DevServer again(options);
    EXPECT_EQ(again.Port(), port);
    EXPECT_EQ(Fetch(again.BaseUrl() + "/assemblies/asm_Game.Core_abc.bytes", Trusting()).Body, "core bytes");
}

}  // namespace
