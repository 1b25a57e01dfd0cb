// The health page in a real browser: headless Chromium (Debian's) opens the page the packer
// wrote, takes a screenshot, and the bars it laid out have the sizes the reports give. The page
// itself has no script; the test measures a copy of it with one appended. When no Chromium can be
// installed here the program says why and exits SkipExit (CTest: skipped).
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/e2e/PlayerProcess.h"
#include "tests/engine/TestEngine.h"
#include "tests/health/HealthFixture.h"
#include "tools/launcher-pack/HealthPage.h"
#include "tools/launcher-pack/SqliteHealthStore.h"

namespace {

// Differs from the 0 and 1 that RUN_ALL_TESTS returns, so a skip stays distinct from a pass or a
// failure.
constexpr int SkipExit = 77;
// The screenshot test expects exactly these dimensions in the image, which works because the
// device scale factor is fixed at 1.
constexpr int WindowWidth = 1000;
constexpr int WindowHeight = 1400;

using game::packages::pack::ChartHeight;
using game::packages::pack::ChartWidth;
using game::view::ReportedRung;
using namespace health_fixture;

// Prefers the headless shell when both programs are there. An empty result means that neither is
// executable, and Available() relies on that.
std::string Browser() {
    for (const char* program : {"/usr/bin/chromium-headless-shell", "/usr/bin/chromium"})
        if (::access(program, X_OK) == 0) return program;
    return "";
}

// Returns an empty string when a browser is present or could be installed, otherwise the reason
// with the installer's output. It may take up to the 900 seconds granted to the install.
std::string Available() {
    if (!Browser().empty()) return "";
    const auto output = std::filesystem::temp_directory_path() / "health-chromium-install.log";
    auto run = e2e_support::RunProgram(LAUNCHER_SOURCE_DIR "/run", {"install", "chromium-headless-shell"},
                                       output, std::chrono::seconds(900));
    // A zero exit is not enough: the browser must also be found at one of the paths that
    // RunBrowser will use.
    if (run.ExitStatus != 0 || Browser().empty()) {
        std::string why = "no headless Chromium can be installed (./run install exited " +
                          std::to_string(run.ExitStatus) + "):";
        for (const std::string& line : run.Output) why += "\n  " + line;
        return why;
    }
    return "";
}

// Fixes whatever would change the rendered size, and keeps first-run pages and background traffic
// out of the run. The profile folder is the caller's, so the user's own browser profile is not
// touched.
std::vector<std::string> BrowserArguments(const std::filesystem::path& profile) {
    std::vector<std::string> arguments{
        "--headless",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--force-device-scale-factor=1",
        "--window-size=" + std::to_string(WindowWidth) + "," + std::to_string(WindowHeight),
        "--user-data-dir=" + profile.string()};
    if (::geteuid() == 0) arguments.push_back("--no-sandbox");  // Chromium refuses its sandbox as root
    return arguments;
}

// Appended to a copy of the page: every bar's class, name and rendered size, as JSON in a <pre>.
constexpr const char* Measure =
    "<script>document.body.insertAdjacentHTML('beforeend', '<pre id=\"measured\">' + "
    "JSON.stringify([...document.querySelectorAll('svg rect')].map(r => { const b = "
    "r.getBoundingClientRect(); "
    "return {kind: r.getAttribute('class'), name: r.getAttribute('data-name') || '', width: b.width, height: "
    "b.height}; })) + '</pre>');</script>";

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Reads four bytes, most significant first, as PNG stores its integers. The cast to unsigned char
// keeps bytes of 0x80 and above from being sign-extended into the higher bits. The caller must
// make sure that at + 3 is inside the string.
std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

// Each test gets its own folder with a page made by the real chain: log lines, SQLite store,
// summary, page writer. The seven launches are chosen so that the expected bar sizes are simple
// fractions.
class HealthPageTest : public ::testing::Test {
protected:
    // One release, two hours: two launches in hour 3, both good, and five in hour 4, of which one
    // is good. The repeated download_failed launches have different ids, so both count.
    void SetUp() override {
        const char* hour3 = "2026-01-02T03:00:01+00:00";
        const char* hour4 = "2026-01-02T04:30:00+00:00";
        std::string log;
        log += OutcomeLine(hour3, GoodLaunch(Stable(), 300));
        log += OutcomeLine(hour3, GoodLaunch(Stable(), 500));
        log += OutcomeLine(hour4, GoodLaunch(Stable(), 400));
        log += OutcomeLine(hour4,
                           FailedLaunch(Stable(), "fallback", "md5_mismatch", ReportedRung::AutomaticRetry));
        log += OutcomeLine(
            hour4, FailedLaunch(Stable(), "refused", "signature_refused", ReportedRung::FirstAttempt));
        log +=
            OutcomeLine(hour4, FailedLaunch(Stable(), "failed", "download_failed", ReportedRung::RetryPanel));
        log +=
            OutcomeLine(hour4, FailedLaunch(Stable(), "failed", "download_failed", ReportedRung::RetryPanel));
        AppendToFile(_folder.Path() / "reports.log", log);
        game::packages::pack::SqliteHealthStore store(_folder.Path() / "health.sqlite");
        std::ostringstream problems;
        store.Ingest(_folder.Path() / "reports.log", problems);
        // A local stream, so the page is flushed and closed when SetUp returns, before a browser
        // opens it.
        std::ofstream page(Page());
        game::packages::pack::WriteHealthPage(page, game::packages::pack::SummarizeHealth(store),
                                              "in a test");
    }
    std::filesystem::path Page() const { return _folder.Path() / "report.html"; }
    // The output name also names the profile folder, so runs with different names share no browser
    // state. The page's address goes last, after the switches.
    e2e_support::PlayerRun RunBrowser(std::vector<std::string> extra, const std::filesystem::path& page,
                                      const char* outputName) {
        std::vector<std::string> arguments =
            BrowserArguments(_folder.Path() / (std::string(outputName) + ".profile"));
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back("file://" + page.string());
        return e2e_support::RunProgram(Browser(), arguments, _folder.Path() / outputName,
                                       std::chrono::seconds(120));
    }
    testing_support::TemporaryFolder _folder;
};

TEST_F(HealthPageTest, TheScreenshotShowsThePageAtTheWindowSize) {
    const auto screenshot = _folder.Path() / "page.png";
    const auto run = RunBrowser({"--screenshot=" + screenshot.string()}, Page(), "screenshot.log");
    ASSERT_EQ(run.ExitStatus, 0);
    const std::string png = ReadAll(screenshot);
    // The width and height fields end at byte 24, so this guards the reads below.
    ASSERT_GT(png.size(), 24u);
    // The first byte of a PNG is not a letter, so the name starts at index 1.
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // After the 8-byte signature come the first chunk's length and type, 4 bytes each, so the
    // width is at 8 + 4 + 4 = 16 and the height at 20.
    EXPECT_EQ(BigEndian32(png, 16), static_cast<std::uint32_t>(WindowWidth));
    EXPECT_EQ(BigEndian32(png, 20), static_cast<std::uint32_t>(WindowHeight));
    EXPECT_GT(png.size(), 10'000u) << "a page of charts, not a blank window";
}

// Has the browser lay the page out, measure its own bars and print the resulting document, then
// compares those sizes with values worked out by hand from the launches in SetUp.
TEST_F(HealthPageTest, TheRenderedBarsHaveTheSizesTheReportsGive) {
    EXPECT_EQ(ReadAll(Page()).find("<script"), std::string::npos) << "the page needs no script";
    // A separate file, so the page under test stays as the packer wrote it.
    const auto measuring = _folder.Path() / "measuring.html";
    AppendToFile(measuring, ReadAll(Page()) + Measure);
    const auto run = RunBrowser({"--dump-dom"}, measuring, "dom.log");
    ASSERT_EQ(run.ExitStatus, 0);
    std::string dom;
    // The output comes as lines without their ends; they are put back so that the document is
    // whole again.
    for (const std::string& line : run.Output) dom += line + "\n";
    // The last one: the script's own text holds the marker too.
    const auto start = dom.rfind("<pre id=\"measured\">");
    const auto end = dom.find("</pre>", start);
    ASSERT_NE(start, std::string::npos) << dom;
    // 19 is the length of the opening tag with its id, so the slice starts at the JSON and stops
    // before the closing tag.
    const auto bars = nlohmann::json::parse(dom.substr(start + 19, end - start - 19));

    // Gives the first bar with this kind and name. ASSERT macros cannot be used in a function that
    // returns a value, so a missing bar adds a failure and returns -1, which no expected size is
    // near.
    auto size = [&](const std::string& kind, const std::string& name, const char* dimension) {
        for (const auto& bar : bars)
            if (bar["kind"] == kind && bar["name"] == name) return bar[dimension].get<double>();
        ADD_FAILURE() << "no bar " << kind << " " << name;
        return -1.0;
    };
    // The stable release: 2 launches in hour 3 (both reached the entry), 5 in hour 4 (one did).
    EXPECT_NEAR(size("launches", "2026-01-02T03", "height"), 2.0 / 5 * ChartHeight, 0.5);
    // The busiest hour fills the chart and sets the scale for the others, hence 2/5 of the height
    // for hour 3.
    EXPECT_NEAR(size("launches", "2026-01-02T04", "height"), ChartHeight, 0.5);
    // Entries are drawn on the scale of the launches: one entry against five launches is a fifth
    // of the height, not half of the two entries in hour 3.
    EXPECT_NEAR(size("entries", "2026-01-02T04", "height"), 1.0 / 5 * ChartHeight, 0.5);
    // Causes: download_failed twice, the others once.
    EXPECT_NEAR(size("cause", "download_failed", "width"), ChartWidth, 0.5);
    // One report against the two of the most frequent cause gives half the width.
    EXPECT_NEAR(size("cause", "md5_mismatch", "width"), ChartWidth / 2.0, 0.5);
    // 3 of 7 reached the entry.
    EXPECT_NEAR(size("share", "", "width"), 3.0 / 7 * ChartWidth, 0.5);
    // Start to entry of 300, 400, 500 ms: p50 400, p99 500, the largest time on the chart.
    EXPECT_NEAR(size("p99", "entryMs", "width"), ChartWidth, 0.5);
    // All times share one scale, so 400 of 500 ms takes 0.8 of the width.
    EXPECT_NEAR(size("p50", "entryMs", "width"), 400.0 / 500 * ChartWidth, 0.5);
    // Every fixture launch has a version time of 40 ms, so the median is 40 and the bar takes 0.08
    // of the width.
    EXPECT_NEAR(size("p50", "versionMs", "width"), 40.0 / 500 * ChartWidth, 0.5);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Checked once for the whole program, since every test here needs the browser.
    if (const std::string why = Available(); !why.empty()) {
        std::cout << "skipped: " << why << "\n";
        return SkipExit;
    }
    return RUN_ALL_TESTS();
}
