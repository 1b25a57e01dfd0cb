// Settings as a person writes them: where a JSON mistake is, which key a typo meant, and how an
// override lays over the app's settings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/json/SettingsFile.h"

namespace {

using platform::json::CheckKnownKeys;
using platform::json::JsonError;
using platform::json::MergeSettings;
using platform::json::ParseSettingsText;
using platform::json::SettingKey;

// Only JsonError counts as a failure to report. The fallback text is also what the key tests
// expect when settings pass.
std::string FailureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const JsonError& error) {
        return error.what();
    }
    return "(no failure)";
}

struct ParseCase {
    const char* Name;
    const char* Text;
    const char* Failure;  // what the message starts with
};

// GoogleTest finds this by argument type and prints the case's name for a failed parameter instead
// of its raw bytes.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.Name; }

class SettingsText : public testing::TestWithParam<ParseCase> {};

// Only the start of the message is compared; what the parser adds after it is left open.
TEST_P(SettingsText, AMistakeIsReportedWithItsLineAndColumn) {
    const std::string failure = FailureOf([] { ParseSettingsText(GetParam().Text, "settings.json"); });

    EXPECT_THAT(failure, testing::StartsWith(GetParam().Failure));
}

// Lines and columns count from 1, and the column is where the parser stopped. In MissingComma that
// is the closing quote of "b", column 5, since the whole key is read before it proves misplaced.
// UnclosedObject has 10 characters, so its end is reported as column 11. A well-formed text that
// is not an object has no position to give.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, SettingsText,
    testing::Values(ParseCase{"TrailingComma", "{\n  \"app\": {\n    \"version\": \"1.0\",\n  }\n}",
                              "settings.json: line 4, column 3: syntax error while parsing object key"},
                    ParseCase{"MissingComma", "{\n  \"a\": 1\n  \"b\": 2\n}",
                              "settings.json: line 3, column 5: syntax error"},
                    ParseCase{"UnclosedObject", "{\"app\": {}",
                              "settings.json: line 1, column 11: syntax error"},
                    ParseCase{"Empty", "", "settings.json: line 1, column 1: syntax error"},
                    ParseCase{"NotAnObject", "[1, 2]", "settings.json is not one JSON object"}),
    [](const auto& info) { return info.param.Name; });

// The tables nest: an entry may point to the keys allowed inside it, so inner tables are defined
// first. An entry without such a table, like deployment or scene, has its name checked but not its
// content.
constexpr SettingKey CapKeys[] = {{"api"}, {"content"}, {"report"}};
constexpr SettingKey WebKeys[] = {{"caBundle"}, {"deadlineMs"}, {"bodyCaps", CapKeys}};
constexpr SettingKey AppKeys[] = {{"version"}, {"identifier"}};
constexpr SettingKey TopKeys[] = {{"app", AppKeys}, {"web", WebKeys}, {"deployment"}, {"scene"}};

struct KeyCase {
    const char* Name;
    const char* Settings;
    const char* Failure;  // the whole message; empty when the settings pass
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.Name; }

class KnownKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(KnownKeys, AnUnknownKeyNamesTheNearestKnownOne) {
    const auto settings = nlohmann::json::parse(GetParam().Settings);
    const std::string failure = FailureOf([&] { CheckKnownKeys(settings, TopKeys); });

    // An empty expectation stands for settings that pass, so it is swapped for the text FailureOf
    // gives when nothing was thrown.
    EXPECT_EQ(failure, *GetParam().Failure ? GetParam().Failure : "(no failure)");
}

// The message gives the full dotted path but suggests only the last name, as in
// web.bodyCaps.contnet and content. A difference in letter case alone is still an unknown key.
// When no known key is close, as with colour, the keys of that section are listed in table order.
// The number in place of the web section passes, because this check judges names and not types.
INSTANTIATE_TEST_SUITE_P(
    Keys, KnownKeys,
    testing::Values(
        KeyCase{"SwappedLetters", R"({"app": {"verison": "1.0"}})",
                "unknown setting app.verison: did you mean version?"},
        KeyCase{"TopLevelTypo", R"({"deploymnet": {}})",
                "unknown setting deploymnet: did you mean deployment?"},
        KeyCase{"LetterCase", R"({"web": {"cabundle": "ca.pem"}})",
                "unknown setting web.cabundle: did you mean caBundle?"},
        KeyCase{"NestedObject", R"({"web": {"bodyCaps": {"contnet": 1}}})",
                "unknown setting web.bodyCaps.contnet: did you mean content?"},
        KeyCase{"NothingNear", R"({"app": {"colour": "red"}})",
                "unknown setting app.colour (known: version, identifier)"},
        KeyCase{"KnownKeysPass",
                R"({"app": {"version": "1"}, "web": {"bodyCaps": {"api": 1}}, "scene": [{"x": 1}]})", ""},
        KeyCase{"SectionOfAnotherTypeIsLeftToItsReader", R"({"web": 5})", ""}),
    [](const auto& info) { return info.param.Name; });

// Settings and Override go in, and Merged is the complete expected result, so a member lost or
// added by the merge is noticed too.
struct MergeCase {
    const char* Name;
    const char* Settings;
    const char* Override;
    const char* Merged;
};

void PrintTo(const MergeCase& c, std::ostream* out) { *out << c.Name; }

class Override : public testing::TestWithParam<MergeCase> {};

TEST_P(Override, LaysOverTheSettingsMemberByMember) {
    // Not const, because the merge changes the settings in place.
    auto settings = nlohmann::json::parse(GetParam().Settings);

    MergeSettings(settings, nlohmann::json::parse(GetParam().Override));

    // Compares parsed values, so spacing and member order in the case texts do not matter.
    EXPECT_EQ(settings, nlohmann::json::parse(GetParam().Merged));
}

// Only an object laid over an object is merged, at each depth: cdnServer goes from b to c while
// its neighbour platformHost keeps a. Any other pairing replaces the old value whole. The list
// ["a", "b"] becomes ["c"] and is not extended, and text and object replace each other in both
// directions.
INSTANTIATE_TEST_SUITE_P(
    Members, Override,
    testing::Values(
        MergeCase{"OneHostOfASection",
                  R"({"deployment": {"platformHost": "a", "cdnServer": "b"}, "app": {}})",
                  R"({"deployment": {"cdnServer": "c"}})",
                  R"({"deployment": {"platformHost": "a", "cdnServer": "c"}, "app": {}})"},
        MergeCase{"TwoLevelsDown", R"({"web": {"caBundle": "x", "bodyCaps": {"api": 1, "content": 2}}})",
                  R"({"web": {"bodyCaps": {"content": 5}}})",
                  R"({"web": {"caBundle": "x", "bodyCaps": {"api": 1, "content": 5}}})"},
        MergeCase{"NewSection", R"({"app": {}})", R"({"web": {"caBundle": "x"}})",
                  R"({"app": {}, "web": {"caBundle": "x"}})"},
        MergeCase{"ListReplaces", R"({"editorModules": ["a", "b"]})", R"({"editorModules": ["c"]})",
                  R"({"editorModules": ["c"]})"},
        MergeCase{"ObjectOverText", R"({"x": "text"})", R"({"x": {"y": 1}})", R"({"x": {"y": 1}})"},
        MergeCase{"TextOverObject", R"({"x": {"y": 1}})", R"({"x": "text"})", R"({"x": "text"})"}),
    [](const auto& info) { return info.param.Name; });

}  // namespace
