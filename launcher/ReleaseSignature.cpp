#include "launcher/ReleaseSignature.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <optional>

#include "packages/ReleaseStatement.h"
#include "platform/engine/Preferences.h"

namespace game::launcher {

namespace {

using packages::PublicKey;
using packages::ReleaseStatement;

// The span refers to the text's own storage and must not outlive it.
std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A missing member and one that is not text both give an empty string. A missing `asmCore`
// therefore matches only a statement whose AsmCore is empty too.
std::string AnswerText(const nlohmann::json& answer, const char* name) {
    const auto it = answer.find(name);
    return it != answer.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::vector<std::uint8_t> ReadSignature(const std::string& text) {
    std::vector<std::uint8_t> signature;
    try {
        signature = packages::DecodeBase64(text);
    } catch (const packages::ReleaseKeyError&) {
        throw ReleaseRefused("the release signature is not base64 text");
    }
    if (signature.size() != packages::SignatureLength)
        throw ReleaseRefused(fmt::format("the release signature is {0} bytes long, not {1}", signature.size(),
                                         packages::SignatureLength));
    return signature;
}

// The key id the statement claims, read before it verified: only to say which key is missing.
std::string ClaimedKeyId(std::string_view statement) {
    // With exceptions turned off, text that is not JSON parses to a discarded value, for which
    // is_object() is false.
    const auto json = nlohmann::json::parse(statement, nullptr, false);
    if (json.is_object() && json.contains("keyId") && json["keyId"].is_string()) return json["keyId"];
    return "(none)";
}

// Tries the pinned keys in turn, whatever key id the statement claims; that id only picks the
// wording of the refusal. The returned reference points into settings.PublicKeys, so the settings
// must outlive it.
const PublicKey& VerifyingKey(std::string_view statement, std::span<const std::uint8_t> signature,
                              const SigningSettings& settings) {
    for (const PublicKey& key : settings.PublicKeys)
        if (packages::VerifySignature(key, Bytes(statement), signature)) return key;
    const std::string claimed = ClaimedKeyId(statement);
    const bool pinned = std::any_of(settings.PublicKeys.begin(), settings.PublicKeys.end(),
                                    [&](const PublicKey& key) { return packages::KeyId(key) == claimed; });
    if (pinned) throw ReleaseRefused("the release signature does not verify under key " + claimed);
    throw ReleaseRefused("the release statement is not signed by a pinned key (it names key " + claimed +
                         ")");
}

void Expect(const std::string& what, const std::string& stated, const std::string& expected) {
    if (stated != expected)
        throw ReleaseRefused(fmt::format("the release statement names {0} \"{1}\", the launch has \"{2}\"",
                                         what, stated, expected));
}

void CheckTarget(const ReleaseStatement& statement, const ReleaseTarget& target) {
    Expect("the app", statement.App, target.App);
    Expect("the platform", statement.Platform, target.Platform);
    if (!statement.Channel.Serves(target.BuildType, target.IsPre))
        throw ReleaseRefused(
            fmt::format("the release statement is for {0}, this device asks for build type {1}, "
                        "isPre {2}",
                        statement.Channel.Describe(), target.BuildType, target.IsPre));
    if (!statement.AppVersions.Contains(target.AppVersion))
        throw ReleaseRefused(fmt::format("the release statement serves app versions {0}, this app is {1}",
                                         statement.AppVersions.Describe(), target.AppVersion));
}

// Every member outside the statement must be the signed one: a member the signature does not
// cover is refused, never taken and never quietly replaced.
void CheckAnswerMembers(const nlohmann::json& answer, const nlohmann::json& signedAnswer) {
    for (const auto& [name, value] : answer.items()) {
        if (name == packages::StatementMember || name == packages::SignatureMember) continue;
        const auto it = signedAnswer.find(name);
        if (it == signedAnswer.end())
            throw ReleaseRefused("the answer's '" + name + "' is not in the signed release statement");
        if (*it != value)
            throw ReleaseRefused("the answer's '" + name + "' is not the one the release statement signs");
    }
}

// The statement, once it verified under a pinned key that it names.
ReleaseStatement VerifiedStatement(const std::string& statementText, const std::string& signatureText,
                                   const SigningSettings& settings) {
    const auto signature = ReadSignature(signatureText);
    const PublicKey& key = VerifyingKey(statementText, signature, settings);
    ReleaseStatement statement;
    try {
        statement = packages::ParseStatement(statementText);
    } catch (const packages::StatementFormatError& e) {
        throw ReleaseRefused(std::string("the release statement is malformed: ") + e.what());
    }
    if (statement.KeyId != packages::KeyId(key))
        throw ReleaseRefused("the release statement names key " + statement.KeyId + " but is signed by key " +
                             packages::KeyId(key));
    return statement;
}

AcceptedRelease Accepted(const ReleaseStatement& statement, std::string statementText,
                         std::string signature) {
    return AcceptedRelease{statement.Counter,   statement.FallbackFloor,
                           statement.KeyId,     packages::UtcTimeText(statement.Expires),
                           statement.Answer,    std::move(statementText),
                           std::move(signature)};
}

std::uint64_t ReadCounter(const std::string& text) {
    std::uint64_t counter = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), counter);
    // A damaged value must not lock the device out of every release: it counts as none accepted.
    return error == std::errc() && end == text.data() + text.size() ? counter : 0;
}

PublicKey ReadKey(const nlohmann::json& text) {
    if (!text.is_string())
        throw std::runtime_error("setting 'releaseSigning.publicKeys' holds a non-text entry");
    // A key error is rethrown as std::runtime_error so that the message names the setting to
    // correct.
    try {
        return packages::ParsePublicKeyText(text.get<std::string>());
    } catch (const packages::ReleaseKeyError& e) {
        throw std::runtime_error(std::string("setting 'releaseSigning.publicKeys': ") + e.what());
    }
}

}  // namespace

namespace {

// SettingKeys() hands out this list, so a key that Current() starts to read needs an entry here as
// well.
constexpr platform::json::SettingKey SigningKeys[] = {
    {"publicKeys"},
    {"clockSkewSeconds"},
};

}  // namespace

std::span<const platform::json::SettingKey> SigningSettings::SettingKeys() noexcept { return SigningKeys; }

// A section that is there but names no key is a mistake, never a way to turn the check off:
// only leaving the section out does that.
SigningSettings SigningSettings::FromSection(const nlohmann::json* section) {
    SigningSettings settings;
    if (section == nullptr) return settings;
    if (!section->is_object()) throw std::runtime_error("setting 'releaseSigning' is not an object");
    const auto keys = section->find("publicKeys");
    if (keys == section->end() || !keys->is_array() || keys->empty() || keys->size() > 2)
        throw std::runtime_error(
            "setting 'releaseSigning.publicKeys' must list one or two keys (\"ed25519:<base64>\"); "
            "without the 'releaseSigning' section answers are not checked");
    for (const auto& key : *keys) settings.PublicKeys.push_back(ReadKey(key));
    const auto skew = section->find("clockSkewSeconds");
    if (skew != section->end()) {
        if (!skew->is_number_integer() || skew->get<std::int64_t>() < 0)
            throw std::runtime_error(
                "setting 'releaseSigning.clockSkewSeconds' must be a whole number of seconds, 0 or more");
        settings.ClockSkew = std::chrono::seconds(skew->get<std::int64_t>());
    }
    return settings;
}

std::optional<AcceptedRelease> CheckSignedRelease(std::string_view answerText,
                                                  const SigningSettings& settings,
                                                  const ReleaseContext& context) {
    const auto answer = nlohmann::json::parse(answerText, nullptr, false);
    if (!answer.is_object()) return std::nullopt;
    std::string statementText = AnswerText(answer, packages::StatementMember);
    if (statementText.empty()) throw ReleaseRefused("the answer carries no signed release statement");
    std::string signature = AnswerText(answer, packages::SignatureMember);
    const ReleaseStatement statement = VerifiedStatement(statementText, signature, settings);
    CheckTarget(statement, context.Target);
    CheckAnswerMembers(answer, nlohmann::json::parse(statement.Answer));
    if (statement.Counter < context.HighestCounter)
        throw ReleaseRefused(
            fmt::format("the release counter {0} is below {1}, the highest this device accepted",
                        statement.Counter, context.HighestCounter));
    if (context.Now > statement.Expires + settings.ClockSkew)
        throw ReleaseRefused("the release statement expired at " + packages::UtcTimeText(statement.Expires));
    return Accepted(statement, std::move(statementText), std::move(signature));
}

AcceptedRelease CheckRecordedRelease(const std::string& statementText, const std::string& signature,
                                     const SigningSettings& settings, const ReleaseTarget& target) {
    const ReleaseStatement statement = VerifiedStatement(statementText, signature, settings);
    CheckTarget(statement, target);
    return Accepted(statement, statementText, signature);
}

std::string ReleaseCounterKey(const ReleaseTarget& target) {
    return std::string(LegacyReleaseCounterKey) + "." + target.BuildType + "." + target.IsPre;
}

std::uint64_t HighestAcceptedCounter(const platform::engine::Preferences& preferences,
                                     const ReleaseTarget& target) {
    const std::string key = ReleaseCounterKey(target);
    return ReadCounter(preferences.GetString(preferences.HasKey(key) ? key : LegacyReleaseCounterKey, "0"));
}

void RaiseAcceptedCounter(platform::engine::Preferences& preferences, const ReleaseTarget& target,
                          std::uint64_t counter) {
    const std::string key = ReleaseCounterKey(target);
    const std::uint64_t highest = HighestAcceptedCounter(preferences, target);
    if (preferences.HasKey(key) && counter <= highest) return;
    preferences.SetString(key, std::to_string(std::max(counter, highest)));
    preferences.DeleteKey(LegacyReleaseCounterKey);
    preferences.Save();
}

}  // namespace game::launcher
