// BuildLibrary: opening a shared object of this build that a program loads when it needs it
// (the catalogue, the packer's health stores), not at its start.
//
// A dlopen by bare name searches the run path of the object that calls it. A sanitizer's
// interceptor stands between the caller and the dynamic loader and has no run path of ours, so
// under a sanitizer such a library is not found by name even where the program's own libraries
// are. OpenBuildLibrary tries the name first, then each folder given (the build's own places,
// found with FolderOfObject and ProgramFolder), and opens nothing from anywhere else.
#pragma once

#include <initializer_list>
#include <string>

namespace platform::codeloader {

// The folder of the shared object holding `address`; empty when it cannot be told (an address
// in the program itself: see ProgramFolder).
std::string FolderOfObject(const void* address);

// The folder of the running program's file; empty when it cannot be told.
std::string ProgramFolder();

// dlopen of `fileName` with `flags`: by name, then as `folder/fileName` for each folder. Returns the
// handle, or null with `reason` set to the loader's reason for the first way, the one that names
// the file as the caller asked for it.
void* OpenBuildLibrary(const char* fileName, int flags, std::initializer_list<std::string> folders,
                       std::string& reason);

}  // namespace platform::codeloader
