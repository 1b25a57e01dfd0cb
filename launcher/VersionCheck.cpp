/*
 * Asks the version service which build to run and turns its answer into the launch's plan. The
 * request fields serve twice: they are posted as the form, and they are read back by name as the
 * target a signed release must be made for. An attempt posts, rules out the no-build answer,
 * checks the release, chooses the rollout build and checks again when the candidate was taken.
 * Planning comes after that: it reads the accepted answer, fills the shared PlatformSettings and
 * gathers build, release and patches into one LaunchPlan.
 */
#include "launcher/VersionCheck.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>

#include "launcher/AppSettings.h"
#include "launcher/GameLauncher.h"
#include "launcher/InstallId.h"
#include "launcher/PlatformSettings.h"
#include "launcher/RetryAfter.h"
#include "launcher/RolloutChoice.h"
#include "platform/engine/Engine.h"
#include "platform/web/WebClient.h"

namespace game::launcher {

namespace {

// A refused answer is still named in the outcome report, so that a refused release counts against
// it; an answer that does not even read names none.
void NoteRefusedBuild(LaunchRecord& record, const std::string& text) noexcept {
    // This runs while a refusal is being handled and the function is noexcept, so a text that
    // fails to read is dropped here rather than ending the process.
    try {
        const auto info = platform::json::ReadRecord<VersionInfo>(text);
        record.NoteBuild(info.asmMetas.value_or(""), info.asmCore.value_or(""), info.asmMain.value_or(""));
    } catch (...) {
    }
}

// The request's own fields, which a statement must be made for.
ReleaseTarget TargetOf(platform::engine::Engine& engine, const VersionFields& fields) {
    // Looks a field up by name and takes the first match. An absent field yields an empty text, so
    // a field renamed in VersionRequestFields must be renamed here too, or the target silently
    // loses it.
    const auto field = [&](const char* name) {
        const auto it =
            std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == name; });
        return it == fields.end() ? std::string() : it->second;
    };
    return ReleaseTarget{engine.App().Identifier,
                         std::string(platform::engine::ToString(engine.App().Platform)), field("buildType"),
                         field("isPre"), field("gameVersion")};
}

// Throws ReleaseRefused when signing is on and `answer` does not carry a statement it can trust.
std::optional<AcceptedRelease> CheckRelease(platform::engine::Engine& engine, const std::string& answer,
                                            const SigningSettings& signing, const ReleaseTarget& target) {
    // No release is a valid result: with signing off, PlanFromAnswer falls back to the answer's
    // plain text.
    if (!signing.IsOn()) return std::nullopt;
    // The check is made against this device's own state: the highest counter it has accepted for
    // the same target, and the system clock cut to whole seconds.
    const ReleaseContext context{target, HighestAcceptedCounter(engine.GetPreferences(), target),
                                 std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())};
    auto accepted = CheckSignedRelease(answer, signing, context);
    if (accepted) {
        engine.GetLog().Info(fmt::format("[getVersion] release verified: counter {0}, key {1}, expires {2}",
                                         accepted->Counter, accepted->KeyId, accepted->Expires));
    }
    return accepted;
}

// A number from 0 to 1 of the system's random source: each device spreads its wait its own way.
double SpreadUnit() {
    // Subtracting the source's minimum maps its lowest value to 0 and its highest to 1, both
    // included.
    std::random_device source;
    return static_cast<double>(source() - std::random_device::min()) /
           static_cast<double>(std::random_device::max() - std::random_device::min());
}

// The build of `answer` this device takes when it carries a staged rollout, logged.
RolloutChoice TakeRolloutBuild(platform::engine::Engine& engine, const std::string& answer) {
    // A build counts as held only when both its core and its main file are in the sandbox folder.
    // Without a sandbox path no build is held, and no file is looked up.
    const std::filesystem::path sandbox = engine.Paths().SandboxPath;
    const auto holds = [&](const std::string& asmCore, const std::string& asmMain) {
        return !sandbox.empty() && engine.Files().Exists(sandbox / ("Game.Core_" + asmCore + ".bytes")) &&
               engine.Files().Exists(sandbox / ("Game.Main_" + asmMain + ".bytes"));
    };
    // The install id goes in as a function, so this code does not read it up front.
    RolloutChoice choice = ChooseRolloutBuild(
        answer, [&] { return InstallId(engine.GetPreferences(), engine.GetLog()); },
        AppSettingsOf(engine).Rollout.Pin, holds);
    // Without a bucket there is nothing to report. With one, a permyriad of 500 is logged as
    // "buckets below 500", next to the build that was taken.
    if (choice.Bucket) {
        engine.GetLog().Info(fmt::format(
            "[getVersion] rollout: bucket {0}, candidate on buckets below {1}: {2}", *choice.Bucket,
            choice.Permyriad, choice.TookCandidate ? "the candidate's build" : "the stable build"));
    }
    return choice;
}

}  // namespace

// Both buildType and isPre come from the one argument, so they cannot disagree within a request.
// The names are also what TargetOf looks up.
VersionFields VersionRequestFields(std::uint8_t buildType, const std::string& gameVersion) {
    return {
        {"buildType", std::to_string(buildType)},
        {"gameVersion", gameVersion},
        {"isPre", GameLauncher::IsPre(buildType)},
    };
}

// The path brings its own leading slash, so `platformHost` is expected without a trailing one.
std::string VersionServiceUrl(const std::string& platformHost) {
    return platformHost + "/prd/platform/version/getVersion";
}

// The ordered JSON type keeps the members as inserted, where the library's default one would sort
// them by name. A name given twice keeps its last value.
std::string FieldsAsJson(const VersionFields& fields) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const auto& [name, value] : fields) json[name] = value;
    return json.dump();
}

// The url, fields and signing settings are taken by value, so that they live in the coroutine's
// frame across every wait and retry.
platform::tasks::Task<std::optional<VersionAnswer>> RequestVersionAsync(platform::engine::Engine& engine,
                                                                        RetryLadder& ladder, std::string url,
                                                                        VersionFields fields,
                                                                        SigningSettings signing) {
    // Worked out once, ahead of the ladder: each attempt sends the same fields, so each answer is
    // checked for the same target.
    const ReleaseTarget target = TargetOf(engine, fields);
    const RetryLadder::Policy policy{"getVersion",
                                     url,
                                     "正在重新加载游戏资源版本[{0}]",
                                     "[getVersion][{0}] Exception: {2}",
                                     "[getVersion] Exception: {2}",
                                     view::CauseVersionFailed,
                                     view::CauseVersionFailed};
    // The attempt captures this frame's variables by reference. That holds because the frame stays
    // suspended here until the ladder has finished with the attempt.
    co_return co_await ladder.RunAsync<VersionAnswer>(
        policy, [&]() -> platform::tasks::Task<AttemptOutcome<VersionAnswer>> {
            auto& web = engine.GetService<platform::web::WebClient>();
            std::optional<platform::web::WebResponse> response;
            std::optional<std::chrono::milliseconds> shedWait;
            std::exception_ptr shed;
            try {
                response = co_await web.PostFormAsync(url, fields);
            } catch (const platform::web::WebRequestException& failure) {
                // A failure that asks for no wait is rethrown as an ordinary failed attempt. One
                // that does is kept with its wait, so that the ladder gets both the error and the
                // time to hold off.
                shedWait = RetryAfterWait(failure, SpreadUnit());
                if (!shedWait) throw;
                shed = std::current_exception();
            }
            if (shed) co_return AttemptOutcome<VersionAnswer>::FailedWaiting(shed, *shedWait);
            // The no-build test comes before the release check, so that with signing on such an
            // answer counts as a failed attempt and not as a refused release.
            std::string text = response->Text();
            // A deploy's answer to an app version none of its releases serves: a failed attempt.
            if (IsNoBuildAnswer(text)) throw std::runtime_error(NoBuildText);
            try {
                // The answer as received is checked before its rollout is acted on. Taking the
                // candidate swaps in another answer text, so that text is checked again and its
                // release replaces the first; `release` thus belongs to `choice.Answer`. Either
                // check may refuse, and both refusals end in the handler below. Other errors leave
                // the attempt as exceptions.
                auto release = CheckRelease(engine, text, signing, target);
                const RolloutChoice choice = TakeRolloutBuild(engine, text);
                if (choice.TookCandidate) release = CheckRelease(engine, choice.Answer, signing, target);
                co_return AttemptOutcome<VersionAnswer>::Done(
                    {choice.Answer, std::move(release), target,
                     choice.OtherBuild ? CacheFilesOf(*choice.OtherBuild) : std::vector<std::string>{},
                     choice.Bucket, text});
            } catch (const ReleaseRefused& refused) {
                NoteRefusedBuild(ladder.Record(), text);
                co_return AttemptOutcome<VersionAnswer>::Refused(
                    fmt::format("[getVersion] release refused: {0}", refused.what()));
            }
        });
}

VersionInfo PublishAnswer(const std::string& answer) {
    // The whole answer is read before the first setting is written, so a text that fails to read
    // leaves the earlier settings as they were.
    auto info = platform::json::ReadRecord<VersionInfo>(answer);
    PlatformSettings::GameVersion = info.serverVersion;
    PlatformSettings::Manifest = info.manifest;
    PlatformSettings::Url = info.url;
    PlatformSettings::Wss = info.wss;
    PlatformSettings::ResVersion = info.resVersion;
    PlatformSettings::Platform = info.platform;
    PlatformSettings::IsPre = info.isPre;
    // Only the value 1 means auditing; 0, a missing member or any other number gives false.
    PlatformSettings::IsAuditing = info.isAuditing == 1;
    return info;
}

LaunchPlan PlanFromAnswer(VersionAnswer answer, std::uint8_t buildType, SigningSettings signing) {
    // What the launch runs on: the plain text with empty statement and signature, or, when a
    // release was accepted, the signed answer with both. Everything below reads this and not
    // `answer.Text`.
    RecordedRelease ran{answer.Text, {}, {}};
    if (answer.Release)
        ran = RecordedRelease{answer.Release->Answer, answer.Release->Statement, answer.Release->Signature};
    auto info = PublishAnswer(ran.Answer);
    // Set after publishing, so that a failed read, which throws above, leaves the build type
    // untouched too.
    PlatformSettings::BuildType = buildType;
    // Copied out before `info` is moved into the plan below. A package the answer does not name
    // becomes an empty text.
    BuildIdentity build{info.asmCore.value_or(""), info.asmMain.value_or(""), info.asmMetas.value_or("")};
    LaunchPlan plan;
    plan.Answer = std::move(info);
    plan.Build = std::move(build);
    plan.Release = std::move(answer.Release);
    plan.Ran = std::move(ran);
    plan.Signing = std::move(signing);
    plan.Target = std::move(answer.Target);
    plan.SparedCacheFiles = std::move(answer.RolloutSparedFiles);
    plan.RolloutBucket = answer.RolloutBucket;
    // Read from what was verified, as every member the launch acts on.
    plan.Patches = PackagePatches::FromAnswer(plan.Ran.Answer);
    return plan;
}

}  // namespace game::launcher
