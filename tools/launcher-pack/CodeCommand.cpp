// launcher-pack code MODULE SYMBOLS -o PACKAGE: a code package from a module image and its symbol
// image, whose debug sections are packed in the form --symbols names (plain unless told), as a
// release packs them.
#include <memory>

#include "packages/PackageWriter.h"
#include "platform/engine/FileSystem.h"
#include "tools/launcher-pack/DebugSections.h"
#include "tools/launcher-pack/InputFile.h"
#include "tools/launcher-pack/PackSettings.h"
#include "tools/launcher-pack/Subcommands.h"

namespace game::packages::pack {

namespace {

struct CodeArguments {
    std::string ModulePath;
    std::string SymbolPath;
    PackSettings Settings;
    SymbolSections Symbols = SymbolSections::Plain;
};

}  // namespace

void AddCodeCommand(CLI::App& app) {
    auto arguments = std::make_shared<CodeArguments>();
    CLI::App* command =
        app.add_subcommand("code", "Pack a code package from a module image and its symbol image");
    command->add_option("module", arguments->ModulePath, "Module image file")
        ->required()
        ->check(CLI::ExistingFile);
    command->add_option("symbols", arguments->SymbolPath, "Symbol image file")
        ->required()
        ->check(CLI::ExistingFile);
    AddPackOptions(*command, arguments->Settings);
    AddSymbolsOption(*command, arguments->Symbols);
    command->callback([arguments] {
        const std::vector<std::uint8_t> module = ReadInputFile(arguments->ModulePath);
        const std::vector<std::uint8_t> symbols =
            ShippedSymbolImage(ReadInputFile(arguments->SymbolPath), arguments->Symbols);
        PackToFile(LayoutCodePackage(module, symbols), arguments->Settings);
    });
}

}  // namespace game::packages::pack
