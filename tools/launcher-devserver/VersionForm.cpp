#include "tools/launcher-devserver/VersionForm.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>

namespace tools::devserver {

namespace {

constexpr std::array<const char*, 3> FormFields = {"buildType", "gameVersion", "isPre"};

bool IsBuildType(const std::string& text) {
    if (text.empty() || text.size() > 3 || (text.size() > 1 && text.front() == '0')) return false;
    if (text.find_first_not_of("0123456789") != std::string::npos) return false;
    return std::stoi(text) <= 255;
}

}  // namespace

std::variant<VersionForm, std::string> ReadVersionForm(const Fields& fields) {
    std::map<std::string, std::string> form;
    for (const auto& [name, value] : fields) {
        if (std::find(FormFields.begin(), FormFields.end(), name) == FormFields.end()) continue;
        if (!form.emplace(name, value).second) return name + " is given twice";
    }
    for (const char* name : FormFields)
        if (!form.contains(name)) return std::string(name) + " is missing";
    if (!IsBuildType(form["buildType"]))
        return "buildType \"" + form["buildType"] + "\" is not a number from 0 to 255";
    if (form["isPre"] != "0" && form["isPre"] != "1")
        return "isPre \"" + form["isPre"] + "\" is neither 0 nor 1";
    return VersionForm{std::stoi(form["buildType"]), form["gameVersion"], form["isPre"] == "1"};
}

}  // namespace tools::devserver
