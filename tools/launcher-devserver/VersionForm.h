// VersionForm: the version request's form as the version endpoint of a deploy folder takes it, with
// the same refusals (and texts) as deploy/nginx/version.js: each of buildType, gameVersion and
// isPre once, buildType a number from 0 to 255 without leading zeros, isPre 0 or 1; other fields
// are ignored. Pure functions, any thread.
#pragma once

#include <string>
#include <variant>

#include "tools/launcher-devserver/FormCodec.h"

namespace tools::devserver {

struct VersionForm {
    int BuildType = 0;
    std::string GameVersion;
    bool IsPre = false;
};

// The form, or the text of what is wrong with it ("isPre \"2\" is neither 0 nor 1").
std::variant<VersionForm, std::string> ReadVersionForm(const Fields& fields);

}  // namespace tools::devserver
