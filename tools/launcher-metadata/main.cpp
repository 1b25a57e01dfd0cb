// launcher-metadata -o PACKAGE: writes the shipped metadata package of the prebuilt part's nine
// ahead-of-time modules.
//
// Each metadata image carries the build fingerprint of its module's library as this process loaded
// it, so the package is only valid for the host libraries this tool was linked and run with: the
// build runs it after the host libraries, and again whenever one of them changes.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "launcher/PrebuiltModules.h"
#include "packages/HotfixConstants.h"
#include "platform/engine/FileSystem.h"
#include "tools/cli/ToolCommandLine.h"

int main(int argc, char** argv) {
    CLI::App app{"Writes the shipped metadata package of the prebuilt part's ahead-of-time modules."};
    std::string output;
    app.add_option("-o,--output", output, "Metadata package file to write")->required();
    tools::cli::DescribeTool(app, "launcher-metadata", {{1, "the package cannot be made or written"}});
    if (const auto exit = tools::cli::ParseCommandLine(app, argc, argv)) return *exit;
    try {
        platform::codeloader::AotModuleRegistry registry;
        game::launcher::RegisterPrebuiltModules(registry);
        const auto package = game::launcher::PackShippedMetadata(registry);
        auto& files = platform::engine::RealFileSystem();
        if (const auto folder = std::filesystem::path(output).parent_path(); !folder.empty())
            files.CreateDirectories(folder);
        files.WriteAtomically(output, package);
        std::printf("%s: %zu metadata images, %zu bytes\n", output.c_str(),
                    game::packages::HotfixConstants::MetadataAssemblies.size(), package.size());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "launcher-metadata: %s\n", error.what());
        return 1;
    }
    return 0;
}
