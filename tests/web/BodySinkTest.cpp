// A body streamed to a sink: the final response's status and headers first, then the body in
// pieces, with the request's own header lines sent; the limits of every request still hold.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/web/BodySink.h"
#include "tests/web/WebFixture.h"

namespace {

using platform::web::RequestKind;
using platform::web::WebRequestException;
using platform::web::WebRequestResult;
using web_test::PackageBytes;
using web_test::PackagePath;

// Keeps what it is handed, so that a row can compare it afterwards, and can be made to fail part
// way through a body.
class RecordingSink final : public platform::web::BodySink {
public:
    explicit RecordingSink(std::size_t refuseAfter) : _refuseAfter(refuseAfter) {}

    void Begin(std::int64_t status, const platform::web::HeaderList& headers) override {
        // Counted rather than flagged, so that a second head for the same request would show up in
        // the comparison at the end of the row.
        ++Begun;
        Status = status;
        Length = platform::web::FindHeader(headers, "Content-Length");
    }
    void Take(std::span<const std::uint8_t> bytes) override {
        Bytes.append(bytes.begin(), bytes.end());
        // The piece is kept before the size is checked, so Bytes can end past the limit. With a
        // limit of 10, the throw comes with the piece that brings the total to 11 or more.
        if (Bytes.size() > _refuseAfter) throw std::runtime_error("the sink is full");
    }

    int Begun = 0;
    std::int64_t Status = 0;
    std::optional<std::string> Length;
    std::string Bytes;

private:
    std::size_t _refuseAfter;
};

class BodySinkTest : public web_test::WebFixture {};

struct SinkCase {
    const char* Name;
    std::vector<std::string> Faults;
    const char* Path;
    std::vector<std::string> Headers;
    std::size_t ContentCap;
    std::size_t SinkRefusesAfter;
    // The outcome: a status (no failure), a web request failure's text, or the sink's own.
    std::int64_t Status;
    // Empty for a success but not null, because the loop reads its first character.
    const char* Failure;
    std::string Bytes;
    // How often Begin must have run. An announced length of 1000 against a cap of 100 fails on the
    // headers, giving 0. A chunked body announces no length, so the sink has its head before the
    // total passes 100, giving 1.
    int Begun;
};

// 1048576 bytes, far above the 1000-byte package, so a row using it for a limit does not reach
// that limit.
const std::size_t Roomy = std::size_t{1} << 20;

TEST_F(BodySinkTest, TheBodyGoesToTheSinkAndEveryLimitStillHolds) {
    const std::string whole = PackageBytes();
    const SinkCase cases[] = {
        {"WholeBody", {}, PackagePath, {}, Roomy, Roomy, 200, "", whole, 1},
        {"RangeAskedForByAHeaderLine",
         {},
         PackagePath,
         {"Range: bytes=990-"},
         Roomy,
         Roomy,
         206,
         "",
         whole.substr(990),
         1},
        {"ChunkedBody", {"chunked"}, PackagePath, {}, Roomy, Roomy, 200, "", whole, 1},
        {"AnnouncedLengthOverTheCap",
         {},
         PackagePath,
         {},
         100,
         Roomy,
         0,
         "Response body is larger than its limit of 100 bytes",
         "",
         0},
        {"ChunkedBodyGrowingPastTheCap",
         {"chunked"},
         PackagePath,
         {},
         100,
         Roomy,
         0,
         "Response body is larger than its limit of 100 bytes",
         "",
         1},
        {"ErrorStatusNeverReachesTheSink",
         {},
         "/assemblies/missing.bytes",
         {},
         Roomy,
         Roomy,
         0,
         "HTTP/1.1 404 Not Found",
         "",
         0},
        {"HeaderLineWithALineBreakIsRefused",
         {},
         PackagePath,
         {"X-A: b\r\nX-Injected: c"},
         Roomy,
         Roomy,
         0,
         "cannot configure the request: a header line holds a line break",
         "",
         0},
        {"SinkThatRefusesEndsTheRequestWithItsFailure",
         {},
         PackagePath,
         {},
         Roomy,
         10,
         0,
         "the sink is full",
         "",
         1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Name);
        Serve(row.Faults);
        auto settings = TrustingSettings();
        // GetIntoAsync is given no kind below, yet it is this Content cap that the rows with 100
        // bytes run into.
        settings.BodyCaps[static_cast<std::size_t>(RequestKind::Content)] = row.ContentCap;
        auto& web = Client(settings);
        // Declared before the task and so destroyed after it, since the running request writes
        // into this object.
        RecordingSink sink(row.SinkRefusesAfter);
        auto task = web.GetIntoAsync(Url(row.Path), sink, row.Headers);
        try {
            const auto response = Await(task);
            // This also catches a success where a failure was due: such a row holds 0, which a
            // served 200 does not match.
            EXPECT_EQ(response.StatusCode, row.Status);
            // The bytes went to the sink, so the response must not hold a second copy.
            EXPECT_TRUE(response.Body.empty());
            EXPECT_EQ(sink.Bytes, row.Bytes);
        } catch (const WebRequestException& e) {
            EXPECT_EQ(e.Error(), row.Failure);
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), row.Failure);
        }
        if (row.Status == 0 && *row.Failure == '\0') ADD_FAILURE() << "no outcome expected";
        EXPECT_EQ(sink.Begun, row.Begun);
        if (row.Begun) {
            // A row that fails after Begin has 0 as its outcome, but the head the sink saw was
            // still that of a 200.
            EXPECT_EQ(sink.Status, row.Status == 0 ? 200 : row.Status);
        }
        EXPECT_EQ(_web->RunningCount(), 0u);
    }
}

}  // namespace
