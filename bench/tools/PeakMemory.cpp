// peak_memory FILE COMMAND...: runs the command and writes its peak memory in KiB to FILE, exiting
// with the command's status. The kernel counts a new process's peak from the memory of the process
// that started it, so a large starter (an interpreter) would be counted in every figure; this small
// starter keeps that share to its own few pages.
//
// By default the peak is the resident set (ru_maxrss). With PEAK_MEMORY_CGROUP naming a memory
// cgroup folder (version 1 or 2) this process may create folders in, the command runs in a cgroup
// of its own and the peak is what that cgroup was charged at most: resident pages, and also the
// pages of memory files the command holds but no longer maps, which the resident set misses. A
// cgroup that cannot be made is an error (exit 2), never a silent fall back to the resident set.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool WriteText(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return false;
    const bool written = std::fputs(text.c_str(), file) >= 0;
    return std::fclose(file) == 0 && written;
}

long long ReadNumber(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return -1;
    long long value = -1;
    if (std::fscanf(file, "%lld", &value) != 1) value = -1;
    std::fclose(file);
    return value;
}

// The charged peak in bytes of a cgroup whose processes have all ended: version 2 names it
// memory.peak, version 1 memory.max_usage_in_bytes.
long long ChargedPeak(const std::string& group) {
    const long long peak = ReadNumber(group + "/memory.peak");
    return peak >= 0 ? peak : ReadNumber(group + "/memory.max_usage_in_bytes");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: peak_memory FILE COMMAND...\n");
        return 2;
    }
    const char* parent = std::getenv("PEAK_MEMORY_CGROUP");
    std::string group;
    if (parent != nullptr && *parent != '\0') {
        group = std::string(parent) + "/peak-" + std::to_string(::getpid());
        if (::mkdir(group.c_str(), 0755) != 0) {
            std::perror(("peak_memory: " + group).c_str());
            return 2;
        }
    }
    const pid_t child = ::fork();
    if (child == 0) {
        if (!group.empty() && !WriteText(group + "/cgroup.procs", std::to_string(::getpid()))) ::_exit(126);
        ::execvp(argv[2], argv + 2);
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child) return 2;
    long long peakKib = usage.ru_maxrss;
    if (!group.empty()) {
        const long long charged = ChargedPeak(group);
        ::rmdir(group.c_str());
        if (charged < 0 || (WIFEXITED(status) && WEXITSTATUS(status) == 126)) {
            std::fprintf(stderr, "peak_memory: the cgroup %s could not be joined or read\n", group.c_str());
            return 2;
        }
        peakKib = charged / 1024;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) return 2;
    std::fprintf(out, "%lld\n", peakKib);
    std::fclose(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
