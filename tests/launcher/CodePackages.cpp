#include "tests/launcher/CodePackages.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "packages/Md5Digest.h"
#include "packages/PackageWriter.h"
#include "tests/launcher/LaunchWorld.h"

namespace testing_support {

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    // Throwing here names the unreadable path; an empty result would be packed or compared as if
    // it were the file's content.
    if (!file) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path.string());
}

CodePackage MakePackage(std::string module, std::vector<std::uint8_t> bytes) {
    // The digest has to be taken before the next line moves the bytes away.
    std::string digest = game::packages::Md5Hex(bytes);
    return {std::move(module), std::move(bytes), std::move(digest)};
}

CodePackage ExamplePackage(const std::string& module, std::size_t blockSize) {
    const std::filesystem::path images = LAUNCHER_IMAGES_DIR;
    const auto moduleImage = ReadBytes(images / (module + ".so"));
    const auto symbolImage = ReadBytes(images / (module + ".debug"));
    return MakePackage(module, game::packages::PackContainer(
                                   game::packages::LayoutCodePackage(moduleImage, symbolImage), [&] {
                                       game::packages::PackOptions options;
                                       options.BlockSize = blockSize;
                                       return options;
                                   }()));
}

void Publish(const std::filesystem::path& release, const CodePackage& package) {
    // substr(1) drops the leading slash, because joining an absolute path with / would discard the
    // release folder in front of it.
    WriteBytes(release / "content" / package.RequestPath().substr(1), package.Bytes);
}

nlohmann::json AnswerFor(const CodePackage& core, const CodePackage& main, const std::string& asmMetas) {
    return VersionAnswer(core.Digest, main.Digest, asmMetas);
}

void PublishExampleRelease(const std::filesystem::path& release, const std::string& asmMetas) {
    const auto core = ExamplePackage("Game.Core");
    const auto main = ExamplePackage("Game.Main");
    Publish(release, core);
    Publish(release, main);
    // Publish has already created folders beneath the release, so the release folder exists by
    // now. The temporary stream closes the file at the end of the statement.
    std::ofstream(release / "version.json") << AnswerFor(core, main, asmMetas).dump();
}

LaunchWorldOptions DeviceOptions(platform::engine::RuntimePlatform platform) {
    LaunchWorldOptions options;
    options.Editor = false;
    options.Platform = platform;
    // The lambda is needed because a default argument is not part of a function's type: the hook
    // passes one argument, the function takes two.
    options.PrepareRelease = [](const std::filesystem::path& release) { PublishExampleRelease(release); };
    return options;
}

std::vector<std::string> Containing(const std::vector<std::string>& lines, std::string_view part) {
    std::vector<std::string> found;
    for (const auto& line : lines)
        if (line.find(part) != std::string::npos) found.push_back(line);
    return found;
}

std::size_t IndexOf(const std::vector<std::string>& lines, std::string_view prefix) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (std::string_view(lines[i]).starts_with(prefix)) return i;
    return lines.size();
}

std::vector<std::string> FileNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    // directory_iterator throws on a folder that does not exist, so that case is answered first.
    if (!std::filesystem::exists(folder)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order; sorting lets tests compare the list directly.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace testing_support
