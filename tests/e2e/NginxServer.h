// NginxServer: Debian's nginx serving a folder over HTTPS on 127.0.0.1, as a static content
// server of a release would, run as a child process for one test.
//
// Everything nginx writes lives in the given work folder: its own nginx.conf, the certificate and
// key (a fresh local identity whose authority is TrustPem), the pid file, the error log, the
// temporary folders and an access log of one line per request ("GET /path 200 1234"). It listens
// on a free port that it takes at start. The constructor returns once nginx answers over HTTPS,
// waiting a bounded time; on failure (no nginx, a bad configuration, no answer in time) it throws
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

struct NginxAccess {
    std::string Method;
    std::string Path;
    int Status = 0;
    std::size_t BodyBytes = 0;
};

class NginxServer {
public:
    NginxServer(const std::filesystem::path& workFolder, const std::filesystem::path& contentRoot);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // "https://127.0.0.1:<port>", without a trailing slash.
    std::string BaseUrl() const;
    const std::string& TrustPem() const noexcept { return _trustPem; }

    // Every request nginx has logged, oldest first. A request that ended before the last
    // answered probe (see Probe) is always among them: nginx serves from one worker, which logs
    // a request before it takes the next.
    std::vector<NginxAccess> Accesses() const;
    // Asks nginx for a path it does not have and waits (bounded) until that request is logged.
    void Probe() const;

private:
    void Start();
    void Stop() noexcept;
    void WaitUntilServing();

    std::filesystem::path _folder;
    std::filesystem::path _contentRoot;
    std::string _trustPem;
    int _port = 0;
    pid_t _pid = 0;
};

}  // namespace e2e_support
