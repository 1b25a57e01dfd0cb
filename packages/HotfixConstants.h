// HotfixConstants: fixed facts the code package pipeline works from.
//
// MetadataAssemblies labels the metadata images of the shipped metadata package: entry i names
// the module of the prebuilt part whose metadata image stands at position i. Each label is the
// name of one of the host's own libraries (the file "lib" + label + ".so" in the app's library
// folder), so a log line names the very module an image belongs to. Read-only, any thread.
#pragma once

#include <array>
#include <string_view>

namespace game::packages {

struct HotfixConstants {
    static constexpr std::array<std::string_view, 9> MetadataAssemblies{
        "runtime.base",      // the core library's base module: collections, comparers, delegates
        "Engine.Core",       // the engine's core module: scene, engine callbacks, kept types
        "Core.Tasks",        // the async task library: frame-loop and pool tasks, combinators
        "Text.Format",       // the string-builder package
        "skeleton.runtime",  // the skeletal-animation runtime
        "Core.Query",        // the core library's extension module: query operators
        "Codec.Protobuf",    // the Protocol Buffers runtime wrapper
        "Core.RawMemory",    // the core library's low-level memory module: views and pools
        "Engine.Json",       // the engine's JSON module
    };
};

}  // namespace game::packages
