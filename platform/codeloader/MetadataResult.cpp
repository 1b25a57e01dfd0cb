/*
 * Gives each MetadataResult code the spelling of its enumerator, for log lines, and falls back to
 * the bare number for a value outside the enum.
 */
#include "platform/codeloader/MetadataResult.h"

namespace platform::codeloader {

std::string ToString(MetadataResult result) {
    switch (result) {
        case MetadataResult::Success:
            return "Success";
        case MetadataResult::InvalidImage:
            return "InvalidImage";
        case MetadataResult::NotImplemented:
            return "NotImplemented";
        case MetadataResult::AotModuleNotFound:
            return "AotModuleNotFound";
        case MetadataResult::AotModuleImageOnly:
            return "AotModuleImageOnly";
        case MetadataResult::AlreadySupplemented:
            return "AlreadySupplemented";
        case MetadataResult::InvalidMode:
            return "InvalidMode";
        case MetadataResult::InvalidDebugSymbolFile:
            return "InvalidDebugSymbolFile";
        case MetadataResult::UnknownImageFormat:
            return "UnknownImageFormat";
        case MetadataResult::UnsupportedFormatVersion:
            return "UnsupportedFormatVersion";
        case MetadataResult::FormatVariantMismatch:
            return "FormatVariantMismatch";
    }
    // Reached only by a value cast from a number outside the table, so 11 gives "11". The switch
    // has no default, which lets compilers that check enum switches point out a new code without a
    // name here.
    return std::to_string(static_cast<int>(result));
}

}  // namespace platform::codeloader
