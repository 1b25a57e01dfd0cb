/*
 * Builds the link out of external programs run one at a time, and keeps track of their daemons
 * through pid files in the link's folder. Make checks what the machine offers, then Build adds the
 * namespaces, starts a switch in each, joins the switches with the wire filter and finally brings
 * the interfaces up. TearDown finds the daemons again by the same file names, so it can undo a
 * complete link as well as one whose Build stopped partway. ServerSide moves only the calling
 * thread into a namespace, while DeviceCommand wraps a command so that a new process starts in
 * one.
 */
#include "tests/e2e/SlowLink.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>

#include "tests/e2e/PlayerProcess.h"

namespace e2e_support {

namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds CommandBound{20};
constexpr auto PollInterval = std::chrono::milliseconds(10);
constexpr int PollsUntilReady = 1000;   // 10 s
constexpr int PollsUntilStopped = 200;  // 2 s
// Each name is both the interface inside its namespace and part of the switch's folder name. The
// two must differ, or both switches would use the same folder and pid file.
constexpr const char* ServerTap = "tapsrv";
constexpr const char* DeviceTap = "tapdev";

// The system folders are searched after PATH, because the PATH of an ordinary shell may leave out
// the sbin folders.
std::optional<std::string> FindProgram(const std::string& name) {
    std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    path += ":/usr/sbin:/sbin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= path.size()) {
        // The last entry has no colon after it, so npos is cut to the length. "/a:/b" gives "/a"
        // (0 to 2), then "/b" (3 to 5), and start = 6 ends the loop. Empty entries are skipped,
        // such as the one an unset PATH leaves in front.
        const std::size_t end = std::min(path.find(':', start), path.size());
        const fs::path candidate = fs::path(path.substr(start, end - start)) / name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return std::nullopt;
}

std::string Program(const std::string& name) {
    auto found = FindProgram(name);
    if (!found) throw std::runtime_error(name + " is not installed");
    return *found;
}

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

// Runs `command` (a program name first) to its end; throws with its output when it fails.
void Run(const fs::path& folder, std::vector<std::string> command) {
    // The commands share this output file, so they must run one after another.
    const fs::path output = folder / "command.out";
    const std::string program = Program(command.front());
    const std::vector<std::string> arguments(command.begin() + 1, command.end());
    const PlayerRun run = WaitForPlayer(StartProgram(program, arguments, output), output, CommandBound);
    if (run.ExitStatus != 0) {
        std::string text = Joined(command) + " failed (exit " + std::to_string(run.ExitStatus) + ")";
        for (const auto& line : run.Output) text += "\n  " + line;
        throw std::runtime_error(text);
    }
}

bool PollUntil(const std::function<bool()>& ready, int polls) {
    for (int poll = 0; poll < polls; ++poll) {
        if (ready()) return true;
        std::this_thread::sleep_for(PollInterval);
    }
    // Asks once more after the last sleep, so a condition that became true during it still counts.
    return ready();
}

// A missing, empty or unreadable pid file gives none. Zero and negative numbers are refused
// because kill would take them as process groups.
std::optional<pid_t> ReadPid(const fs::path& file) {
    std::ifstream in(file);
    pid_t pid = 0;
    if (in >> pid && pid > 0) return pid;
    return std::nullopt;
}

// Whether the process has ended: gone, or a zombie waiting for a parent that reaps it.
bool Ended(pid_t pid) {
    // The line begins with the pid, the name in brackets and the state. Reading the state as the
    // third word relies on a name without spaces, as the daemons started here have.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string number, name, state;
    if (!(stat >> number >> name >> state)) return true;
    return state == "Z";
}

// Ends a daemon this link started, by the pid it wrote.
void StopDaemon(const fs::path& pidFile) noexcept {
    const auto pid = ReadPid(pidFile);
    if (!pid) return;
    ::kill(*pid, SIGTERM);
    // Polling /proc also works for a process that is not a child of this one, which waitpid does
    // not. A daemon still running after 2 s is killed.
    if (!PollUntil([&] { return Ended(*pid); }, PollsUntilStopped)) ::kill(*pid, SIGKILL);
}

}  // namespace

fs::path SlowLink::SwitchSocket(const char* tap) const { return _folder / ("switch-" + std::string(tap)); }

std::variant<std::unique_ptr<SlowLink>, std::string> SlowLink::Make(const fs::path& folder, LinkShape shape) {
    if (::geteuid() != 0) return std::string("not root: namespaces and tap devices need CAP_NET_ADMIN");
    if (!fs::exists("/dev/net/tun")) return std::string("no /dev/net/tun");
    for (const char* program : {"ip", "vde_switch", "wirefilter"})
        if (!FindProgram(program)) return std::string(program) + " is not installed";
    // Namespace names are shared by the whole machine, so the pid keeps test processes apart:
    // process 4242 makes "slowlink-srv-4242". Two links alive in one process would collide.
    const std::string suffix = std::to_string(::getpid());
    // The link is owned before Build runs, so when Build throws, leaving this function destroys it
    // and TearDown removes what was already made.
    std::unique_ptr<SlowLink> link(new SlowLink(folder, "slowlink-srv-" + suffix, "slowlink-dev-" + suffix));
    try {
        link->Build(shape);
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    return link;
}

SlowLink::SlowLink(fs::path folder, std::string serverSide, std::string deviceSide)
    : _folder(std::move(folder)), _serverSide(std::move(serverSide)), _deviceSide(std::move(deviceSide)) {}

SlowLink::~SlowLink() { TearDown(); }

void SlowLink::Build(LinkShape shape) {
    // Set before the first command, so that TearDown also tries the deletions when only one
    // namespace was added.
    _namespacesMade = true;
    Run(_folder, {"ip", "netns", "add", _serverSide});
    Run(_folder, {"ip", "netns", "add", _deviceSide});
    const std::pair<const std::string&, const char*> sides[] = {{_serverSide, ServerTap},
                                                                {_deviceSide, DeviceTap}};
    for (const auto& [side, tap] : sides) {
        const fs::path socket = SwitchSocket(tap);
        Run(_folder, {"ip", "netns", "exec", side, Program("vde_switch"), "--sock", socket.string(), "--tap",
                      tap, "--daemon", "--pidfile", socket.string() + ".pid"});
        // The pid is what TearDown needs to stop the switch, and the "ctl" socket is what the wire
        // filter plugs into; going on before both exist would fail.
        if (!PollUntil([&] { return ReadPid(socket.string() + ".pid") && fs::exists(socket / "ctl"); },
                       PollsUntilReady))
            throw std::runtime_error("the switch at " + socket.string() + " did not start");
    }
    const fs::path filterPid = _folder / "wirefilter.pid";
    // The filter needs no namespace of its own: it reaches both switches through sockets in the
    // file system, which network namespaces do not separate. The default shape passes a delay of
    // 150 and a loss of 1, so a round trip takes about 300 ms.
    Run(_folder, {"wirefilter", "--vde-plug",
                  SwitchSocket(ServerTap).string() + ":" + SwitchSocket(DeviceTap).string(), "--delay",
                  std::to_string(shape.DelayEachWay.count()), "--loss", std::to_string(shape.LossPercent),
                  "--daemon", "--pidfile", filterPid.string()});
    if (!PollUntil([&] { return ReadPid(filterPid).has_value(); }, PollsUntilReady))
        throw std::runtime_error("the wire filter did not start");
    const std::pair<const std::string&, std::pair<const char*, const char*>> addresses[] = {
        {_serverSide, {ServerTap, ServerAddress}}, {_deviceSide, {DeviceTap, DeviceAddress}}};
    for (const auto& [side, tapAndAddress] : addresses) {
        const auto& [tap, address] = tapAndAddress;
        // Both addresses lie in the same /24, so each side reaches the other without a further
        // route. A new namespace also starts with its loopback interface down.
        Run(_folder, {"ip", "-n", side, "address", "add", std::string(address) + "/24", "dev", tap});
        Run(_folder, {"ip", "-n", side, "link", "set", tap, "up"});
        Run(_folder, {"ip", "-n", side, "link", "set", "lo", "up"});
    }
}

void SlowLink::TearDown() noexcept {
    // Daemons go first: a process still running in a namespace would keep it alive after its name
    // is deleted.
    StopDaemon(_folder / "wirefilter.pid");
    for (const char* tap : {ServerTap, DeviceTap}) StopDaemon(SwitchSocket(tap).string() + ".pid");
    if (!_namespacesMade) return;
    for (const std::string& side : {_serverSide, _deviceSide}) {
        try {
            Run(_folder, {"ip", "netns", "delete", side});
        } catch (const std::exception&) {
            // Not made (a failed Build), or already gone.
        }
    }
}

// Opens the thread's present namespace before leaving it, since the destructor returns through
// this descriptor. setns moves only the calling thread, so the object must be destroyed on the
// thread that made it.
SlowLink::ServerSide::ServerSide(const SlowLink& link)
    : _home(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {
    const std::string path = "/run/netns/" + link._serverSide;
    const int side = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool entered = _home >= 0 && side >= 0 && ::setns(side, CLONE_NEWNET) == 0;
    if (side >= 0) ::close(side);
    if (!entered) {
        // The destructor does not run when the constructor throws, so the descriptor is closed
        // here.
        if (_home >= 0) ::close(_home);
        throw std::runtime_error("cannot enter the network namespace " + path);
    }
}

SlowLink::ServerSide::~ServerSide() {
    ::setns(_home, CLONE_NEWNET);
    ::close(_home);
}

std::vector<std::string> SlowLink::DeviceCommand(const std::vector<std::string>& command) const {
    std::vector<std::string> full{Program("ip"), "netns", "exec", _deviceSide};
    full.insert(full.end(), command.begin(), command.end());
    return full;
}

}  // namespace e2e_support
