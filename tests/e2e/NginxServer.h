// NginxServer: Debian's nginx serving a release folder over HTTPS on 127.0.0.1 with the
// project's deployment configuration (deploy/nginx: content, version endpoint, log sink), run
// as a child process for one test, with one worker.
//
// Everything nginx writes lives in the given work folder, its prefix: the configuration that
// deploy/nginx/configure writes, the certificate and key (a fresh local identity whose
// authority is TrustPem), the pid file, the error log, the temporary folders, the access log of
// content and version requests and the log sink's reports.log. It listens on a free port that
// it takes at start. The constructor returns once nginx answers over HTTPS, waiting a bounded
// time; on failure (no nginx, a configuration refused, no answer in time) it throws
// std::runtime_error with nginx's error log, and leaves nothing running. The destructor stops
// nginx and waits for it, also bounded, killing it when it does not end.
//
// Main thread of the test.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace e2e_support {

inline constexpr const char* NginxProgram = "/usr/sbin/nginx";
inline constexpr const char* NginxConfigure = LAUNCHER_SOURCE_DIR "/deploy/nginx/configure";

struct NginxAccess {
    std::string Method;
    std::string Path;
    int Status = 0;
    std::size_t BodyBytes = 0;
};

// What the served folder is: a release folder, or a deploy folder (releases/, content/, channels/).
enum class ServedFolder { Release, Deploy };

class NginxServer {
public:
    NginxServer(const std::filesystem::path& workFolder, const std::filesystem::path& releaseFolder,
                ServedFolder kind = ServedFolder::Release);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // "https://127.0.0.1:<port>", without a trailing slash.
    std::string BaseUrl() const;
    const std::string& TrustPem() const noexcept { return _trustPem; }
    // A file holding TrustPem.
    std::filesystem::path TrustFile() const { return _folder / "ca.pem"; }
    std::filesystem::path ErrorLog() const { return _folder / "error.log"; }
    // The log sink's lines, one per report, as nginx writes them.
    std::filesystem::path ReportLog() const { return _folder / "reports.log"; }

    // Every content and version request nginx has logged, oldest first. A request (a report
    // too) that ended before the last answered probe (see Probe) is always logged: nginx serves
    // from one worker, which logs a request before it takes the next.
    std::vector<NginxAccess> Accesses() const;
    // Asks nginx for a path it does not have and waits (bounded) until that request is logged.
    void Probe() const;

private:
    void Configure() const;
    void Start();
    void Stop() noexcept;
    void WaitUntilServing();

    std::filesystem::path _folder;
    std::filesystem::path _releaseFolder;
    ServedFolder _kind;
    std::string _trustPem;
    int _port = 0;
    pid_t _pid = 0;
};

}  // namespace e2e_support
