// launcher-pack keygen -o KEY: a new Ed25519 signing key for releases. The private key goes to
// KEY (mode 0600, never printed); stdout shows the public key in the form the app settings take.
#include <cstdio>
#include <memory>
#include <string>

#include "packages/ReleaseKeys.h"
#include "tools/launcher-pack/Subcommands.h"

namespace game::packages::pack {

void AddKeygenCommand(CLI::App& app) {
    auto path = std::make_shared<std::string>();
    CLI::App* command = app.add_subcommand("keygen", "Make an Ed25519 key pair for signing releases");
    command->add_option("-o,--output", *path, "Private key file to create (must not exist)")->required();
    command->callback([path] {
        const PublicKey key = GenerateKeyFile(*path);
        std::printf("%s\n", PublicKeyText(key).c_str());
        std::fprintf(stderr, "key id %s; private key in %s\n", KeyId(key).c_str(), path->c_str());
    });
}

}  // namespace game::packages::pack
