/*
 * Checks how text is cut at a byte limit: how much of a prefix can be kept without splitting a
 * UTF-8 character, and what marker tells the reader about the cut.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/core/TextCut.h"

namespace {

using platform::core::CompleteUtf8Length;
using platform::core::CutMarker;

TEST(TextCut, ACutNeverEndsInsideAUtf8Character) {
    struct Case {
        const char* Name;
        std::string Text;
        std::size_t Length;
    };
    for (const Case& c : {
             // Length is the number of bytes to keep. "a" plus two bytes of a three-byte character
             // keeps 1, while the whole character keeps 4. A trailing E9 reads as an unfinished
             // lead byte, so "caf\xE9" keeps 3, but with an "s" after it all 5 stay.
             Case{"Empty", "", 0},
             Case{"Ascii", "abc", 3},
             Case{"WholeTwoByte", "a\xC3\xA9", 3},
             Case{"HalfOfTwoBytes", "a\xC3", 1},
             Case{"WholeThreeByte", "a\xE4\xB8\xAD", 4},
             Case{"TwoOfThreeBytes", "a\xE4\xB8", 1},
             Case{"OneOfThreeBytes", "a\xE4", 1},
             Case{"ThreeOfFourBytes", "a\xF0\x9F\x98", 1},
             Case{"WholeFourByte", "a\xF0\x9F\x98\x80", 5},
             // Not UTF-8: a stray continuation run or a Latin-1 byte loses nothing.
             Case{"StrayContinuations", "a\x80\x80\x80\x80", 5},
             Case{"Latin1", "caf\xE9", 3},
             Case{"Latin1BeforeAscii", "caf\xE9s", 5},
         }) {
        EXPECT_EQ(CompleteUtf8Length(c.Text), c.Length) << c.Name;
    }
}

TEST(TextCut, TheMarkerSaysWhereAndOfHowMuch) {
    EXPECT_EQ(CutMarker(65536, 5242880), "... [cut at 65536 of 5242880 bytes]");
    EXPECT_EQ(CutMarker(65535, std::nullopt), "... [cut at 65535 of an unknown number of bytes]");
}

}  // namespace
