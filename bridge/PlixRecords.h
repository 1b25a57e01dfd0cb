// The JSON records that cross the publisher SDK bridge.
//
// The game's code writes the arguments of SubmitRoleInfo and Pay from PlixRoleInfo and
// PlixPayInfo, and reads the answers of the login, the payment, the chat check and the
// advertisement show into the other records, with platform::json::ReadRecord / WriteRecord. The
// bridge itself never reads or writes them: it passes texts unchanged.
//
// Every member maps to the JSON member of exactly its name (which is why these members keep the
// SDK's spelling, underscores included). A text that may be absent is std::optional<std::string>:
// "none" is std::nullopt, read from a missing member or JSON null and written as null. The
// one-blank defaults are a text of exactly one space, not the empty text. Embedded records
// (PlixPayResultInfo::order, PlixCheckChatInfo::d) are always present: with their defaults when
// the JSON lacks them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/json/Json.h"

namespace game::bridge {

using OptionalText = std::optional<std::string>;

// The answer of a successful login.
struct PlixLoginResultInfo {
    std::int32_t code = 0;
    OptionalText msg;
    OptionalText uid;
    OptionalText gender;
    OptionalText sdk_token;
    OptionalText custom;
    OptionalText user_name;
    OptionalText game;
    OptionalText channel;
    OptionalText source_id;
    std::int32_t real_name_stat = 0;
    OptionalText loginResultString;
};
JSON_RECORD(PlixLoginResultInfo, code, msg, uid, gender, sdk_token, custom, user_name, game, channel,
            source_id, real_name_stat, loginResultString)

// The argument of SubmitRoleInfo; numbers travel as texts too.
struct PlixRoleInfo {
    OptionalText serverId;
    OptionalText serverName;
    OptionalText zoneId = " ";
    OptionalText zoneName = " ";
    OptionalText isNew;
    OptionalText roleId;
    OptionalText roleName;
    OptionalText roleLevel;
    OptionalText vipLevel;
    OptionalText gender = "0";
    OptionalText power = " ";
    OptionalText serverOpenTime = " ";
    OptionalText submitType;
};
JSON_RECORD(PlixRoleInfo, serverId, serverName, zoneId, zoneName, isNew, roleId, roleName, roleLevel,
            vipLevel, gender, power, serverOpenTime, submitType)

// The argument of Pay.
struct PlixPayInfo {
    OptionalText cpOrderSn;
    std::int32_t amount = 0;
    OptionalText propName;
    OptionalText propId;
    OptionalText serverId;
    OptionalText serverName;
    OptionalText roleId;
    OptionalText roleName;
    OptionalText roleLevel;
    OptionalText zoneId = "1";
    OptionalText zoneName = " ";
    OptionalText attach;
};
JSON_RECORD(PlixPayInfo, cpOrderSn, amount, propName, propId, serverId, serverName, roleId, roleName,
            roleLevel, zoneId, zoneName, attach)

struct PlixPayOrderInfo {
    OptionalText cpOrderSn;
    bool checkPay = false;
};
JSON_RECORD(PlixPayOrderInfo, cpOrderSn, checkPay)

// The answer of a payment.
struct PlixPayResultInfo {
    std::int32_t code = 0;
    OptionalText msg;
    PlixPayOrderInfo order;
};
JSON_RECORD(PlixPayResultInfo, code, msg, order)

struct PlixChatDataInfo {
    OptionalText suggest;
    std::int32_t label = 0;
    OptionalText risky_word;
};
JSON_RECORD(PlixChatDataInfo, suggest, label, risky_word)

// The answer of a chat check.
struct PlixCheckChatInfo {
    std::int32_t code = 0;
    OptionalText msg;
    PlixChatDataInfo d;
};
JSON_RECORD(PlixCheckChatInfo, code, msg, d)

// The answer of an advertisement show.
struct PlixShowAdInfo {
    std::int32_t code = 0;
    std::int32_t canReward = 0;
};
JSON_RECORD(PlixShowAdInfo, code, canReward)

}  // namespace game::bridge
