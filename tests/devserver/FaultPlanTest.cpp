/*
 * Checks the small language of fault rules and the plan that hands them out. ParseFaultRule turns
 * a text into a rule of kind, value, count and path; FaultPlan takes a list of rules and, for each
 * request path, gives the first one that matches and still has uses left. Taking a rule uses it
 * up, so the order of the calls in these tests matters.
 */
#include "tools/launcher-devserver/FaultPlan.h"

#include <gtest/gtest.h>

namespace {

using tools::devserver::FaultKind;
using tools::devserver::FaultPlan;
using tools::devserver::FaultRule;
using tools::devserver::FaultRuleError;
using tools::devserver::ParseFaultRule;

TEST(FaultPlan, RuleTextsParse) {
    struct Case {
        const char* Text;
        FaultKind Kind;
        std::int64_t Value;
        int Count;
        const char* Path;
    };
    for (const Case& c : {
             // A text is a kind, then optionally "=value", ":count" and "@path". "status=503:3"
             // gives value 503 and count 3; a missing value is 0, a missing count is -1 and a
             // missing path is empty. A count of 0 is accepted and kept as 0.
             Case{"refuse", FaultKind::Refuse, 0, -1, ""},
             Case{"reset:2@/prd/platform/version/getVersion", FaultKind::Reset, 0, 2,
                  "/prd/platform/version/getVersion"},
             Case{"status=503:3", FaultKind::Status, 503, 3, ""},
             Case{"stall=250", FaultKind::Stall, 250, -1, ""},
             Case{"delay=10:1@/assemblies/", FaultKind::Delay, 10, 1, "/assemblies/"},
             Case{"drip=5", FaultKind::Drip, 5, -1, ""},
             Case{"cut=7", FaultKind::Cut, 7, -1, ""},
             Case{"wrong:0", FaultKind::Wrong, 0, 0, ""},
             Case{"html", FaultKind::Html, 0, -1, ""},
             Case{"endless=4096", FaultKind::Endless, 4096, -1, ""},
             Case{"errorbody=5242880", FaultKind::ErrorBody, 5242880, -1, ""},
             Case{"errorstream:1", FaultKind::ErrorStream, 0, 1, ""},
             Case{"redirect:2", FaultKind::Redirect, 0, 2, ""},
             Case{"downgrade", FaultKind::Downgrade, 0, -1, ""},
         }) {
        FaultRule rule = ParseFaultRule(c.Text);
        EXPECT_EQ(rule.Kind, c.Kind) << c.Text;
        EXPECT_EQ(rule.Value, c.Value) << c.Text;
        EXPECT_EQ(rule.Count, c.Count) << c.Text;
        EXPECT_EQ(rule.Path, c.Path) << c.Text;
    }
}

TEST(FaultPlan, WrongRuleTextsAreRefused) {
    // Covers unknown kinds, values or counts that are not plain numbers, a value for a kind that
    // takes none, a path without its leading slash, and a colon with no count after it.
    for (const char* text :
         {"", "explode", "status=abc", "status=-1", "reset=3", "status:x", "stall@assemblies", "delay=10:"}) {
        EXPECT_THROW(ParseFaultRule(text), FaultRuleError) << text;
    }
}

TEST(FaultPlan, RulesAreUsedUpInOrder) {
    // Neither rule has a path, so any request uses them up: two for status, one for reset, then
    // nothing is left.
    FaultPlan plan({ParseFaultRule("status=500:2"), ParseFaultRule("reset:1")});
    EXPECT_EQ(plan.Take("/a")->Kind, FaultKind::Status);
    EXPECT_EQ(plan.Take("/b")->Kind, FaultKind::Status);
    EXPECT_EQ(plan.Take("/a")->Kind, FaultKind::Reset);
    EXPECT_FALSE(plan.Take("/a").has_value());
}

TEST(FaultPlan, PathRulesCountOnlyTheirPath) {
    FaultPlan plan(
        {ParseFaultRule("refuse:1@/prd/platform/version/getVersion"), ParseFaultRule("cut@/assemblies/")});
    EXPECT_FALSE(plan.Take("/logstores/client/track").has_value());
    // "@/assemblies/" covers paths below that folder, not "/assemblies" itself.
    EXPECT_FALSE(plan.Take("/assemblies").has_value());
    EXPECT_EQ(plan.Take("/assemblies/asm_Game.Core_x.bytes")->Kind, FaultKind::Cut);
    EXPECT_EQ(plan.Take("/prd/platform/version/getVersion")->Kind, FaultKind::Refuse);
    EXPECT_FALSE(plan.Take("/prd/platform/version/getVersion").has_value());
    // The cut rule has no count, so it still applies after its earlier use, while the counted
    // refuse rule is spent.
    EXPECT_EQ(plan.Take("/assemblies/asm_Game.Main_x.bytes")->Kind, FaultKind::Cut);
}

}  // namespace
