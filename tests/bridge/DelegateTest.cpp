// Handler members: several handlers, run in the order added, on the list as the run began.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bridge/Delegate.h"

namespace {

using game::bridge::Delegate;
using testing::ElementsAre;

TEST(Delegate, RunsEveryHandlerInTheOrderAdded) {
    Delegate<const std::string&> delegate;
    std::vector<std::string> runs;
    delegate.Add([&](const std::string& text) { runs.push_back("a " + text); });
    const auto second = delegate.Add([&](const std::string& text) { runs.push_back("b " + text); });
    delegate.Add([&](const std::string& text) { runs.push_back("c " + text); });
    delegate("1");
    // The token from Add identifies one handler. It is used up by the first Remove, so the second
    // returns false and leaves handlers a and c in their order.
    EXPECT_TRUE(delegate.Remove(second));
    EXPECT_FALSE(delegate.Remove(second));
    delegate("2");
    EXPECT_THAT(runs, ElementsAre("a 1", "b 1", "c 1", "a 2", "c 2"));
}

TEST(Delegate, EmptyDelegateDoesNothing) {
    Delegate<> delegate;
    EXPECT_FALSE(delegate);
    delegate();
    // A null handler is not added: Add returns 0 in place of a token, and the delegate still
    // counts as unset.
    EXPECT_EQ(delegate.Add(nullptr), 0u);
    EXPECT_FALSE(delegate.IsSet());
}

TEST(Delegate, AssignmentReplacesAndClearEmpties) {
    Delegate<> delegate;
    int a = 0, b = 0;
    delegate.Add([&] { ++a; });
    delegate = [&] { ++b; };
    delegate();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    delegate.Clear();
    delegate();
    EXPECT_EQ(b, 1);
}

TEST(Delegate, ChangesDuringARunTakeEffectOnTheNextRun) {
    Delegate<> delegate;
    std::vector<std::string> runs;
    // Declared before the handler so that the handler can capture it by reference. Add fills it in
    // before the first run reads it.
    Delegate<>::Token self = 0;
    self = delegate.Add([&] {
        runs.push_back("once");
        delegate.Remove(self);
        delegate.Add([&] { runs.push_back("added"); });
    });
    delegate.Add([&] { runs.push_back("after"); });
    delegate();
    delegate();
    // The first run gives once and after, although the first handler has by then removed itself
    // and added another. The second run gives after and added.
    EXPECT_THAT(runs, ElementsAre("once", "after", "after", "added"));
}

TEST(Delegate, FailingHandlerStopsTheRun) {
    Delegate<> delegate;
    bool later = false;
    delegate.Add([] { throw std::runtime_error("handler failed"); });
    delegate.Add([&] { later = true; });
    // The exception leaves through the call itself, and the handlers behind the failing one are
    // skipped.
    EXPECT_THROW(delegate(), std::runtime_error);
    EXPECT_FALSE(later);
}

}  // namespace
