// launcher-pack: produces and examines the packed code and metadata packages the launcher reads,
// writes and verifies whole release folders, decodes the reports a release's log sink recorded and
// summarises the health of releases from them.
#include <cstdio>
#include <exception>

#include "tools/cli/ToolCommandLine.h"
#include "tools/launcher-pack/Subcommands.h"

int main(int argc, char** argv) {
    CLI::App app{
        "Packs code and metadata packages for the launcher, inspects or unpacks them, and writes "
        "and verifies release folders, and keeps a deploy folder's release history and channels."};
    app.require_subcommand(1);
    game::packages::pack::AddCodeCommand(app);
    game::packages::pack::AddMetadataCommand(app);
    game::packages::pack::AddInspectCommand(app);
    game::packages::pack::AddUnpackCommand(app);
    game::packages::pack::AddReleaseCommand(app);
    game::packages::pack::AddVerifyCommand(app);
    game::packages::pack::AddReportsCommand(app);
    game::packages::pack::AddKeygenCommand(app);
    game::packages::pack::AddHealthCommand(app);
    game::packages::pack::AddHistoryCommands(app);
    game::packages::pack::AddChannelCommands(app);
    tools::cli::DescribeTool(app, "launcher-pack",
                             {{1,
                               "failure: a file cannot be read or written, is not a package or is damaged, "
                               "a release fails its checks, or a deploy move is refused (each problem on stderr)"}});
    try {
        if (const auto exit = tools::cli::ParseCommandLine(app, argc, argv)) return *exit;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "launcher-pack: %s\n", error.what());
        return 1;
    }
    return 0;
}
