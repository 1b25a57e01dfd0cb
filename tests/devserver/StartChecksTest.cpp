// What the dev server refuses at start: a port another socket holds, and a release it could not
// serve. In-process for the server object, and as the launcher-devserver process a script runs.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

#include "tests/devserver/BlockingFetch.h"
#include "tests/e2e/PlayerProcess.h"
#include "tests/engine/TestEngine.h"
#include "tools/launcher-devserver/DevServer.h"
#include "tools/launcher-devserver/ReleaseCheck.h"

namespace {

using testing_support::TemporaryFolder;
using testing_support::WriteFile;
using tools::devserver::DevServer;
using tools::devserver::DevServerOptions;

// A plain listening socket on 127.0.0.1, with or without SO_REUSEPORT (which lets another
// socket asking for it share the port).
class HeldPort {
public:
    explicit HeldPort(bool reusePort) : _socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        int yes = 1;
        // The option has to be set before bind, because the kernel looks at it when the port is
        // claimed.
        if (reusePort) ::setsockopt(_socket, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
        // Zero-initialised, so the port is 0 and the kernel picks a free one.
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // getsockname reads this as the size of the buffer and writes the size of the address
        // back.
        socklen_t length = sizeof where;
        // The order matters: bind claims the port, listen makes it a listening socket, and
        // getsockname then overwrites where with the port the kernel chose. The first failure
        // skips the rest and throws.
        if (::bind(_socket, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
            ::listen(_socket, 4) != 0 ||
            ::getsockname(_socket, reinterpret_cast<sockaddr*>(&where), &length) != 0)
            throw std::runtime_error("cannot hold a port for the test");
        // The kernel reports the port in network byte order.
        _port = ntohs(where.sin_port);
    }
    ~HeldPort() { ::close(_socket); }
    // A copy would close the same descriptor a second time, so copying is ruled out.
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    int Port() const noexcept { return _port; }

private:
    int _socket;
    int _port = 0;
};

class DevServerStart : public testing::Test {
protected:
    // A small release that the server accepts; the tests then vary one thing about the start or
    // the release.
    DevServerStart() {
        WriteFile(Release() / "version.json", R"({"retcode":0})");
        WriteFile(Release() / "content" / "assemblies" / "asm_Game.Core_abc.bytes", "core bytes");
    }

    std::filesystem::path Release() const { return _folder.Path() / "release"; }
    std::filesystem::path CaFile() const { return _folder.Path() / "ca.pem"; }

    // Port 0 lets the server take a free port, so tests do not collide. TrustPemPath is not set
    // here: a test that fetches from the server has to set it.
    DevServerOptions Options(int port = 0) const {
        DevServerOptions options;
        options.ReleaseFolder = Release();
        options.Port = port;
        return options;
    }

    // The output path is given to both calls and has to be the same in both. The 10 seconds bound
    // a tool that starts to serve instead of refusing.
    e2e_support::PlayerRun RunTool(std::vector<std::string> arguments, const std::string& runName) const {
        return e2e_support::WaitForPlayer(e2e_support::StartProgram(LAUNCHER_DEVSERVER, std::move(arguments),
                                                                    _folder.Path() / (runName + ".out")),
                                          _folder.Path() / (runName + ".out"), std::chrono::seconds(10));
    }

    TemporaryFolder _folder;
};

// Joins the run's output lines for failure messages, so a failed check shows what the tool
// printed.
std::string Transcript(const e2e_support::PlayerRun& run) {
    std::string text;
    for (const auto& line : run.Output) text += line + "\n";
    return text;
}

TEST_F(DevServerStart, APortHeldByAnotherServerOrSocketIsRefused) {
    struct Holder {
        const char* Name;
        // Fills one of the two optionals owned by the loop and returns its port. The holder lives
        // in the caller, so the port stays taken after the call returns.
        std::function<int(std::optional<DevServer>&, std::optional<HeldPort>&)> Hold;
    };
    const Holder holders[] = {
        {"another dev server",
         [&](auto& server, auto&) {
             // Only this holder writes a trust file, because it is the only one the loop fetches
             // from afterwards.
             DevServerOptions options = Options();
             options.TrustPemPath = CaFile();
             return server.emplace(options).Port();
         }},
        {"a socket that shares its port (SO_REUSEPORT)",
         [](auto&, auto& socket) { return socket.emplace(true).Port(); }},
        {"a socket that does not share its port",
         [](auto&, auto& socket) { return socket.emplace(false).Port(); }},
    };
    for (const Holder& holder : holders) {
        SCOPED_TRACE(holder.Name);
        // Both start empty for each row and are destroyed at its end, which frees the port before
        // the next holder runs.
        std::optional<DevServer> first;
        std::optional<HeldPort> socket;
        const int port = holder.Hold(first, socket);
        try {
            DevServer second(Options(port));
            // ADD_FAILURE records the error and goes on, where FAIL would leave the test and skip
            // the remaining holders.
            ADD_FAILURE() << "a second server started on the busy port " << port;
        } catch (const tools::devserver::PortInUseError& e) {
            // The text is compared in full. An exception of an unrelated type is not caught here
            // and fails the test.
            EXPECT_EQ(std::string(e.what()),
                      "cannot listen on 127.0.0.1:" + std::to_string(port) + ": the port is already in use");
        }
        // Only the first row has a server to ask. Its answer shows that the refused start did not
        // disturb the server already running.
        if (first) {
            devserver_test::FetchOptions trusting;
            trusting.CaFile = CaFile();
            EXPECT_EQ(
                devserver_test::Fetch(first->BaseUrl() + "/assemblies/asm_Game.Core_abc.bytes", trusting)
                    .Body,
                "core bytes")
                << "the first server no longer answers";
        }
    }
}

TEST_F(DevServerStart, ListensOnTheOneAddressItIsGivenWithACertificateNamingIt) {
    DevServerOptions options = Options();
    options.Address = "127.0.0.2";
    options.TrustPemPath = CaFile();
    DevServer server(options);
    devserver_test::FetchOptions trusting;
    trusting.CaFile = CaFile();
    const std::string path = "/assemblies/asm_Game.Core_abc.bytes";

    EXPECT_EQ(server.BaseUrl(), "https://127.0.0.2:" + std::to_string(server.Port()));
    // curl checks that the certificate names the host it connects to, so a body here also proves
    // that the certificate covers 127.0.0.2.
    EXPECT_EQ(devserver_test::Fetch(server.BaseUrl() + path, trusting).Body, "core bytes");
    // Nothing of this server answers on 127.0.0.1 (another process's server there would fail the
    // handshake against this authority).
    EXPECT_NE(
        devserver_test::Fetch("https://127.0.0.1:" + std::to_string(server.Port()) + path, trusting).Code,
        CURLE_OK);
}

TEST_F(DevServerStart, AnAddressThatIsNotOneIPv4AddressIsRefused) {
    // Each row pairs an address with the whole message. "::1" is a valid address, but an IPv6 one,
    // so it is refused in the same way as a host name.
    const std::pair<const char*, const char*> cases[] = {
        {"0.0.0.0", "the dev server listens on one address, not on every address (0.0.0.0)"},
        {"localhost", "the address to listen on is not an IPv4 address: localhost"},
        {"::1", "the address to listen on is not an IPv4 address: ::1"},
        {"", "the address to listen on is not an IPv4 address: "},
    };
    for (const auto& [address, message] : cases) {
        SCOPED_TRACE(address);
        DevServerOptions options = Options();
        options.Address = address;
        try {
            DevServer server(options);
            ADD_FAILURE() << "the server started on " << address;
        } catch (const tools::devserver::DevServerError& e) {
            // The message repeats the address as given, so the last row's text ends right after
            // the colon and space.
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

TEST_F(DevServerStart, TheToolOnABusyPortExitsWithItsCodeAndSaysWhy) {
    // This server only has to hold the port. Nothing is fetched from it, so no trust file is
    // requested.
    DevServer first(Options());

    const auto run =
        RunTool({"--release", Release().string(), "--port", std::to_string(first.Port())}, "busy");

    // 3 stands for a busy port, while a refused release exits with 4 in the next test, so a script
    // can tell the two apart without reading the text.
    EXPECT_EQ(run.ExitStatus, 3) << Transcript(run);
    // The same text as the in-process exception, with the program's name in front.
    EXPECT_TRUE(run.HasLine("launcher-devserver: cannot listen on 127.0.0.1:" + std::to_string(first.Port()) +
                            ": the port is already in use"))
        << Transcript(run);
}

TEST_F(DevServerStart, TheToolRefusesAReleaseItCannotServe) {
    struct Case {
        const char* Name;
        // Breaks one thing in a release that was good until then, so the refusal can be traced to
        // that one change.
        std::function<void(const std::filesystem::path& release)> Spoil;
        std::string Line;
    };
    const std::string release = Release().string();
    // The parse error text comes from nlohmann/json itself, so a change in the library's wording
    // breaks that row. The spoiled text {"retcode": has 11 characters, so the parser meets the end
    // of input at column 12.
    const Case cases[] = {
        {"no such folder", [](const auto& folder) { std::filesystem::remove_all(folder); },
         "the release folder " + release + " does not exist"},
        {"a file, not a folder",
         [](const auto& folder) {
             std::filesystem::remove_all(folder);
             WriteFile(folder, "not a folder");
         },
         "the release folder " + release + " is not a folder"},
        {"no version.json", [](const auto& folder) { std::filesystem::remove(folder / "version.json"); },
         "cannot read the version answer " + release + "/version.json"},
        {"version.json not JSON",
         [](const auto& folder) { WriteFile(folder / "version.json", "{\"retcode\":"); },
         "the version answer " + release +
             "/version.json is not JSON: [json.exception.parse_error.101] parse error at line 1, column 12: "
             "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
        {"version.json not an object", [](const auto& folder) { WriteFile(folder / "version.json", "[1]"); },
         "the version answer " + release + "/version.json is not a JSON object"},
        {"no content folder", [](const auto& folder) { std::filesystem::remove_all(folder / "content"); },
         "the content folder " + release + "/content does not exist"},
    };
    for (const Case& spoiled : cases) {
        SCOPED_TRACE(spoiled.Name);
        // An earlier row may have deleted the folder or put a plain file in its place. remove_all
        // copes with both, and the next lines build the release anew.
        std::filesystem::remove_all(Release());
        // The release folder is gone at this point, so this relies on WriteFile creating the
        // missing parent folder.
        WriteFile(Release() / "version.json", R"({"retcode":0})");
        std::filesystem::create_directories(Release() / "content");
        spoiled.Spoil(Release());

        try {
            // The check runs in-process first, then through the tool below, and both have to give
            // the same reason.
            tools::devserver::CheckRelease(Options());
            ADD_FAILURE() << "the release was accepted";
        } catch (const tools::devserver::ReleaseError& e) {
            EXPECT_EQ(std::string(e.what()), spoiled.Line);
        }
        // With port 0 a busy port cannot be the cause of a failure, which leaves the release as
        // the reason for the exit.
        const auto run = RunTool({"--release", release, "--port", "0"}, "release");
        EXPECT_EQ(run.ExitStatus, 4) << Transcript(run);
        EXPECT_TRUE(run.HasLine("launcher-devserver: " + spoiled.Line)) << Transcript(run);
        // The refusal has to come before the tool announces that it listens, since a script may
        // take that line as the sign to go on.
        EXPECT_FALSE(run.HasLineStartingWith("listening on")) << Transcript(run);
    }
}

}  // namespace
