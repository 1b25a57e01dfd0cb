// Code packages for launch tests: the example game's modules packed from the build's images (the
// stripped module and its debug file) as a release producer packs them, and published into a
// dev server's release folder with a version answer that names their digests.
//
// Packing reads files and keeps nothing but the returned values; main thread of the test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "packages/PackageFormat.h"

#include "tests/launcher/LaunchWorld.h"

namespace testing_support {

struct CodePackage {
    std::string Module;
    std::vector<std::uint8_t> Bytes;  // the packed file, as served and cached
    std::string Digest;               // lower-case MD5 of Bytes

    // The path a launcher requests it by on the content server.
    std::string RequestPath() const { return "/assemblies/asm_" + Module + "_" + Digest + ".bytes"; }
    // Its package cache file's name in the sandbox folder.
    std::string CacheName() const { return Module + "_" + Digest + ".bytes"; }
};

// `bytes` as the package of `module`, with their digest.
CodePackage MakePackage(std::string module, std::vector<std::uint8_t> bytes);

// The code package of the example module "Game.Core" or "Game.Main" from the build's images, cut
// into chunks of `blockSize` unpacked bytes.
CodePackage ExamplePackage(const std::string& module,
                           std::size_t blockSize = game::packages::DefaultBlockSize);

// Writes the package where the dev server serves its request path.
void Publish(const std::filesystem::path& release, const CodePackage& package);

// Publishes both example packages and a version answer naming their digests and `asmMetas`.
void PublishExampleRelease(const std::filesystem::path& release, const std::string& asmMetas = "tag1");

// A version answer naming the two packages' digests.
nlohmann::json AnswerFor(const CodePackage& core, const CodePackage& main,
                         const std::string& asmMetas = "tag1");

// A launch on a device of `platform` (not the editor) whose release holds both example packages.
LaunchWorldOptions DeviceOptions(
    platform::engine::RuntimePlatform platform = platform::engine::RuntimePlatform::Android);

// The lines that contain `part`, in order.
std::vector<std::string> Containing(const std::vector<std::string>& lines, std::string_view part);
// The position of the first line that begins with `prefix`, or the number of lines.
std::size_t IndexOf(const std::vector<std::string>& lines, std::string_view prefix);

// The names of the regular files directly in `folder`, sorted; none when it does not exist.
std::vector<std::string> FileNames(const std::filesystem::path& folder);

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace testing_support
