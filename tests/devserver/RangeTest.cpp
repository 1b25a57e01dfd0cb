// The content server answers parts of files (Range, If-Range), names its files' versions, keeps
// connections for further requests, and counts what it sends and the connections it accepts.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/devserver/BlockingFetch.h"
#include "tests/engine/TestEngine.h"
#include "tools/launcher-devserver/ByteRange.h"
#include "tools/launcher-devserver/DevServer.h"

namespace {

using devserver_test::Fetch;
using devserver_test::FetchInTurn;
using devserver_test::FetchOptions;
using testing_support::TemporaryFolder;
using testing_support::WriteFile;
using tools::devserver::DevServer;
using tools::devserver::DevServerOptions;
using tools::devserver::FaultKind;
using tools::devserver::FaultRule;

// Serves both as the URL path and as the key of the fault rules and of the server's per-path
// counts. It has to name the same file as File(), which sits under release/content.
constexpr const char* Path = "/assemblies/asm_Game.Core_abc.bytes";
// Ten digits, so a byte's value is its offset: the last offset is 9 and the table's Content-Range
// totals are 10.
constexpr const char* Bytes = "0123456789";

// The value of header `name` in a raw header block, or none.
std::optional<std::string> HeaderIn(const std::string& block, const std::string& name) {
    // The match is case-sensitive, so `name` must be spelled as the server sends it.
    const auto at = block.find(name + ": ");
    if (at == std::string::npos) return std::nullopt;
    // The 2 skips the colon and the space. When no line end follows, find gives npos, and substr
    // cuts the oversized length at the block's end.
    const auto start = at + name.size() + 2;
    return block.substr(start, block.find("\r\n", start) - start);
}

// The files are in place before a test body starts its server, and the folder outlives that
// server, which is a local of the body.
class RangeTest : public ::testing::Test {
protected:
    RangeTest() {
        WriteFile(_folder.Path() / "release" / "version.json", "{}");
        WriteFile(File(), Bytes);
    }

    std::filesystem::path File() const {
        return _folder.Path() / "release" / "content" / "assemblies" / "asm_Game.Core_abc.bytes";
    }

    // The server puts its authority's certificate at TrustPemPath, the file Trusting() names, so a
    // server must be constructed before the first Fetch.
    DevServerOptions Options(std::vector<FaultRule> faults = {}) const {
        DevServerOptions options;
        options.ReleaseFolder = _folder.Path() / "release";
        options.TrustPemPath = _folder.Path() / "ca.pem";
        options.Faults = std::move(faults);
        return options;
    }

    FetchOptions Trusting(std::vector<std::string> headers = {}) const {
        FetchOptions options;
        options.CaFile = _folder.Path() / "ca.pem";
        options.Headers = std::move(headers);
        return options;
    }

    TemporaryFolder _folder;
};

// Which value the If-Range header carries. Stale sends a well-formed tag that is not the file's,
// so the range must be dropped and the whole file sent.
enum class Validator { None, ETag, LastModified, Stale };

struct RangeCase {
    const char* Name;
    const char* Range;  // empty: none
    Validator IfRange;
    const char* Fault;  // a fault rule on the file's path; empty: none
    long Status;
    // Its length is also the expected BytesSent, so a row needs no separate count.
    const char* Body;
    const char* ContentRange;  // empty: none
};

// A last byte past the end is clipped: 8-100 of ten bytes becomes 8-9. A suffix counts from the
// end: -3 starts at 10 - 3 = 7. A first byte equal to the size is already outside, hence 416.
// "elsewhere=3" moves the part back by three, so 4-6 becomes 1-3; "elsewhere=5" on a start of 2
// stops at 0 and the answer is still a 206. Plain "elsewhere" starts the part at 0.
const RangeCase RangeCases[] = {
    {"NoRange", "", Validator::None, "", 200, Bytes, ""},
    {"FromAnOffset", "bytes=4-", Validator::None, "", 206, "456789", "bytes 4-9/10"},
    {"FirstToLast", "bytes=2-4", Validator::None, "", 206, "234", "bytes 2-4/10"},
    {"Suffix", "bytes=-3", Validator::None, "", 206, "789", "bytes 7-9/10"},
    {"LastPastTheEnd", "bytes=8-100", Validator::None, "", 206, "89", "bytes 8-9/10"},
    {"FirstAtTheEnd", "bytes=10-", Validator::None, "", 416, "", "bytes */10"},
    {"SeveralRanges", "bytes=0-1,4-5", Validator::None, "", 200, Bytes, ""},
    {"IfRangeWithTheETag", "bytes=4-", Validator::ETag, "", 206, "456789", "bytes 4-9/10"},
    {"IfRangeWithTheDate", "bytes=4-", Validator::LastModified, "", 206, "456789", "bytes 4-9/10"},
    {"IfRangeWithAnotherVersion", "bytes=4-", Validator::Stale, "", 200, Bytes, ""},
    {"RangesIgnoredByFault", "bytes=4-", Validator::ETag, "whole", 200, Bytes, ""},
    {"PartFromTheStartByFault", "bytes=4-", Validator::ETag, "elsewhere", 206, Bytes, "bytes 0-9/10"},
    {"PartThreeBytesEarlierByFault", "bytes=4-6", Validator::None, "elsewhere=3", 206, "123", "bytes 1-3/10"},
    {"PartNoEarlierThanTheFirstByteByFault", "bytes=2-", Validator::None, "elsewhere=5", 206, Bytes,
     "bytes 0-9/10"},
    {"SuffixAsAskedDespiteFault", "bytes=-3", Validator::None, "elsewhere", 206, "789", "bytes 7-9/10"},
    {"NoRangeAsAskedDespiteFault", "", Validator::None, "elsewhere", 200, Bytes, ""},
};

TEST_F(RangeTest, PartsOfAFileAnswerAsTheirHeadersAsk) {
    // Read once for the whole table, since no row changes the file.
    const auto validators = tools::devserver::ValidatorsOf(File());
    ASSERT_TRUE(validators);
    for (const auto& row : RangeCases) {
        std::vector<std::string> headers;
        // An empty string's first character is the terminator, so the header is left out rather
        // than sent empty.
        if (*row.Range) headers.push_back(std::string("Range: ") + row.Range);
        if (row.IfRange == Validator::ETag) headers.push_back("If-Range: " + validators->ETag);
        if (row.IfRange == Validator::LastModified)
            headers.push_back("If-Range: " + validators->LastModified);
        if (row.IfRange == Validator::Stale) headers.push_back("If-Range: \"another\"");
        std::vector<FaultRule> faults;
        // The rule's text is the fault, an @ and the path, for example "elsewhere=3@" followed by
        // Path.
        if (*row.Fault)
            faults.push_back(tools::devserver::ParseFaultRule(std::string(row.Fault) + "@" + Path));
        // A new server for each row, because faults are fixed at construction and the byte count
        // must start from zero.
        DevServer server(Options(faults));

        const auto fetched = Fetch(server.BaseUrl() + Path, Trusting(headers));
        EXPECT_EQ(fetched.Status, row.Status) << row.Name;
        EXPECT_EQ(fetched.Body, row.Body) << row.Name;
        // A missing header becomes "", which is how the table writes that none is expected.
        EXPECT_EQ(HeaderIn(fetched.Headers, "Content-Range").value_or(""), row.ContentRange) << row.Name;
        // An absent header fails here, as an empty optional equals no string. Both validators are
        // required on the 416 answer too.
        EXPECT_EQ(HeaderIn(fetched.Headers, "ETag"), validators->ETag) << row.Name;
        EXPECT_EQ(HeaderIn(fetched.Headers, "Last-Modified"), validators->LastModified) << row.Name;
        EXPECT_EQ(server.BytesSent(Path), std::string(row.Body).size()) << row.Name;
    }
}

// WithSibling decides the file setup and the expected Vary; Encoded decides the expected
// Content-Encoding. They differ when a sibling exists but the request does not get it.
struct EncodingCase {
    const char* Name;
    std::vector<std::string> Headers;
    bool WithSibling;
    long Status;
    const char* Body;
    bool Encoded;
};

// A whole request that accepts zstd gets the file's encoded sibling ("<file>.zst") in that
// encoding; a part, a request that does not accept it, and a file without a sibling get the file.
TEST_F(RangeTest, AnEncodedSiblingAnswersOnlyAWholeRequestThatAcceptsIt) {
    // Not real zstd data: the test compares the bytes as sent, so the server must pass the sibling
    // through and the client must not decode it.
    constexpr const char* Sibling = "stands for the encoded bytes";
    const std::vector<EncodingCase> cases = {
        {"accepts zstd", {"Accept-Encoding: zstd"}, true, 200, Sibling, true},
        {"accepts it among others", {"Accept-Encoding: gzip, ZSTD;q=0.5"}, true, 200, Sibling, true},
        {"refuses it with q=0", {"Accept-Encoding: gzip, zstd;q=0"}, true, 200, Bytes, false},
        {"accepts none", {}, true, 200, Bytes, false},
        {"asks plainly", {"Accept-Encoding: identity"}, true, 200, Bytes, false},
        {"asks for a part", {"Accept-Encoding: zstd", "Range: bytes=4-"}, true, 206, "456789", false},
        {"no sibling", {"Accept-Encoding: zstd"}, false, 200, Bytes, false},
    };
    auto sibling = File();
    // Appends to the file name itself; the / operator would have made ".zst" a new path component.
    sibling += ".zst";
    for (const EncodingCase& each : cases) {
        SCOPED_TRACE(each.Name);
        // The rows share one folder, so each one sets or clears the sibling itself. Removing a
        // file that does not exist is no error, which keeps the rows free of any order.
        if (each.WithSibling)
            WriteFile(sibling, Sibling);
        else
            std::filesystem::remove(sibling);
        DevServer server(Options());
        const auto fetched = Fetch(server.BaseUrl() + Path, Trusting(each.Headers));
        EXPECT_EQ(fetched.Status, each.Status);
        EXPECT_EQ(fetched.Body, each.Body);
        EXPECT_EQ(HeaderIn(fetched.Headers, "Content-Encoding").value_or(""), each.Encoded ? "zstd" : "");
        // Vary depends on the sibling existing, not on which file was chosen, so a cache also
        // learns of the choice from a plain answer.
        EXPECT_EQ(HeaderIn(fetched.Headers, "Vary").value_or(""), each.WithSibling ? "Accept-Encoding" : "");
        // The sibling's bytes are counted under the path that was asked for, without ".zst".
        EXPECT_EQ(server.BytesSent(Path), std::string(each.Body).size());
    }
}

TEST_F(RangeTest, AChangedFileHasAnotherETag) {
    const auto before = tools::devserver::ValidatorsOf(File());
    // Twelve bytes against ten, so the size differs even when both writes fall within one tick of
    // the file clock.
    WriteFile(File(), "0123456789ab");
    const auto after = tools::devserver::ValidatorsOf(File());
    ASSERT_TRUE(before && after);
    EXPECT_NE(before->ETag, after->ETag);
}

TEST_F(RangeTest, ACutAnswerAndTheRestSendTheFileOnce) {
    // The fault hits the first answer only; the second request below is served normally.
    DevServer server(Options({FaultRule{FaultKind::Cut, 0, 1, Path}}));
    const auto cut = Fetch(server.BaseUrl() + Path, Trusting());
    // The transfer ends short of the announced length, which curl reports as an error, yet the
    // headers and the five bytes received are still returned.
    EXPECT_NE(cut.Code, CURLE_OK);
    ASSERT_EQ(cut.Body, "01234");
    const auto etag = HeaderIn(cut.Headers, "ETag");
    ASSERT_TRUE(etag);

    // Resumes at 5, the length of the cut body, and quotes the tag from the cut answer, so a 206
    // also shows that both parts are of one version.
    const auto rest = Fetch(server.BaseUrl() + Path, Trusting({"Range: bytes=5-", "If-Range: " + *etag}));
    EXPECT_EQ(rest.Status, 206);
    EXPECT_EQ(cut.Body + rest.Body, Bytes);
    // 5 bytes from the cut answer and 5 from the rest: the count holds what was sent, not the size
    // of the file for each request.
    EXPECT_EQ(server.BytesSent(Path), 10u);
    EXPECT_EQ(server.RequestCount(Path), 2u);
}

TEST_F(RangeTest, OneConnectionCarriesAClientsRequestsInTurn) {
    DevServer server(Options());
    const std::string url = server.BaseUrl() + Path;
    // All three requests must share a connection, so the count of connections stays at 1 while
    // that of requests reaches 3.
    for (const auto& fetched : FetchInTurn({url, url, url}, Trusting())) EXPECT_EQ(fetched.Body, Bytes);
    EXPECT_EQ(server.ConnectionsAccepted(), 1u);
    EXPECT_EQ(server.RequestCount(Path), 3u);

    // A separate Fetch does not take over the earlier connection, which shows that the count of 1
    // came from reuse.
    EXPECT_EQ(Fetch(url, Trusting()).Body, Bytes);
    EXPECT_EQ(server.ConnectionsAccepted(), 2u);
}

TEST_F(RangeTest, StopEndsAConnectionKeptForTheNextRequest) {
    DevServer server(Options());
    // A handle held by the test itself keeps its connection open after the answer, until
    // curl_easy_cleanup.
    CURL* easy = curl_easy_init();
    const std::string url = server.BaseUrl() + Path;
    const std::string ca = (_folder.Path() / "ca.pem").string();
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 10'000L);
    // The unary plus turns the lambda into a plain function pointer, which a variadic
    // curl_easy_setopt needs. Returning fewer bytes than were given would make curl abort the
    // transfer.
    curl_easy_setopt(
        easy, CURLOPT_WRITEFUNCTION, +[](char* data, std::size_t size, std::size_t count, void* target) {
            static_cast<std::string*>(target)->append(data, size * count);
            return size * count;
        });
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    ASSERT_EQ(curl_easy_perform(easy), CURLE_OK);
    EXPECT_EQ(body, Bytes);
    // The connection is idle in the handle's cache, and its worker waits for the next request.
    server.Stop();
    // Reaching this line shows that Stop returned with the client's side still open; the count
    // stays readable afterwards.
    EXPECT_EQ(server.ConnectionsAccepted(), 1u);
    // Must come after Stop: an earlier cleanup would close the connection and leave no idle one to
    // end.
    curl_easy_cleanup(easy);
}

}  // namespace
