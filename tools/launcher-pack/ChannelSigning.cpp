/*
 * Turns the signing options of a command line into a function that signs one answer. The options
 * are bound while the command is set up, ChannelSigner reads them once they are parsed, and
 * SignerFor wraps them in a signer that adds the counter, app versions and isPre of each answer it
 * is called for.
 */
#include "tools/launcher-pack/ChannelSigning.h"

#include <chrono>

#include "tools/launcher-pack/Release.h"

namespace game::packages::pack {

void AddChannelSigningOptions(CLI::App& command, ChannelSigningArguments& arguments) {
    SigningRequest& signing = arguments.Signing;
    auto* sign = command
                     .add_option("--sign", signing.KeyFile,
                                 "Sign the channel's answers anew with this private key (a signed channel "
                                 "needs it for every move that changes what it serves)")
                     ->check(CLI::ExistingFile);
    command.add_option("--expires", arguments.Expires, "How long the statements are good: 30d, 12h")
        ->needs(sign);
    command.add_option("--app", signing.App, "The app identifier the answers are for")->needs(sign);
    command.add_option("--app-platform", signing.Platform, "The platform the answers are for")
        ->needs(sign)
        ->capture_default_str();
    command.add_flag("--long-expiry", signing.LongExpiry, "Allow statements good for more than 366 days")
        ->needs(sign);
    command
        .add_flag("--force-counter", signing.ForceCounter, "Allow a counter more than 1000 above the last")
        ->needs(sign);
    // The needs calls above tie the other options to --sign; this one works the other way, so a
    // key is not accepted without an expiry and an app.
    sign->needs("--expires")->needs("--app");
}

tools::deploy::AnswerSigner ChannelSigner(const ChannelSigningArguments& arguments) {
    if (arguments.Signing.KeyFile.empty()) return {};
    SigningRequest base = arguments.Signing;
    try {
        base.ValidFor = ParseDuration(arguments.Expires);
    } catch (const std::invalid_argument& error) {
        throw CLI::ValidationError("--expires", error.what());
    }
    return SignerFor(std::move(base));
}

tools::deploy::AnswerSigner SignerFor(SigningRequest base) {
    // Captures by value and copies again per call, so the signer outlives the parsed arguments and
    // no answer sees the counter of another.
    return [base](const nlohmann::ordered_json& answer, std::uint64_t counter,
                  const tools::deploy::AppVersionRange& appVersions) {
        SigningRequest signing = base;
        signing.Counter = counter;
        // For counter 8 the previous one is given as 7, so SignAnswer is told of a step of one.
        signing.PreviousCounter = counter - 1;
        signing.AppVersions = appVersions;
        // An answer without isPre is signed as 0.
        signing.Channel = ReleaseChannel{AnyBuildType, std::to_string(answer.value("isPre", 0))};
        return SignAnswer(answer, signing,
                          std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
    };
}

}  // namespace game::packages::pack
