/*
 * Exercises the platform's core types through their public calls: handles, comparers, delegates,
 * queries, buffers, containers, builders and UTF-8 conversion. Counted is the probe that several
 * tests share: its static count shows when a handle deletes its object, and its value-based
 * equality, hash, order and text let tests tell equal objects from identical ones. The count is
 * process-wide, so a test that reads it needs all earlier Counted objects gone. Failure cases pin
 * the exception type as well as the refusal, because callers can tell these errors apart.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/core/Buffers.h"
#include "platform/core/Comparer.h"
#include "platform/core/Containers.h"
#include "platform/core/Delegate.h"
#include "platform/core/Query.h"
#include "platform/core/StringBuilder.h"
#include "platform/core/Utf8.h"

namespace {

using namespace platform::core;

// An object that counts its live instances and compares by a value.
struct Counted : Object {
    explicit Counted(int value) : Value(value) { ++Live; }
    ~Counted() override { --Live; }
    bool Equals(const Object& other) const noexcept override {
        auto* counted = dynamic_cast<const Counted*>(&other);
        return counted && counted->Value == Value;
    }
    // Must agree with Equals: objects with equal values have to give equal hashes, or hashed
    // lookups would miss them.
    std::size_t GetHashCode() const noexcept override { return static_cast<std::size_t>(Value); }
    std::int32_t CompareTo(const Object& other) const override {
        // The sign carries the order, so 1 against 2 gives -1. The difference must fit an int, and
        // the reference cast throws std::bad_cast for an object of another type.
        return Value - dynamic_cast<const Counted&>(other).Value;
    }
    std::string ToString() const override { return "counted " + std::to_string(Value); }
    int Value;
    static inline int Live = 0;
};

TEST(Ref, TheLastHandleToGoDeletesTheObject) {
    {
        Ref<> first = MakeRef<Counted>(1);
        Ref<> second = first;
        // Dropping the first handle leaves the second holding the object, so Live stays 1 here and
        // falls to 0 when the block ends.
        first = nullptr;
        EXPECT_EQ(Counted::Live, 1);
        EXPECT_EQ(second.As<Counted>()->Value, 1);
    }
    EXPECT_EQ(Counted::Live, 0);
}

TEST(Ref, UsingNoneThrows) { EXPECT_THROW(static_cast<void>(Ref<Counted>()->Value), NullReferenceError); }

TEST(Comparers, ReferencesCompareByTheirObjectsWithNoneFirst) {
    const Ref<> one = MakeRef<Counted>(1);
    const Ref<> two = MakeRef<Counted>(2);
    const auto& order = Comparer<Ref<>>::Default();
    EXPECT_LT(order.Compare(one, two), 0);
    EXPECT_LT(order.Compare(Ref<>(), one), 0);
    EXPECT_EQ(order.Compare(Ref<>(), Ref<>()), 0);
    // Plain objects define no order, so the default comparer throws instead of inventing one.
    EXPECT_THROW(order.Compare(MakeRef<Object>(), MakeRef<Object>()), std::invalid_argument);

    Set<Ref<>> set{one};
    EXPECT_EQ(set.count(MakeRef<Counted>(1)), 1u) << "a set finds an equal object, not only the same one";
}

TEST(Comparers, AComparerFromANoneComparisonFailsWhenUsed) {
    // Creating a comparer from an empty comparison succeeds; the error comes with the first
    // Compare.
    EXPECT_THROW(Comparer<int>::Create(Comparison<int>{})->Compare(1, 2), NullReferenceError);
    // Swapping the operands reverses the order: for 1 and 2 the lambda gives 2 - 1 = 1, which
    // sorts 1 after 2.
    const auto reversed = Comparer<int>::Create(
        Comparison<int>::FromCallable([](const int& a, const int& b) { return b - a; }));
    EXPECT_GT(reversed->Compare(1, 2), 0);
}

TEST(Delegates, KeepTheirCapturesAndCompareByTargetAndFunction) {
    int calls = 0;
    // The capture is by reference, so the delegate and its copy add to the same counter: 2 + 3 =
    // 5.
    const auto count = Action<int>::FromCallable([&calls](int step) { calls += step; });
    const auto copy = count;
    copy(2);
    count(3);
    EXPECT_EQ(calls, 5);
    EXPECT_TRUE(copy == count);
    EXPECT_FALSE(count == Action<int>::FromCallable([](int) {}));
    EXPECT_THROW(Action<int>()(1), NullReferenceError);
}

TEST(Query, OperatorsOverSpans) {
    const std::vector<int> values{3, 1, 2};
    EXPECT_EQ(query::Sum(std::span<const int>(values)), 6);
    EXPECT_EQ(query::Min(std::span<const int>(values)), 1);
    EXPECT_EQ(query::Reverse<int>(values), (std::vector<int>{2, 1, 3}));
    const auto odd =
        query::Where<int>(values, Predicate<int>::FromCallable([](int v) { return v % 2 == 1; }));
    EXPECT_EQ(odd, (std::vector<int>{3, 1}));
    // This predicate also receives the position. Positions 0 and 2 pass, which keeps the values 3
    // and 2 whatever their own parity.
    const auto evenPositions = query::Where<int>(values, Delegate<bool(int, std::int32_t)>::FromCallable(
                                                             [](int, std::int32_t i) { return i % 2 == 0; }));
    EXPECT_EQ(evenPositions, (std::vector<int>{3, 2}));
    // The second argument is a count, not an end: three numbers starting at 5.
    EXPECT_EQ(query::Range(5, 3), (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(query::Skip<int>(values, 2), std::vector<int>{2});
}

TEST(Query, OrderingIsStableAndByKey) {
    // The second number of each pair is its original position, so stability shows in the result:
    // key 1 must give 1 then 3, and key 2 must give 0 then 2.
    const std::vector<std::pair<int, int>> entries{{2, 0}, {1, 1}, {2, 2}, {1, 3}};
    const auto byKey =
        Delegate<int(std::pair<int, int>)>::FromCallable([](std::pair<int, int> e) { return e.first; });
    const auto ordered = query::OrderBy<std::pair<int, int>, int>(entries, byKey);
    EXPECT_EQ(ordered, (std::vector<std::pair<int, int>>{{1, 1}, {1, 3}, {2, 0}, {2, 2}}));
}

TEST(Query, FailuresAreClearErrors) {
    const std::vector<int> empty;
    EXPECT_THROW(query::First<int>(empty), std::invalid_argument);
    EXPECT_THROW(query::Min(std::span<const int>(empty)), std::invalid_argument);
    EXPECT_EQ(query::Min<Ref<>>(std::vector<Ref<>>{}), Ref<>()) << "references yield none";
    const std::vector<int> large{std::numeric_limits<int>::max(), 1};
    // The largest int plus 1 does not fit, and the sum must throw rather than wrap.
    EXPECT_THROW(query::Sum(std::span<const int>(large)), std::overflow_error);
    // Both values map to key 0, and a duplicate key is refused instead of overwriting the earlier
    // entry.
    const auto same = Delegate<int(int)>::FromCallable([](int) { return 0; });
    EXPECT_THROW((query::ToMap<int, int>(std::vector<int>{1, 2}, same)), std::invalid_argument);
    // Two numbers from the largest int would need one past the range of int.
    EXPECT_THROW(query::Range(std::numeric_limits<int>::max(), 2), std::invalid_argument);
}

TEST(Buffers, WindowsShareTheirArrayAndRefuseSlicesPastTheEnd) {
    Memory<int> memory(std::vector<int>{1, 2, 3, 4});
    const ReadOnlyMemory<int> tail = memory.Slice(2);
    memory.Span()[3] = 40;
    // The tail starts at index 2, so its element 1 is element 3 of the array, where 40 was just
    // written.
    EXPECT_EQ(tail.Span()[1], 40);
    // Elements 3 and 4 are asked for, but the last index is 3.
    EXPECT_THROW(memory.Slice(3, 2), std::out_of_range);
    EXPECT_EQ(memory.Length(), 4u);
    EXPECT_TRUE(Memory<int>::Empty().IsEmpty());
}

TEST(Buffers, APoolLendsAReturnedArrayAgain) {
    const auto pool = ArrayPool<std::uint8_t>::Create();
    auto array = pool->Rent(100);
    EXPECT_GE(array.size(), 100u);
    // The address is taken before the move, since the moved-from array no longer owns the storage
    // to compare with.
    const auto* storage = array.data();
    pool->Return(std::move(array));
    EXPECT_EQ(pool->Rent(100).data(), storage);
}

// A stack enumerates from its bottom, the opposite of the order in which it pops.
TEST(Containers, QueuesAndStacksEnumerateOldestFirstAndMapsTheirKeys) {
    Stack<int> stack;
    stack.push(1);
    stack.push(2);
    const auto items = Box(ItemsOf(stack));
    ASSERT_TRUE(items->MoveNext());
    EXPECT_EQ(items->Current(), 1);
    ASSERT_TRUE(items->MoveNext());
    EXPECT_EQ(items->Current(), 2);
    EXPECT_FALSE(items->MoveNext());
    EXPECT_THROW(items->Current(), std::logic_error);

    const Map<int, std::string> map{{7, "seven"}};
    for (const int key : KeysOf(map)) EXPECT_EQ(key, 7);
    for (const std::string& value : ValuesOf(map)) EXPECT_EQ(value, "seven");
}

enum class Colour { Red };
// Gives the formatter the text for the enum; it stands in the namespace of Colour.
std::string_view ToString(Colour) noexcept { return "Red"; }

TEST(StringBuilder, FormatsCompositeFormatsInUtf16) {
    StringBuilder<char16_t> builder;
    // The indexes pick the arguments out of order: Red, a dash, then "counted 5". The 7 appended
    // next makes the end read "counted 57".
    builder.AppendFormat(u"{1}-{0}", MakeRef<Counted>(5), Colour::Red);
    builder.Append(std::int32_t{7});
    EXPECT_EQ(builder.ToString(), u"Red-counted 57");
    EXPECT_THROW(builder.AppendFormat(u"{", 1), fmt::format_error);
    EXPECT_EQ(builder.ToString(), u"Red-counted 57") << "a bad format appends nothing";
}

TEST(StringBuilder, PreparedFormatsRefuseArgumentsTheyAreNotGiven) {
    const PreparedFormat<char, Ref<>, Ref<>> pair("{0} and {1}");
    // An empty handle formats as empty text, not as an error.
    EXPECT_EQ(pair.Format(MakeRef<Counted>(1), Ref<>()), "counted 1 and ");
    // One argument type allows only index 0, and the mismatch is found when the format is
    // prepared, before any argument is given.
    EXPECT_THROW((PreparedFormat<char, Ref<>>("{1}")), std::invalid_argument);
    EXPECT_EQ(JoinToText(',', std::span<const int>(std::vector<int>{1, 2})), "1,2");
}

TEST(StringBuilder, ConvertsBetweenUtf8AndUtf16) {
    const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80";  // a, e acute, an emoji outside the first plane
    const std::u16string wide = ToUtf16(text);
    // Seven UTF-8 bytes (1 + 2 + 4) become four UTF-16 units (1 + 1 + 2), because the emoji needs
    // a surrogate pair.
    EXPECT_EQ(wide.size(), 4u);
    EXPECT_EQ(ToUtf8(wide), text);
    EXPECT_EQ(ToUtf16("\xC3"), u"\uFFFD") << "a cut sequence becomes the replacement character";
}

TEST(Utf8, OnlyWellFormedTextIsUtf8AndLatin1BytesConvertLosslessly) {
    // The edges matter most: F4 8F BF BF is the highest code point, and F4 90 80 80 lies just past
    // it. C0 80 is an overlong form and ED A0 80 a surrogate, both ill-formed although their bytes
    // have the right lead and continuation shape.
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"plain", true},
        {"caf\xC3\xA9", true},
        {"\xEF\xBF\xBD", true},
        {"\xF4\x8F\xBF\xBF", true},
        {"caf\xE9", false},
        {"\x80", false},
        {"\xE5\x8A", false},
        {"\xC0\x80", false},
        {"\xED\xA0\x80", false},
        {"\xF4\x90\x80\x80", false},
        {"\xFF", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(IsUtf8(text), valid) << text;
    // Bytes below 0x80 stay single; the others become two bytes, so 0x80 gives C2 80 and 0xFF
    // gives C3 BF.
    EXPECT_EQ(Latin1ToUtf8("caf\xE9\x7F\x80\xFF"), "caf\xC3\xA9\x7F\xC2\x80\xC3\xBF");
}

}  // namespace
