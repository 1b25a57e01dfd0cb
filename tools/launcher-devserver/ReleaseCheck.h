// ReleaseCheck: what the dev server tool makes sure of before it serves a release, so that a
// wrong folder is reported at start and not as 404s and 500s in a player's retry ladder.
//
// The release folder, when given, must be a folder; the version answer (its version.json, or
// the file given instead) must be a readable JSON object; the content folder (its content/, or
// the folder given instead) must be a folder. A deploy folder, when given instead, must hold
// channels/ and content/ (or the content folder given). The server itself reads the answer afresh for
// each request: this checks the state at start only.
//
// Reads the file system only; any thread.
#pragma once

#include "tools/launcher-devserver/DevServer.h"

namespace tools::devserver {

// The release cannot be served as given.
class ReleaseError : public DevServerError {
public:
    using DevServerError::DevServerError;
};

// On success returns; on failure throws ReleaseError naming the path and what is wrong with it.
void CheckRelease(const DevServerOptions& options);

}  // namespace tools::devserver
