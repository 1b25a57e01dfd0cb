// ModuleImageBuffer: writable memory for one module image, handed out by a CodeLoader so that the
// image is written where the loader will load it from, instead of into a copy the loader copies
// again.
//
// Made by CodeLoader::CreateModuleImage and given back, filled, to CodeLoader::LoadFromImage of the
// same loader. Until then the bytes are the caller's to write; their content before the first
// write is unspecified. Writing them costs a fresh page of memory per page, mapped into the
// process for the writes: a writer that is done with a part says so (Written), so that the loader
// need not tear down every page's mapping at once, on the loading thread, before it seals the
// image. Destroying a buffer that was never loaded frees it. One owner; the loader that made it
// must outlive it.
#pragma once

#include <cstdint>
#include <span>

namespace platform::codeloader {

class ModuleImageBuffer {
public:
    virtual ~ModuleImageBuffer() = default;

    // The image's bytes, exactly as long as asked for.
    virtual std::span<std::uint8_t> Bytes() noexcept = 0;
    // Tells the buffer that the bytes of `part` are written for good (nothing writes them again),
    // so that it may let go of what it holds only for writing them; they keep their content, and
    // Bytes() still reads them. Only the part inside Bytes() counts. Any thread, at the same time
    // as writes into other parts.
    virtual void Written(std::span<const std::uint8_t> part) noexcept = 0;
};

}  // namespace platform::codeloader
