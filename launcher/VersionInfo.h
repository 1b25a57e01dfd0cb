// VersionInfo: the version service's answer, read by member name from its JSON text.
//
// Missing members keep their defaults (zero or none); a member of another JSON type fails the
// read. Which member goes where is the version check's business (PlatformSettings and the
// launcher's package identifiers); `retcode` is read and not acted on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/json/Json.h"

namespace game::launcher {

struct VersionInfo {
    std::int32_t retcode = 0;
    std::int32_t platform = 0;
    std::optional<std::string> serverVersion;
    std::int32_t resVersion = 0;
    std::int32_t isAuditing = 0;
    std::int32_t isPre = 0;
    std::optional<std::string> manifest;
    std::optional<std::string> asmCore;
    std::optional<std::string> asmMain;
    std::optional<std::string> asmMetas;
    std::optional<std::string> url;
    std::optional<std::string> wss;
};
JSON_RECORD(VersionInfo, retcode, platform, serverVersion, resVersion, isAuditing, isPre, manifest, asmCore,
            asmMain, asmMetas, url, wss)

}  // namespace game::launcher
