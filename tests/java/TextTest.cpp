// UTF-8 and UTF-16, as texts cross into Java and back; malformed input never fails.
#include <gtest/gtest.h>

#include "platform/core/StringBuilder.h"

namespace {

const auto Utf16ToUtf8 = &platform::core::ToUtf8;
const auto Utf8ToUtf16 = &platform::core::ToUtf16;

TEST(JavaText, WellFormedTextsRoundTrip) {
    for (const std::string& text :
         {std::string(""), std::string("abc"), std::string("正在加载游戏资源版本"), std::string("🎮 x"),
          std::string("a\0b", 3), std::string("é\xF4\x8F\xBF\xBF")}) {
        EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
    }
    EXPECT_EQ(Utf8ToUtf16("🎮"), std::u16string(u"\xD83C\xDFAE"));
}

TEST(JavaText, MalformedSequencesBecomeReplacementCharacters) {
    struct Case {
        std::string Utf8;
        std::u16string Utf16;
    };
    const Case cases[] = {
        {"a\xFF"
         "b",
         u"a\xFFFD"
         "b"},
        {"\xC3", u"\xFFFD"},  // cut short at the end
        {"\xE6\xAD"
         "a",
         u"\xFFFD\xFFFD"
         "a"},                                              // cut short before a plain byte: each byte alone
        {"\xC0\xAF", u"\xFFFD\xFFFD"},                      // overlong form of '/'
        {"\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},            // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},  // past U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.Utf8), c.Utf16) << c.Utf8;
    EXPECT_EQ(Utf16ToUtf8(u"a\xD83C"
                          "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(Utf16ToUtf8(u"\xDFAE"), "\xEF\xBF\xBD");
}

}  // namespace
