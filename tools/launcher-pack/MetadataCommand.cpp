// launcher-pack metadata IMAGE... -o PACKAGE: the metadata package from up to nine metadata
// images, in the order given.
#include <memory>

#include "packages/PackageWriter.h"
#include "platform/engine/FileSystem.h"
#include "tools/launcher-pack/InputFile.h"
#include "tools/launcher-pack/PackSettings.h"
#include "tools/launcher-pack/Subcommands.h"

namespace game::packages::pack {

namespace {

// The order of ImagePaths is the order of the images in the package.
struct MetadataArguments {
    std::vector<std::string> ImagePaths;
    PackSettings Settings;
};

}  // namespace

// The arguments are shared with the callback because parsing fills them after this function
// returns.
void AddMetadataCommand(CLI::App& app) {
    auto arguments = std::make_shared<MetadataArguments>();
    CLI::App* command =
        app.add_subcommand("metadata", "Pack the metadata package from metadata images, in module order");
    command->add_option("images", arguments->ImagePaths, "Metadata image files")
        ->required()
        ->check(CLI::ExistingFile);
    AddPackOptions(*command, arguments->Settings);
    command->callback([arguments] {
        std::vector<std::vector<std::uint8_t>> images;
        for (const std::string& path : arguments->ImagePaths)
            images.push_back(ReadInputFile(path));
        // The views borrow the bytes held in images, so they are made once all files are read, and
        // images must stay unchanged until the layout is built. All inputs are therefore in memory
        // together.
        const std::vector<std::span<const std::uint8_t>> views(images.begin(), images.end());
        PackToFile(LayoutMetadataPackage(views), arguments->Settings);
    });
}

}  // namespace game::packages::pack
