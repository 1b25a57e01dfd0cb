#include "launcher/LaunchRecord.h"

#include <algorithm>

namespace game::launcher {

namespace {

bool IsDigest(std::string_view text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

bool IsShortName(std::string_view text) {
    return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '_' || c == '-';
    });
}

}  // namespace

void LaunchRecord::NoteBuild(std::string_view tag, std::string_view core, std::string_view main) {
    Report.Tag = IsShortName(tag) ? tag : "";
    Report.Core = IsDigest(core) ? core : "";
    Report.Main = IsDigest(main) ? main : "";
}

}  // namespace game::launcher
