// launcher-pack: produces and examines the packed code and metadata packages the launcher reads,
// and writes whole release folders.
#include <cstdio>
#include <exception>

#include "tools/launcher-pack/Subcommands.h"

int main(int argc, char** argv) {
    CLI::App app{"Packs code and metadata packages for the launcher, and inspects or unpacks them."};
    app.require_subcommand(1);
    game::launcher::pack::AddCodeCommand(app);
    game::launcher::pack::AddMetadataCommand(app);
    game::launcher::pack::AddInspectCommand(app);
    game::launcher::pack::AddUnpackCommand(app);
    game::launcher::pack::AddReleaseCommand(app);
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
