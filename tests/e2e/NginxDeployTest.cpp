// All three services of a release on stock nginx with the deployment configuration of
// deploy/nginx, and the player against it alone: the content folder, the version endpoint (the
// nginx JavaScript module reading the form) and the log sink, whose reports are read back with
// `launcher-pack reports`.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "packages/ReleaseKeys.h"
#include "tests/devserver/BlockingFetch.h"
#include "tests/e2e/NginxServer.h"
#include "tests/e2e/PlayerProcess.h"
#include "tests/engine/ServerOverride.h"
#include "tests/engine/TestEngine.h"

namespace {

using devserver_test::Fetch;
using devserver_test::Fetched;
using e2e_support::NginxAccess;
using e2e_support::NginxServer;
using e2e_support::PlayerRun;

// Each test works on its own copy of this release, so nothing here is written back to the built
// one.
const std::filesystem::path BuiltRelease = LAUNCHER_RELEASE_DIR;
const std::filesystem::path AppFolder = LAUNCHER_APP_DIR;
constexpr const char* VersionPath = "/prd/platform/version/getVersion";

// Binary mode keeps every byte as it lies on disk, which the comparisons with served bodies need.
// A file that cannot be opened reads as empty text instead of throwing.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Truncation leaves nothing of a longer old text behind, and the temporary stream closes at the
// end of the statement, so the next request already meets the complete file.
void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Joins the run's output into one text, which the assertions attach so that a failure shows what
// the player printed.
std::string Transcript(const PlayerRun& run) {
    std::string text;
    for (const std::string& line : run.Output) text += line + "\n";
    return text;
}

// A copy of the built release, so that a test may add answers or spoil a package.
std::filesystem::path CopyRelease(const std::filesystem::path& folder) {
    // The copy creates the target folder, and returning its path lets the fixture's constructor
    // initialise _release with this one call.
    std::filesystem::copy(BuiltRelease, folder, std::filesystem::copy_options::recursive);
    return folder;
}

// Gives each test a private release copy, an nginx serving it and an override file that points the
// player there. The steps depend on each other: version.json is parsed from the copy, nginx is
// configured for the copy, and the override needs the port and certificate of the running nginx.
class NginxDeploy : public testing::Test {
protected:
    NginxDeploy()
        : _release(CopyRelease(_folder.Path() / "release")),
          _answer(nlohmann::json::parse(ReadText(_release / "version.json"))),
          _nginx(_folder.Path() / "nginx", _release) {
        // Written last because the port and the trust PEM exist only once nginx has started.
        // Launch passes override.json from this same folder.
        testing_support::WriteServerOverride(_folder.Path(), _nginx.BaseUrl(), _nginx.TrustPem());
    }

    // Builds the URL path of a package from the digest in version.json: with asmMain holding D,
    // Game.Main gives /assemblies/asm_Game.Main_D.bytes. Callers drop the leading slash with
    // substr(1) before joining it to the content folder, because path's operator/ would discard
    // the left side for an absolute right side.
    std::string PackagePath(const char* module, const char* member) const {
        return "/assemblies/asm_" + std::string(module) + "_" + _answer.at(member).get<std::string>() +
               ".bytes";
    }

    // The sandbox name decides whether a launch is cold or warm: a repeated name finds the files
    // of the earlier run, a new name starts empty. The run name only selects the output file. With
    // 50 ms a frame, 3000 frames come to 150 s of virtual time.
    PlayerRun Launch(const std::string& runName, const std::string& sandbox, const char* frames = "3000") {
        return e2e_support::RunPlayer(
            {"--app", LAUNCHER_APP_DIR, "--platform", "android", "--headless", "--exit-on-launch",
             "--settings-override", (_folder.Path() / "override.json").string(), "--sandbox",
             (_folder.Path() / sandbox).string(), "--virtual-step-ms", "50", "--frames", frames},
            _folder.Path() / (runName + ".out"));
    }

    // Counts over the whole life of this nginx, whatever the status, so a second launch adds to
    // the first one's numbers. The probe goes first so that the requests made before it are in the
    // access log when it is read.
    std::size_t CountAccesses(const std::string& method, const std::string& pathPrefix) {
        _nginx.Probe();
        std::size_t count = 0;
        for (const NginxAccess& access : _nginx.Accesses())
            count += access.Method == method && access.Path.starts_with(pathPrefix) ? 1 : 0;
        return count;
    }

    // The log sink's reports as the documented command decodes them, oldest first.
    std::vector<nlohmann::json> DecodedReports() {
        _nginx.Probe();
        // A missing log file counts as no reports, so a test may ask before anything was sent.
        if (!std::filesystem::exists(_nginx.ReportLog())) return {};
        const auto decoded = e2e_support::RunProgram(LAUNCHER_PACK, {"reports", _nginx.ReportLog().string()},
                                                     _folder.Path() / "reports.out");
        // A non-fatal check, since gtest's ASSERT macros return without a value and cannot be used
        // in a function that returns one.
        EXPECT_EQ(decoded.ExitStatus, 0) << Transcript(decoded);
        std::vector<nlohmann::json> reports;
        // The command prints one JSON object per line; anything else makes parse throw, which
        // fails the test.
        for (const std::string& line : decoded.Output) reports.push_back(nlohmann::json::parse(line));
        return reports;
    }

    // Passing a body makes the request a POST, even when the body is empty; the GET requests in
    // these tests pass std::nullopt instead.
    Fetched PostForm(const std::string& body) const {
        return Fetch(_nginx.BaseUrl() + VersionPath, {_nginx.TrustFile(), body, 10'000});
    }

    // Declaration order matters: the folder is built before everything that lives in it and
    // destroyed last, while _nginx is destroyed first, so the server has stopped before its files
    // are removed.
    testing_support::TemporaryFolder _folder;
    std::filesystem::path _release;
    nlohmann::json _answer;
    NginxServer _nginx;
};

// The first two launches share a sandbox, so the second can take its packages from the cache. The
// third gets a fresh one, which forces it to fetch the spoiled package instead of finding the good
// copy.
TEST_F(NginxDeploy, ColdAndWarmLaunchesThenAFailingLaunchWhoseReportsLandInTheLog) {
    const auto cold = Launch("cold", "sandbox");
    ASSERT_EQ(cold.ExitStatus, 0) << Transcript(cold);
    EXPECT_TRUE(cold.HasLineStartingWith("info [Game.Main] StartGame")) << Transcript(cold);
    // The player logs the body it received, so this also shows that the endpoint sent version.json
    // unchanged.
    EXPECT_TRUE(cold.HasLine("info [getVersion] response: " + ReadText(_release / "version.json")));
    // One request for Game.Core and one for Game.Main.
    EXPECT_EQ(CountAccesses("GET", "/assemblies/"), 2u);

    const auto warm = Launch("warm", "sandbox");
    ASSERT_EQ(warm.ExitStatus, 0) << Transcript(warm);
    EXPECT_TRUE(warm.HasLineStartingWith("info [Game.Main] StartGame")) << Transcript(warm);
    EXPECT_FALSE(warm.HasLineStartingWith("info [LoadAssemblyAsync] url: ")) << Transcript(warm);
    EXPECT_EQ(CountAccesses("GET", "/assemblies/"), 2u) << "the warm launch asked nginx for a package";
    // The version is asked for at each launch, cached packages or not, hence one POST for the cold
    // and one for the warm launch.
    EXPECT_EQ(CountAccesses("POST", VersionPath), 2u);
    EXPECT_TRUE(DecodedReports().empty());

    // Game.Main's package no longer matches its digest: every fetch is reported as an error, four
    // times (the automatic retries), then the retry panel waits until the frames run out.
    const std::string spoiled = PackagePath("Game.Main", "asmMain");
    std::string bytes = ReadText(_release / "content" / spoiled.substr(1));
    // XOR with a non-zero mask is certain to change the byte, and the file keeps its size, so the
    // damage shows in the digest and not in the length.
    bytes[bytes.size() / 2] ^= 0x5a;
    WriteText(_release / "content" / spoiled.substr(1), bytes);
    // Its encoded sibling would still carry the package as it was.
    std::filesystem::remove(_release / "content" / (spoiled.substr(1) + ".zst"));
    // 400 frames of 50 ms are 20 s of virtual time: room for the four attempts, and an end to the
    // wait at the retry panel, which nobody answers here.
    const auto failing = Launch("failing", "fresh-sandbox", "400");
    EXPECT_NE(failing.ExitStatus, 0) << Transcript(failing);
    EXPECT_FALSE(failing.HasLineStartingWith("info [Game.Main] StartGame")) << Transcript(failing);

    // Collects what the player printed as errors, without the six characters of "error ", so that
    // line i can be compared with report i.
    std::vector<std::string> errorLines;
    for (const std::string& line : failing.Output)
        if (line.starts_with("error ")) errorLines.push_back(line.substr(6));
    const auto reports = DecodedReports();
    ASSERT_EQ(reports.size(), 4u) << Transcript(failing);
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(errorLines.size(), reports.size()) << Transcript(failing);
    // The build type is the first byte of build_mark written as a decimal number. The cast keeps a
    // byte above 127 positive: 0x80 becomes "128", where a signed char would give "-128".
    const std::string buildType =
        std::to_string(static_cast<unsigned char>(ReadText(AppFolder / "resources" / "build_mark").at(0)));
    const std::string gameVersion =
        nlohmann::json::parse(ReadText(AppFolder / "resources" / "settings.json")).at("app").at("version");
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const nlohmann::json& report = reports[i].at("report");
        EXPECT_EQ(reports[i].at("status"), 204);
        EXPECT_EQ(report.at("APIVersion"), "0.6.0");
        EXPECT_EQ(report.at("buildType"), buildType);
        EXPECT_EQ(report.at("gameVersion"), gameVersion);
        EXPECT_EQ(report.at("lastCode"), "");
        EXPECT_EQ(report.at("lastUid"), "");
        EXPECT_EQ(report.at("message"), errorLines[i]);
        // The second bracket is the attempt's number, counted from 0, so the four reports carry
        // [0] to [3] in the order they were sent. The URL must be the spoiled package's, which
        // rules out errors from any other fetch.
        EXPECT_TRUE(report.at("message").get<std::string>().starts_with(
            "[GetDataAsync][" + std::to_string(i) + "][" + _nginx.BaseUrl() + spoiled + "] MD5:"))
            << report.dump();
    }
}

// One form sent to the version endpoint and the reply expected for it. Name only labels a failure
// through SCOPED_TRACE.
struct FormCase {
    const char* Name;
    std::string Body;
    long Status;
    std::string Answer;  // the file answered, or the start of the refusal's text
};

TEST_F(NginxDeploy, VersionEndpointPicksTheAnswerByBuildTypeAndIsPreAndRefusesMalformedForms) {
    // Each added file holds its own name, so the body of an answer tells which file the endpoint
    // picked.
    for (const char* name : {"version.pre.json", "version.7.json", "version.7.pre.json"})
        WriteText(_release / name, "{\"answer\":\"" + std::string(name) + "\"}");
    const std::string badForm = "malformed form: ";
    // The more specific file wins: build type 7 with isPre=1 gets version.7.pre.json although
    // version.pre.json exists too, while build type 2 has no file of its own and falls back to the
    // general ones. An unknown field is ignored even with a broken escape (x=%zz), but the same
    // escape in gameVersion is refused. For the oversized form the expected text is empty, which
    // any body starts with, so only the status is checked.
    const std::vector<FormCase> cases = {
        {"default answer", "buildType=2&gameVersion=1.0.5&isPre=0", 200, "version.json"},
        {"pre answer of any build", "buildType=2&gameVersion=1.0.5&isPre=1", 200, "version.pre.json"},
        {"answer of one build type", "buildType=7&gameVersion=1.0.5&isPre=0", 200, "version.7.json"},
        {"pre answer of one build type", "isPre=1&buildType=7&gameVersion=1.0.5", 200, "version.7.pre.json"},
        {"escaped version text and extra fields", "buildType=0&gameVersion=%E4%B8%AD%20a+b&isPre=0&x=%zz",
         200, "version.json"},
        {"field missing", "buildType=2&gameVersion=1.0.5", 400, badForm + "isPre is missing"},
        {"empty body", "", 400, badForm + "buildType is missing"},
        {"not a form", "{\"buildType\":2}", 400, badForm},
        {"field twice", "buildType=2&buildType=3&gameVersion=1&isPre=0", 400, badForm + "buildType is given"},
        {"bad escape", "buildType=2&gameVersion=1.0%zz&isPre=0", 400, badForm + "bad percent-encoding"},
        {"escape that is not UTF-8", "buildType=2&gameVersion=%FF&isPre=0", 400,
         badForm + "bad percent-encoding"},
        {"build type with a path", "buildType=..%2Fversion&gameVersion=1&isPre=1", 400,
         badForm + "buildType"},
        {"build type out of range", "buildType=256&gameVersion=1&isPre=0", 400, badForm + "buildType"},
        {"build type with a leading zero", "buildType=07&gameVersion=1&isPre=0", 400, badForm + "buildType"},
        {"isPre neither 0 nor 1", "buildType=2&gameVersion=1&isPre=yes", 400, badForm + "isPre"},
        {"oversized form", "buildType=2&gameVersion=" + std::string(20'000, 'v') + "&isPre=0", 413, ""},
    };
    for (const FormCase& each : cases) {
        SCOPED_TRACE(each.Name);
        const Fetched fetched = PostForm(each.Body);
        // Without a completed transfer the status and body mean nothing, so a transport error ends
        // the test here.
        ASSERT_EQ(fetched.Code, CURLE_OK);
        EXPECT_EQ(fetched.Status, each.Status) << fetched.Body;
        // An accepted form must return the chosen file byte for byte; a refusal is compared only
        // by the start of its text, which lets the cases leave out the rest of the wording.
        if (each.Status == 200)
            EXPECT_EQ(fetched.Body, ReadText(_release / each.Answer));
        else
            EXPECT_TRUE(fetched.Body.starts_with(each.Answer)) << fetched.Body;
    }

    // Bodies made of the form's own characters in random order: each gets an answer or a 400, and
    // no worker ends.
    std::mt19937 random(17);
    // The space after \xff is one of the characters and also ends the hex escape, which would
    // otherwise take in the b of buildType. The generator's fixed seed gives the same bodies on
    // each run, so a failure can be repeated.
    const std::string alphabet = "=&%+0129aFZ\xff buildTypegameVersionisPre";
    for (int i = 0; i < 200; ++i) {
        std::string body;
        // Lengths run from 0 to 59, so empty bodies occur as well.
        for (std::size_t n = random() % 60; n > 0; --n) body += alphabet[random() % alphabet.size()];
        const Fetched fetched = PostForm(body);
        ASSERT_EQ(fetched.Code, CURLE_OK) << body;
        EXPECT_TRUE(fetched.Status == 200 || fetched.Status == 400) << fetched.Status << " for " << body;
    }
    // The nginx master logs this phrase when a signal kills a worker, then starts a new one. Later
    // requests would succeed again, so the answers alone would not reveal a crash.
    EXPECT_EQ(ReadText(_nginx.ErrorLog()).find("exited on signal"), std::string::npos);

    // No body means a GET, which the endpoint refuses by method before any form comes into play.
    const Fetched get = Fetch(_nginx.BaseUrl() + VersionPath, {_nginx.TrustFile(), std::nullopt, 10'000});
    EXPECT_EQ(get.Status, 405);
    // The release is replaced under a running nginx: the next answer is the new one.
    WriteText(_release / "version.json", "{\"answer\":\"next release\"}");
    EXPECT_EQ(PostForm("buildType=2&gameVersion=1.0.5&isPre=0").Body, "{\"answer\":\"next release\"}");
}

// Checks the content folder's caching and range rules on a package and on a patch, then sends one
// report full of characters that escaping or JSON could damage.
TEST_F(NginxDeploy, PackagesAndPatchesAreImmutableAndRangedAndAReportArrivesIntact) {
    const std::string package = PackagePath("Game.Core", "asmCore");
    // A patch shares the package's stem and adds the 32 hex digits after from_. The file is
    // created here in the test's own copy of the release.
    const std::string patch = "/assemblies/asm_Game.Core_" + _answer.at("asmCore").get<std::string>() +
                              ".from_0123456789abcdef0123456789abcdef.patch";
    WriteText(_release / "content" / patch.substr(1), "patch bytes, served as they lie");
    for (const std::string& file : {package, patch}) {
        SCOPED_TRACE(file);
        const std::string bytes = ReadText(_release / "content" / file.substr(1));
        const Fetched whole = Fetch(_nginx.BaseUrl() + file, {_nginx.TrustFile(), std::nullopt, 10'000});
        EXPECT_EQ(whole.Status, 200);
        EXPECT_EQ(whole.Body, bytes);
        // 31536000 s are 365 days. Caching that long works because the digest is part of the name:
        // changed content gets a new URL, so a cached answer does not go stale.
        EXPECT_NE(whole.Headers.find("Cache-Control: public, max-age=31536000, immutable"), std::string::npos)
            << whole.Headers;
        // Both ends of a byte range count, so 10-19 is ten bytes from offset 10, the same as
        // substr(10, 10). The patch text is 31 bytes long and therefore covers the range.
        const Fetched part = Fetch(_nginx.BaseUrl() + file,
                                   {_nginx.TrustFile(), std::nullopt, 10'000, {"Range: bytes=10-19"}});
        EXPECT_EQ(part.Status, 206);
        EXPECT_EQ(part.Body, bytes.substr(10, 10));
    }
    // The name has the usual prefix and suffix but no file behind it, so the answer must be a
    // plain 404.
    EXPECT_EQ(Fetch(_nginx.BaseUrl() + "/assemblies/asm_Game.Core_missing.bytes",
                    {_nginx.TrustFile(), std::nullopt, 10'000})
                  .Status,
              404);

    // As the player escapes it: every byte but letters, digits and -._~ as %XY.
    const std::string message = "[GetMd5] a \"quoted\" & = # \\ line\nnext 中文";
    // Written out by hand, so the expectation does not depend on an encoder: the line feed is %0A,
    // and the two Chinese characters are three bytes each, E4 B8 AD and E6 96 87. An unescaped &
    // or # would cut the message short.
    const std::string escaped =
        "%5BGetMd5%5D%20a%20%22quoted%22%20%26%20%3D%20%23%20%5C%20line%0Anext%20%E4%B8%AD%E6%96%87";
    // Two fields test the edges of decoding: lastCode= must stay as an empty string, and u%2B1
    // must become u+1, with the plus not turned into a space.
    const Fetched report = Fetch(_nginx.BaseUrl() +
                                     "/logstores/client/track?APIVersion=0.6.0&buildType=0"
                                     "&gameVersion=1.0.5&lastCode=&lastUid=u%2B1&message=" +
                                     escaped,
                                 {_nginx.TrustFile(), std::nullopt, 10'000});
    EXPECT_EQ(report.Status, 204);
    const auto reports = DecodedReports();
    ASSERT_EQ(reports.size(), 1u);
    // Comparing whole objects also catches a field too many or too few; the order of the members
    // does not matter.
    EXPECT_EQ(reports[0].at("report"), nlohmann::json({{"APIVersion", "0.6.0"},
                                                       {"buildType", "0"},
                                                       {"gameVersion", "1.0.5"},
                                                       {"lastCode", ""},
                                                       {"lastUid", "u+1"},
                                                       {"message", message}}));
}

// One package request: the headers sent, the status expected and whether the body should be the
// .zst sibling instead of the package itself.
struct EncodingCase {
    const char* Name;
    const char* Module;
    const char* Member;
    std::vector<std::string> Headers;
    long Status;
    bool Encoded;
};

// A whole request that accepts zstd gets the package's encoded sibling in that encoding; a part,
// a request that does not accept it, and a package without a sibling get the package's bytes.
TEST_F(NginxDeploy, APackagesEncodedSiblingAnswersOnlyAWholeRequestThatAcceptsIt) {
    // Joined as strings because PackagePath begins with a slash, and path's operator/ would then
    // drop the release folder.
    const std::string mainSibling =
        _release.string() + "/content" + PackagePath("Game.Main", "asmMain") + ".zst";
    // remove returns true only if the file was there, so this both prepares the case without a
    // sibling and proves that the release had one.
    ASSERT_TRUE(std::filesystem::remove(mainSibling)) << "the example's release writes siblings";
    // Content codings are case-insensitive, so ZSTD;q=0.5 still accepts the sibling, while q=0
    // means not acceptable. The range case accepts zstd too and must still get the plain bytes,
    // since an offset into the encoded file would be a different part.
    const std::vector<EncodingCase> cases = {
        {"accepts zstd", "Game.Core", "asmCore", {"Accept-Encoding: zstd"}, 200, true},
        {"accepts it among others", "Game.Core", "asmCore", {"Accept-Encoding: gzip, ZSTD;q=0.5"}, 200, true},
        {"refuses it with q=0", "Game.Core", "asmCore", {"Accept-Encoding: gzip, zstd;q=0"}, 200, false},
        {"accepts none", "Game.Core", "asmCore", {}, 200, false},
        {"asks plainly", "Game.Core", "asmCore", {"Accept-Encoding: identity"}, 200, false},
        {"asks for a part",
         "Game.Core",
         "asmCore",
         {"Accept-Encoding: zstd", "Range: bytes=10-"},
         206,
         false},
        {"no sibling", "Game.Main", "asmMain", {"Accept-Encoding: zstd"}, 200, false},
    };
    for (const EncodingCase& each : cases) {
        SCOPED_TRACE(each.Name);
        const std::string path = PackagePath(each.Module, each.Member);
        const std::string package = ReadText(_release / "content" / path.substr(1));
        const Fetched fetched =
            Fetch(_nginx.BaseUrl() + path, {_nginx.TrustFile(), std::nullopt, 10'000, each.Headers});
        EXPECT_EQ(fetched.Status, each.Status);
        // Expected on plain answers as well: without it a shared cache could hand the encoded body
        // to a client that never accepted zstd.
        EXPECT_NE(fetched.Headers.find("Vary: Accept-Encoding"), std::string::npos) << fetched.Headers;
        EXPECT_EQ(fetched.Headers.find("Content-Encoding: zstd") != std::string::npos, each.Encoded)
            << fetched.Headers;
        // The encoded body is compared with the .zst file as it lies on disk. For the range "10-",
        // which is open at its end, the plain package from byte 10 onwards is expected.
        if (each.Encoded)
            EXPECT_EQ(fetched.Body, ReadText(_release / "content" / (path.substr(1) + ".zst")));
        else
            EXPECT_EQ(fetched.Body, each.Status == 206 ? package.substr(10) : package);
    }
}

// Bytes that are not UTF-8, escaped as the player sends them or raw as another client may: the
// log sink still writes every line as JSON, and the documented command gives the bytes back.
TEST_F(NginxDeploy, AReportThatIsNotUtf8IsLoggedAsJsonAndDecodedExactly) {
    // Each pair is the query text as sent and the bytes it must decode to. %E4%B8 is a three-byte
    // character without its last byte, and C0 80 is a sequence UTF-8 never allows. The first
    // literal is split because \xFE followed by the e of "escaped" would read as one longer hex
    // escape.
    const std::vector<std::pair<std::string, std::string>> sent = {
        {"%FF%FEescaped%20%E4%B8",
         "\xFF\xFE"
         "escaped \xE4\xB8"},
        {"raw\xFF\xC0\x80%22\xE4\xB8\xAD", "raw\xFF\xC0\x80\"中"},
    };
    for (const auto& [query, message] : sent) {
        const Fetched report =
            Fetch(_nginx.BaseUrl() + "/logstores/client/track?APIVersion=0.6.0&message=" + query,
                  {_nginx.TrustFile(), std::nullopt, 10'000});
        ASSERT_EQ(report.Code, CURLE_OK);
        EXPECT_EQ(report.Status, 204);
    }
    // The log is read directly below, so it first has to hold both reports.
    _nginx.Probe();
    std::istringstream log(ReadText(_nginx.ReportLog()));
    std::size_t lines = 0;
    for (std::string line; std::getline(log, line); ++lines)
        EXPECT_TRUE(nlohmann::json::accept(line)) << "not JSON: " << line;
    // One line for each report, so no byte of a message has broken a line in two.
    EXPECT_EQ(lines, sent.size());

    const auto reports = DecodedReports();
    ASSERT_EQ(reports.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // The reportBase64 member keeps the fields as [name, value] pairs in query order: index 0
        // is APIVersion, index 1 the message. Base64 is needed because a JSON string cannot carry
        // bytes that are not UTF-8.
        const auto& exact = reports[i].at("reportBase64");
        ASSERT_EQ(exact.size(), 2u) << reports[i].dump();
        const auto name = game::packages::DecodeBase64(exact.at(1).at(0).get<std::string>());
        const auto value = game::packages::DecodeBase64(exact.at(1).at(1).get<std::string>());
        EXPECT_EQ(std::string(name.begin(), name.end()), "message");
        EXPECT_EQ(std::string(value.begin(), value.end()), sent[i].second);
    }
}

// A player's requests of one launch, in order, on one connection as a client that keeps
// connections sends them.
TEST_F(NginxDeploy, OneConnectionCarriesAllThreeServicesRequests) {
    // One handle serves all requests; libcurl keeps the open connection in it between transfers,
    // which is what makes reuse possible.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
    const std::string trust = _nginx.TrustFile().string();
    const std::string form = "buildType=2&gameVersion=1.0.5&isPre=0";
    curl_easy_setopt(easy.get(), CURLOPT_CAINFO, trust.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, 10'000L);
    // The unary plus turns the lambda into a plain function pointer, which the variadic
    // curl_easy_setopt needs. Returning the full size tells libcurl that the data was taken; a
    // smaller number would abort the transfer.
    curl_easy_setopt(
        easy.get(), CURLOPT_WRITEFUNCTION,
        +[](char*, std::size_t size, std::size_t count, void*) { return size * count; });
    const std::vector<std::pair<std::string, long>> requests = {
        {VersionPath, 200},
        {PackagePath("Game.Core", "asmCore"), 200},
        {PackagePath("Game.Main", "asmMain"), 200},
        {"/logstores/client/track?APIVersion=0.6.0&message=m", 204},
    };
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(requests[i].first);
        const std::string url = _nginx.BaseUrl() + requests[i].first;
        curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
        // Options stay set on the handle, so after the POST the method has to be switched back to
        // GET explicitly. libcurl does not copy the POSTFIELDS text, so form must live until the
        // transfer is done.
        if (i == 0)
            curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, form.c_str());
        else
            curl_easy_setopt(easy.get(), CURLOPT_HTTPGET, 1L);
        ASSERT_EQ(curl_easy_perform(easy.get()), CURLE_OK);
        long status = 0;
        long connects = 0;
        curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
        // Counts the connections newly opened for the last transfer: 1 for the first request, then
        // 0 while the connection is reused.
        curl_easy_getinfo(easy.get(), CURLINFO_NUM_CONNECTS, &connects);
        EXPECT_EQ(status, requests[i].second);
        EXPECT_EQ(connects, i == 0 ? 1 : 0) << "request " << i << " needed a new connection";
    }
}

}  // namespace
