// launcher-devserver: serves a packed release (version answer, content folder) and collects
// remote log reports over HTTPS on 127.0.0.1, with faults on demand, until SIGINT or SIGTERM.
#include <signal.h>

#include <fstream>
#include <iostream>

#include "tools/cli/ToolCommandLine.h"
#include "tools/launcher-devserver/DevServer.h"
#include "tools/launcher-devserver/ReleaseCheck.h"
#include "tools/launcher-devserver/ServerIdentity.h"

namespace {

using tools::devserver::DevServer;
using tools::devserver::DevServerOptions;

// What a script starting the server can tell apart.
constexpr int CannotStart = 1;
// ExitCodeHelp repeats these numbers as plain text, so a changed value has to be changed there
// too.
constexpr int PortInUse = 3;
constexpr int ReleaseUnusable = 4;
constexpr const char* ExitCodeHelp =
    "Exit codes: 0 stopped by SIGINT or SIGTERM; 1 cannot start; 3 the port is already in use; "
    "4 the release cannot be served (missing folder, unreadable version.json, no content/ or channels/).";

// Help text only: ParseFaultRule does the reading, so a new kind or default belongs in both
// places. In the example the first rule covers two getVersion requests, and the third one passes
// on to the later rules.
constexpr const char* FaultHelp =
    "Misbehave for matching requests; repeatable, first matching rule with requests left wins.\n"
    "Form: KIND[=VALUE][:COUNT][@PATH]  (no COUNT: every request; PATH ending in / is a prefix)\n"
    "  refuse           close the connection without an answer\n"
    "  reset            abort the connection with a TCP reset\n"
    "  status=CODE      answer HTTP CODE (default 500)\n"
    "  stall[=MS]       never answer (until the client leaves, MS passes or --stall-cap)\n"
    "  delay=MS         answer after MS milliseconds (default 1000)\n"
    "  drip=MS          send the body one byte every MS milliseconds (default 100)\n"
    "  cut[=BYTES]      announce the full length, send BYTES (default half), close\n"
    "  wrong            send the body with every byte inverted\n"
    "  html             answer 200 with an HTML page\n"
    "  endless[=BYTES]  chunked body without end (until the client leaves or --endless-cap)\n"
    "  errorbody[=BYTES]    answer 500 with a BYTES-long body (default 5 MiB)\n"
    "  errorstream[=BYTES]  the same body chunked, without its length\n"
    "  redirect         answer 302 back to the same location\n"
    "  downgrade        answer 302 to the same location over plain http\n"
    "  whole            answer a Range request with the whole file, ignoring the range\n"
    "  elsewhere[=BYTES]    answer a Range request with a part BYTES earlier (default: from 0)\n"
    "  chunked          send the body chunked, without announcing its length\n"
    "Example: --fault reset:2@/prd/platform/version/getVersion --fault drip=50@/assemblies/";

// The pointer form of dynamic_cast gives null instead of throwing, so the types can be tried one
// after the other. A failure that is neither of the two ends as CannotStart.
int ExitCodeFor(const std::exception& failure) {
    if (dynamic_cast<const tools::devserver::PortInUseError*>(&failure) != nullptr) return PortInUse;
    if (dynamic_cast<const tools::devserver::ReleaseError*>(&failure) != nullptr) return ReleaseUnusable;
    return CannotStart;
}

// One set serves both the blocking and the waiting in main; a signal blocked but not waited for
// would no longer stop the server. sigemptyset comes first because a fresh sigset_t has no defined
// content.
sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

// Splits at the first colon, so the value may hold more of them: "X-Time: 10:30" gives "X-Time"
// and "10:30". main uses it twice, as the check of --header, where the result is dropped, and
// again to fill ExtraHeaders.
std::pair<std::string, std::string> ParseHeader(const std::string& text) {
    auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0) {
        throw tools::devserver::DevServerError("--header \"" + text + "\" is not \"Name: value\"");
    }
    auto value = text.substr(colon + 1);
    // Drops leading spaces only. For a value that is empty or all spaces find_first_not_of returns
    // npos, and the erase then leaves an empty value, which is accepted.
    value.erase(0, value.find_first_not_of(' '));
    return {text.substr(0, colon), value};
}

void WritePortFile(const std::string& path, int port) {
    std::ofstream file(path, std::ios::trunc);
    file << port << "\n";
    if (!file) throw tools::devserver::DevServerError("cannot write the port to " + path);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Serves a release's version answer and content folder, and collects remote log reports, "
        "over HTTPS on 127.0.0.1 only (or the one --address given)."};
    app.footer(ExitCodeHelp);
    DevServerOptions options;
    std::vector<std::string> faults;
    std::vector<std::string> headers;
    std::string portFile;
    // CLI11 fills a plain integer here. It starts from the default in DevServerOptions so that
    // --help shows that value, and is turned back into a duration after parsing.
    std::int64_t stallCapMs = options.StallCap.count();

    app.add_option("--release", options.ReleaseFolder,
                   "Release folder: version.json is the version answer, content/ the content folder");
    app.add_option("--deploy", options.DeployFolder,
                   "Deploy folder (releases/, content/, channels/, routes.json) instead of --release: "
                   "each request is answered by its channel, as deploy/nginx answers it");
    app.add_option(
        "--version-answer", options.VersionAnswerPath,
        "JSON file answered to POST /prd/platform/version/getVersion (default <release>/version.json); "
        "read again for every request");
    app.add_option("--content", options.ContentFolder,
                   "Folder served to GET requests, e.g. /assemblies/asm_<module>_<digest>.bytes "
                   "(default <release>/content)");
    app.add_option("--cert", options.CertificatePath,
                   "PEM certificate to present (with --key); default: a fresh local authority and a "
                   "certificate for localhost and 127.0.0.1");
    app.add_option("--key", options.KeyPath, "PEM private key of --cert");
    app.add_option("--ca-out", options.TrustPemPath,
                   "Write the PEM a client must trust (its CA bundle) to this file");
    app.add_option("--address", options.Address,
                   "IPv4 address of this machine to listen on instead of 127.0.0.1 (never 0.0.0.0)");
    // With 0 the number is known only once the server listens, which is why it is read back from
    // server.Port() below.
    app.add_option("--port", options.Port, "Port to listen on (default 0: any free port)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--reports-log", options.ReportsLogPath,
                   "Append every error and outcome report to this file as JSON lines, as nginx's sink "
                   "does (read by launcher-pack health ingest)");
    app.add_option("--port-file", portFile, "Write the port in use to this file once listening");
    // The check parses each rule only to refuse a malformed one during command line parsing; the
    // text is kept and parsed again once all options are in.
    app.add_option("--fault", faults, FaultHelp)
        ->check(tools::cli::CheckedBy([](const std::string& text) { tools::devserver::ParseFaultRule(text); },
                                      "RULE"));
    app.add_option("--header", headers, "Add \"Name: value\" to every answer; repeatable")
        ->check(tools::cli::CheckedBy([](const std::string& text) { ParseHeader(text); }, "\"NAME: VALUE\""));
    app.add_option("--stall-cap", stallCapMs, "Longest a stalled request is held, in milliseconds")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    app.add_option("--endless-cap", options.EndlessCap, "Most bytes an endless body sends")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    app.callback([&] {
        if (!options.DeployFolder.empty() &&
            (!options.ReleaseFolder.empty() || !options.VersionAnswerPath.empty()))
            throw CLI::ValidationError("give --deploy or --release, not both");
        // --release alone is enough because the other two default to paths inside it. Without it
        // and without --deploy both are needed: --content on its own is refused.
        if (options.DeployFolder.empty() && options.ReleaseFolder.empty() &&
            (options.VersionAnswerPath.empty() || options.ContentFolder.empty()))
            throw CLI::ValidationError("give --release or --deploy, or both --version-answer and --content");
    });
    tools::cli::DescribeTool(
        app, "launcher-devserver",
        {{CannotStart, "the server cannot start (a folder, certificate or port it cannot use)"},
         {PortInUse, "the port is already in use"},
         {ReleaseUnusable, "the release folder is not one the launcher could use"}});
    // A value here means that the process ends now with that exit code; the locals bound above are
    // ready for use only when there is none.
    if (const auto exit = tools::cli::ParseCommandLine(app, argc, argv)) return *exit;

    try {
        options.StallCap = std::chrono::milliseconds(stallCapMs);
        for (const auto& text : headers) options.ExtraHeaders.push_back(ParseHeader(text));
        for (const auto& text : faults) options.Faults.push_back(tools::devserver::ParseFaultRule(text));
        // Comes before the server is made, so a release refused here ends the program before a
        // port is opened.
        tools::devserver::CheckRelease(options);
        // std::endl flushes each line, so a script reading through a pipe sees it at once.
        options.Output = [](const std::string& line) { std::cout << line << std::endl; };

        // Block the stop signals before any thread starts, so that only sigwait receives them.
        sigset_t signals = StopSignals();
        // New threads inherit this mask. A signal that arrives while the server is still starting
        // stays pending until sigwait takes it, so an early stop is not lost.
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        // options is moved from here and must not be read afterwards.
        DevServer server(std::move(options));
        // Written before the line on standard output, so a script that waits for that line finds
        // the file complete.
        if (!portFile.empty()) WritePortFile(portFile, server.Port());
        std::cout << "listening on " << server.BaseUrl() << std::endl;

        int received = 0;
        // Blocks the main thread while the server works. Which signal came makes no difference:
        // both lead to Stop and exit code 0.
        sigwait(&signals, &received);
        std::cout << "stopping" << std::endl;
        server.Stop();
        return 0;
    } catch (const std::exception& failure) {
        std::cerr << "launcher-devserver: " << failure.what() << std::endl;
        return ExitCodeFor(failure);
    }
}
