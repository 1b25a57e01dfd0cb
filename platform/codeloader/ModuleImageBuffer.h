// ModuleImageBuffer: writable memory for one module image, handed out by a CodeLoader so that the
// image is written where the loader will load it from, instead of into a copy the loader copies
// again.
//
// Made by CodeLoader::CreateModuleImage and given back, filled, to CodeLoader::LoadFromImage of the
// same loader. Until then the bytes are the caller's to write; their content before the first
// write is unspecified. Destroying a buffer that was never loaded frees it. One owner; the loader
// that made it must outlive it.
#pragma once

#include <cstdint>
#include <span>

namespace platform::codeloader {

class ModuleImageBuffer {
public:
    virtual ~ModuleImageBuffer() = default;

    // The image's bytes, exactly as long as asked for.
    virtual std::span<std::uint8_t> Bytes() noexcept = 0;
};

}  // namespace platform::codeloader
