// The version answer's fuzz entry: the input is the text the version service answered, read as
// a VersionInfo record as the version check reads it. The reader either fills the record or
// throws JsonError with a text; a record it fills is written and read back unchanged.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzFinding.h"
#include "fuzz/FuzzTargets.h"
#include "launcher/VersionInfo.h"
#include "platform/json/Json.h"

namespace game::fuzz {

int FuzzVersionInfo(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    game::launcher::VersionInfo info;
    try {
        info = platform::json::ReadRecord<game::launcher::VersionInfo>(text);
    } catch (const platform::json::JsonError& error) {
        Require(*error.what() != '\0', "a refused answer has a text");
        return FuzzRefused;
    }
    const std::string written = platform::json::WriteRecord(info);
    Require(platform::json::WriteRecord(platform::json::ReadRecord<game::launcher::VersionInfo>(written)) ==
                written,
            "a record read from an answer is written and read back unchanged");
    return FuzzAccepted;
}

}  // namespace game::fuzz
