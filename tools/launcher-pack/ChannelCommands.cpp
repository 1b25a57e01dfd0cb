// The moves on a deploy folder's channels (tools/deploy/ChannelChanges.h), one subcommand each:
//   promote RELEASE --channel C, rollout C --candidate RELEASE --percent P | --percent P | --guard
//   (GuardCommand.h),
//   halt C [--keep] [--why TEXT], resume C, complete C, rollback C, pause C [--why TEXT],
//   shed C --retry-after S | --off, route KEY=CHANNEL... [--default C]
// Each prints the channel's new state (--json: one JSON object); a refused move exits 1 with why.
#include <cstdio>
#include <memory>

#include "tools/cli/ToolCommandLine.h"
#include "tools/deploy/ChannelChanges.h"
#include "tools/launcher-pack/ChannelSigning.h"
#include "tools/launcher-pack/DeployOutput.h"
#include "tools/launcher-pack/GuardCommand.h"
#include "tools/launcher-pack/Subcommands.h"

namespace game::packages::pack {

namespace {

using tools::deploy::ChannelState;

// The options of all subcommands here in one struct; each command binds the fields it needs and
// the rest keep their defaults. CLI11 holds references to the fields and the callbacks run during
// parsing, after the Add functions have returned, so each object lives in a shared_ptr that its
// callback owns too.
struct ChannelArguments {
    std::filesystem::path Deploy;
    std::string Channel;
    std::string Release;
    // Kept as text so that empty can mean that --percent was not given; 0 is a valid share.
    std::string Percent;
    std::string Why;
    bool Keep = false;
    bool Off = false;
    // 0 means not given, since the option accepts 1 and up.
    std::uint32_t RetryAfter = 0;
    std::vector<std::string> Routes;
    std::string DefaultChannel;
    bool Json = false;
    ChannelSigningArguments Signing;
};

// The moves that change what a channel serves sign its answers anew when asked (ChannelSigning.h).
enum class Signs { No, Yes };

// Parses only to refuse bad text early; the number is thrown away and the rollout callback parses
// the text again.
CLI::Validator PercentCheck() {
    return tools::cli::CheckedBy([](const std::string& text) { tools::deploy::ParsePercent(text); },
                                 "PERCENT");
}

CLI::Validator ChannelCheck() {
    return tools::cli::CheckedBy([](const std::string& text) { tools::deploy::CheckChannelName(text); },
                                 "CHANNEL");
}

// A subcommand taking the deploy folder, the channel (positional or --channel) and --json.
CLI::App* AddMove(CLI::App& app, const char* name, const char* description,
                  const std::shared_ptr<ChannelArguments>& arguments, bool channelAsOption,
                  std::function<ChannelState(ChannelArguments&)> move, Signs signs = Signs::Yes) {
    CLI::App* command = app.add_subcommand(name, description);
    AddDeployOption(*command, arguments->Deploy);
    // A command made with Signs::No does not know --sign at all, so giving it there is a command
    // line error.
    if (signs == Signs::Yes) AddChannelSigningOptions(*command, arguments->Signing);
    // promote takes the release as its positional argument, so its channel comes by name; the
    // other moves take the channel by position.
    if (channelAsOption) {
        command->add_option("--channel", arguments->Channel, "The channel")
            ->required()
            ->check(ChannelCheck());
    } else {
        command->add_option("CHANNEL", arguments->Channel, "The channel")->required()->check(ChannelCheck());
    }
    command->add_flag("--json", arguments->Json, "Print the channel's new state as one JSON object");
    // The captured shared_ptr keeps the bound fields alive as long as the command. The state is
    // printed only after the move has returned, so a move that throws prints none.
    command->callback([arguments, move] { PrintChannel(move(*arguments), arguments->Json); });
    return command;
}

// One command with three forms, told apart in the callback: --guard wins, then --candidate with
// --percent starts a rollout, and --percent alone sets the share. Options added after AddMove
// still reach the callback, because it shares the two objects and runs at parse time.
void AddRolloutCommand(CLI::App& app) {
    auto arguments = std::make_shared<ChannelArguments>();
    auto guard = std::make_shared<GuardArguments>();
    CLI::App* command = AddMove(
        app, "rollout",
        "Start a staged rollout of a candidate release on a channel (--candidate, --percent), or set its "
        "percentage (--percent): devices decide by their bucket, so raising it keeps every device on; or "
        "guard it (--guard)",
        arguments, false, [guard](ChannelArguments& a) {
            if (guard->Enabled)
                return RunGuard(a.Deploy, a.Channel, *guard, ChannelSigner(a.Signing), a.Json);
            // Tested here and not marked as required, because --guard works without a percentage.
            if (a.Percent.empty()) throw CLI::RequiredError("--percent");
            // A permyriad is a hundredth of a percent, so a share of 12.5 percent is 1250 of them.
            const std::uint32_t permyriad = tools::deploy::ParsePercent(a.Percent);
            return a.Release.empty()
                       ? tools::deploy::SetPercent(a.Deploy, a.Channel, permyriad, ChannelSigner(a.Signing))
                       : tools::deploy::StartRollout(a.Deploy, a.Channel, a.Release, permyriad,
                                                     ChannelSigner(a.Signing));
        });
    command->add_option("--candidate", arguments->Release, "The release to roll out (an id of `history`)");
    command->add_option("--percent", arguments->Percent, "Share of devices on the candidate, 0 to 100 (12.5)")
        ->check(PercentCheck());
    AddGuardOptions(*command, *guard);
}

// halt and pause keep their arguments in a local because --keep and --why are bound to them after
// AddMove. The other moves have no options of their own and hand over a fresh object, which their
// callback then owns.
void AddHaltCommands(CLI::App& app) {
    auto halt = std::make_shared<ChannelArguments>();
    CLI::App* command = AddMove(app, "halt", "Stop a channel's rollout: no device newly takes the candidate",
                                halt, false, [](ChannelArguments& a) {
                                    return tools::deploy::HaltRollout(a.Deploy, a.Channel, a.Why, a.Keep,
                                                                      ChannelSigner(a.Signing));
                                });
    command->add_flag("--keep", halt->Keep,
                      "Devices that already run the candidate keep it (default: they get the stable release "
                      "at their next launch)");
    command->add_option("--why", halt->Why, "Why, kept in the channel file");
    AddMove(app, "resume", "Run a halted rollout, or a paused channel, again",
            std::make_shared<ChannelArguments>(), false, [](ChannelArguments& a) {
                // resume undoes two different things, so the channel file decides which. On a
                // channel that is paused and has a halted rollout too, the pause comes first and
                // ResumeRollout is not reached in that run. Without a state the call goes on to
                // ResumeRollout.
                const auto state = tools::deploy::ReadChannel(a.Deploy, a.Channel);
                if (state && state->Paused) return tools::deploy::Unpause(a.Deploy, a.Channel);
                return tools::deploy::ResumeRollout(a.Deploy, a.Channel, ChannelSigner(a.Signing));
            });
    AddMove(app, "complete", "Make a channel's candidate its stable release",
            std::make_shared<ChannelArguments>(), false, [](ChannelArguments& a) {
                return tools::deploy::CompleteRollout(a.Deploy, a.Channel, ChannelSigner(a.Signing));
            });
    AddMove(
        app, "rollback",
        "Point a channel back in one step: drop its rollout's candidate, or, without a rollout, return to "
        "its previous stable release",
        std::make_shared<ChannelArguments>(), false, [](ChannelArguments& a) {
            return tools::deploy::Rollback(a.Deploy, a.Channel, ChannelSigner(a.Signing));
        });
    auto pause = std::make_shared<ChannelArguments>();
    // Signs::No because a pause keeps the answers as they are, which leaves nothing to sign.
    AddMove(
        app, "pause",
        "Freeze a channel's answers for an incident: devices keep the build they run; every move but shed "
        "and resume is refused",
        pause, false, [](ChannelArguments& a) { return tools::deploy::Pause(a.Deploy, a.Channel, a.Why); },
        Signs::No)
        ->add_option("--why", pause->Why, "Why, kept in the channel file");
}

void AddShedCommand(CLI::App& app) {
    auto arguments = std::make_shared<ChannelArguments>();
    CLI::App* command = AddMove(
        app, "shed",
        "Answer a channel's version requests 503 with Retry-After (--retry-after), or stop "
        "(--off): devices' automatic retries then wait that long",
        arguments, false,
        [](ChannelArguments& a) {
            // The excludes below rules out both options together, this line rules out neither.
            // What follows is then exact: --off passes nullopt, --retry-after 120 passes 120.
            if (!a.Off && a.RetryAfter == 0) throw CLI::RequiredError("--retry-after or --off");
            return tools::deploy::Shed(a.Deploy, a.Channel,
                                       a.Off ? std::nullopt : std::optional<std::uint32_t>(a.RetryAfter));
        },
        Signs::No);
    auto* retry = command->add_option("--retry-after", arguments->RetryAfter, "Seconds, 1 to 86400")
                      ->check(CLI::Range(1, 86400));
    auto* off = command->add_flag("--off", arguments->Off, "Stop shedding");
    retry->excludes(off);
}

// Built without AddMove, since it changes the deploy's routes and not one channel. The routes are
// edited in memory and written once at the end, so one bad KEY=CHANNEL leaves the file as it was.
// For example 2=beta 2.pre= sends build type 2 to beta and removes the route of its isPre=1
// requests; of two routes with one key the later wins.
void AddRouteCommand(CLI::App& app) {
    auto arguments = std::make_shared<ChannelArguments>();
    CLI::App* command = app.add_subcommand(
        "route",
        "Set which channel answers which requests: KEY is a build type (2), a build type's isPre=1 "
        "requests (2.pre) or every isPre=1 request (pre); CHANNEL empty removes the route");
    AddDeployOption(*command, arguments->Deploy);
    command->add_option("ROUTE", arguments->Routes, "KEY=CHANNEL");
    command->add_option("--default", arguments->DefaultChannel, "The channel of every other request")
        ->check(ChannelCheck());
    command->add_flag("--json", arguments->Json, "Print the routes as one JSON object");
    command->callback([arguments] {
        auto routes = tools::deploy::ReadRoutes(arguments->Deploy);
        for (const std::string& route : arguments->Routes) {
            const auto equals = route.find('=');
            if (equals == std::string::npos)
                throw CLI::ValidationError("ROUTE", "'" + route + "' is not KEY=CHANNEL");
            const std::string key = route.substr(0, equals);
            const std::string channel = route.substr(equals + 1);
            // Turned into CLI11's own error so that a bad key or name is reported against the
            // ROUTE argument, like the missing = above.
            try {
                tools::deploy::CheckRouteKey(key);
                // An empty channel asks for removal, so there is no name to check.
                if (!channel.empty()) tools::deploy::CheckChannelName(channel);
            } catch (const tools::deploy::DeployError& error) {
                throw CLI::ValidationError("ROUTE", error.what());
            }
            if (channel.empty()) {
                routes.ByKey.erase(key);
            } else {
                routes.ByKey[key] = channel;
            }
        }
        // Without --default the present default stays.
        if (!arguments->DefaultChannel.empty()) routes.Default = arguments->DefaultChannel;
        // Also runs when no route was given; the routes just read are then written back and
        // printed.
        tools::deploy::WriteRoutes(arguments->Deploy, routes);
        if (arguments->Json) {
            std::printf("%s\n", RoutesJson(routes).dump(2).c_str());
            return;
        }
        PrintRoutes(routes);
    });
}

}  // namespace

// promote's object has a name here because RELEASE is bound to it after AddMove has returned the
// command.
void AddChannelCommands(CLI::App& app) {
    auto promote = std::make_shared<ChannelArguments>();
    AddMove(app, "promote", "Point a channel at a release of the history (the same packages, no repacking)",
            promote, true,
            [](ChannelArguments& a) {
                return tools::deploy::Promote(a.Deploy, a.Channel, a.Release, ChannelSigner(a.Signing));
            })
        ->add_option("RELEASE", promote->Release, "The release id (see `history`)")
        ->required();
    AddRolloutCommand(app);
    AddHaltCommands(app);
    AddShedCommand(app);
    AddRouteCommand(app);
}

}  // namespace game::packages::pack
