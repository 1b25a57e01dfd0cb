#include "launcher/RolloutChoice.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "packages/RolloutBucket.h"

namespace game::launcher {

namespace {

using Json = nlohmann::json;

struct Rollout {
    std::uint32_t Permyriad;
    std::string Salt;
    const Json* Candidate;
    bool Halted;
};

// The member as the release side writes it, or none.
std::optional<Rollout> ReadRollout(const Json& answer) {
    const auto member = answer.find("rollout");
    if (member == answer.end() || !member->is_object()) return std::nullopt;
    const auto percent = member->find("percent");
    const auto salt = member->find("salt");
    const auto candidate = member->find("candidate");
    if (percent == member->end() || !percent->is_number() || salt == member->end() || !salt->is_string() ||
        candidate == member->end() || !candidate->is_object())
        return std::nullopt;
    const double value = percent->get<double>();
    if (!(value >= 0 && value <= 100)) return std::nullopt;
    const auto halted = member->find("halted");
    return Rollout{static_cast<std::uint32_t>(std::lround(value * 100)), salt->get<std::string>(),
                   &*candidate, halted != member->end() && halted->is_boolean() && halted->get<bool>()};
}

std::string TextOf(const Json& object, const char* member) {
    const auto found = object.find(member);
    return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

BuildIdentity BuildOf(const Json& answer) {
    return {TextOf(answer, "asmCore"), TextOf(answer, "asmMain"), TextOf(answer, "asmMetas")};
}

constexpr platform::json::SettingKey RolloutKeys[] = {
    {"pin"},
};

}  // namespace

std::span<const platform::json::SettingKey> RolloutSettings::SettingKeys() noexcept { return RolloutKeys; }

RolloutSettings RolloutSettings::FromSection(const nlohmann::json* section) {
    if (section == nullptr) return {};
    const auto pin = section->is_object() ? section->value("pin", Json("")) : Json();
    if (pin == "candidate") return {RolloutPin::Candidate};
    if (pin == "stable") return {RolloutPin::Stable};
    if (pin == "") return {};
    throw std::runtime_error("setting 'rollout' takes 'pin': \"candidate\" or \"stable\"");
}

RolloutChoice ChooseRolloutBuild(const std::string& answer, const std::function<std::string()>& installId,
                                 RolloutPin pin, const HoldsBuild& holds) {
    RolloutChoice choice;
    choice.Answer = answer;
    const Json parsed = Json::parse(answer, nullptr, false);
    if (!parsed.is_object()) return choice;
    const auto rollout = ReadRollout(parsed);
    if (!rollout) return choice;
    choice.Bucket = packages::RolloutBucket(installId(), rollout->Salt);
    choice.Permyriad = rollout->Permyriad;
    bool take = pin == RolloutPin::Candidate ||
                (pin == RolloutPin::None && packages::InsideRollout(*choice.Bucket, rollout->Permyriad));
    if (take && rollout->Halted && pin != RolloutPin::Candidate)
        take = holds(TextOf(*rollout->Candidate, "asmCore"), TextOf(*rollout->Candidate, "asmMain"));
    if (!take) {
        choice.OtherBuild = BuildOf(*rollout->Candidate);
        return choice;
    }
    choice.OtherBuild = BuildOf(parsed);
    choice.Answer = rollout->Candidate->dump();
    choice.TookCandidate = true;
    return choice;
}

bool IsNoBuildAnswer(const std::string& answer) {
    const Json parsed = Json::parse(answer, nullptr, false);
    if (!parsed.is_object()) return false;
    const auto error = parsed.find("error");
    return error != parsed.end() && error->is_string() && error->get<std::string>() == NoBuildText;
}

}  // namespace game::launcher
