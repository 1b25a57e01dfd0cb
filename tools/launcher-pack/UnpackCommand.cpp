// launcher-pack unpack PACKAGE -o FILE: the unpacked data of a package, exactly as the launcher
// unpacks it.
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "packages/PackageReader.h"
#include "platform/engine/FileSystem.h"
#include "tools/launcher-pack/InputFile.h"
#include "tools/launcher-pack/Subcommands.h"

namespace game::packages::pack {

namespace {

struct UnpackArguments {
    std::string PackagePath;
    std::string Output;
};

void Unpack(const UnpackArguments& arguments) {
    auto& files = platform::engine::RealFileSystem();
    platform::engine::MemoryStream input;
    input.Write(ReadInputFile(arguments.PackagePath));
    const std::size_t packedLength = input.Length();
    platform::engine::MemoryStream output;
    try {
        Decompress(input, output);
    } catch (const std::exception& error) {
        throw std::runtime_error(arguments.PackagePath + ": " + error.what());
    }
    files.WriteAtomically(arguments.Output, output.Data());
    std::printf("%s: %zu bytes unpacked from %zu\n", arguments.Output.c_str(), output.Length(), packedLength);
}

}  // namespace

void AddUnpackCommand(CLI::App& app) {
    auto arguments = std::make_shared<UnpackArguments>();
    CLI::App* command = app.add_subcommand("unpack", "Unpack a package into a file");
    command->add_option("package", arguments->PackagePath, "Package file")
        ->required()
        ->check(CLI::ExistingFile);
    command->add_option("-o,--output", arguments->Output, "File to write the unpacked data to")->required();
    command->callback([arguments] { Unpack(*arguments); });
}

}  // namespace game::packages::pack
