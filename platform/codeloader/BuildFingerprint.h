// BuildFingerprint: the identity of the build of a piece of code that is loaded in this process.
//
// The fingerprint of an address is the GNU build-id of the loaded object (the executable or a shared
// object) whose segments contain it, read from that object's note segment in memory through
// dl_iterate_phdr. The linker computes the build-id from the object's contents, so two builds of a
// module share a fingerprint only when they are the same build. The metadata supplement names the
// prebuilt part's modules with it; a code module's BuildId() is the same value.
// Any thread (dl_iterate_phdr holds the loader's lock while it runs).
#pragma once

#include <cstdint>
#include <vector>

namespace platform::codeloader {

// The build-id of the loaded object that contains `address`; empty when no loaded object contains it
// or that object was linked without a build-id.
std::vector<std::uint8_t> BuildFingerprintOf(const void* address);

}  // namespace platform::codeloader
