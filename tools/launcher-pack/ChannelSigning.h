// ChannelSigning: the signing options of launcher-pack's channel moves, and the signer they make.
// On a signed channel every move that changes what the channel serves signs each answer anew
// (tools/deploy/DeployLayout.h: UpdateChannel), through the packer's one signing function
// (ReleaseSigning.h): the key, the app and platform, how long the statement is good, for every
// build type of the channel's requests and the isPre the answer carries, and the app versions the
// answer is served to. Without --sign a move makes no signer, and a signed channel refuses it.
#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "tools/deploy/DeployLayout.h"
#include "tools/launcher-pack/ReleaseSigning.h"

namespace game::packages::pack {

struct ChannelSigningArguments {
    SigningRequest Signing;
    std::string Expires;
};

// Adds --sign KEY (with --expires, --app, --app-platform, --long-expiry, --force-counter).
void AddChannelSigningOptions(CLI::App& command, ChannelSigningArguments& arguments);

// The signer of the options given, or an empty one without --sign. Throws CLI::ValidationError
// for a malformed --expires.
tools::deploy::AnswerSigner ChannelSigner(const ChannelSigningArguments& arguments);
// The signer of `base` (key, app, platform, ValidFor; the counter, channel and app versions are
// the channel's own at each answer).
tools::deploy::AnswerSigner SignerFor(SigningRequest base);

}  // namespace game::packages::pack
