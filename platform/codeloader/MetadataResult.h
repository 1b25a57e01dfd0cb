// MetadataResult and MetadataMode: the answer of the metadata supplement and the matching mode it is
// asked with.
//
// The numbers are fixed (the launcher logs a code's name, or its number when it has none). Plain
// values; any thread.
#pragma once

#include <string>

namespace platform::codeloader {

enum class MetadataResult : int {
    Success = 0,
    InvalidImage = 1,              // the bytes are not a valid metadata image
    NotImplemented = 2,            // the superset mode
    AotModuleNotFound = 3,         // no ahead-of-time module has this name, build fingerprint and table
    AotModuleImageOnly = 4,        // the bytes are a code module (a shared object), not a metadata image
    AlreadySupplemented = 5,       // this module's metadata has been supplemented already
    InvalidMode = 6,               // neither consistent nor superset
    InvalidDebugSymbolFile = 7,    // the bytes are a separate debug file, not a metadata image
    UnknownImageFormat = 8,        // no metadata magic and not an ELF file
    UnsupportedFormatVersion = 9,  // a metadata image of another format version
    FormatVariantMismatch = 10,    // a metadata image for another machine or ABI
};

enum class MetadataMode : int {
    Consistent = 0,  // the image is the metadata of the very module built into the prebuilt part
    Superset = 1,    // the image may describe more than the built module (not implemented)
};

// The code's name ("AlreadySupplemented"); for a value outside the table, its number ("42").
std::string ToString(MetadataResult result);

}  // namespace platform::codeloader
