// launcher-pack: produces and examines the packed code and metadata packages the launcher reads,
// and writes whole release folders.
#include <cstdio>
#include <exception>

#include "tools/launcher-pack/Subcommands.h"

int main(int argc, char** argv) {
    CLI::App app{"Packs code and metadata packages for the launcher, and inspects or unpacks them."};
    app.require_subcommand(1);
    game::packages::pack::AddCodeCommand(app);
    game::packages::pack::AddMetadataCommand(app);
    game::packages::pack::AddInspectCommand(app);
    game::packages::pack::AddUnpackCommand(app);
    game::packages::pack::AddReleaseCommand(app);
    game::packages::pack::AddKeygenCommand(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "launcher-pack: %s\n", error.what());
        return 1;
    }
    return 0;
}
