#include "platform/codeloader/BuildLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>

namespace platform::codeloader {

namespace {

std::string FolderOf(const std::string& file) {
    const auto slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

}  // namespace

std::string FolderOfObject(const void* address) {
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
    return FolderOf(info.dli_fname);
}

std::string ProgramFolder() {
    std::array<char, 4096> path{};
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    return length > 0 ? FolderOf(std::string(path.data(), static_cast<std::size_t>(length))) : std::string();
}

void* OpenBuildLibrary(const char* fileName, int flags, std::initializer_list<std::string> folders,
                       std::string& reason) {
    if (void* library = ::dlopen(fileName, flags)) return library;
    const char* first = ::dlerror();
    reason = first != nullptr ? first : "no reason given";
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        if (void* library = ::dlopen((folder + "/" + fileName).c_str(), flags)) return library;
        ::dlerror();
    }
    return nullptr;
}

}  // namespace platform::codeloader
