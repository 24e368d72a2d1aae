// The byte cursor's big-endian reads and the text cursor's lines, tokens and numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_cursor.h"
#include "core/text_cursor.h"

namespace {

using namespace QKL;

// Walks both cursors over small in-memory inputs and checks the values they give and where they
// stop. The byte cursor moves on with a successful read and remembers when it ran short. The text
// cursor hands out lines as views, while the token and prefix functions work on a plain view and
// shorten it from the front, so the order of the calls decides what the next one sees.
TEST(ByteCursor, BigEndianReadsAndTheirEnd) {
    const uint8 bytes[] = {0x12, 0x34, 0x3f, 0x80, 0x00, 0x00, 0xff, 0xfe, 0x01};
    BYTE_CURSOR c(bytes, sizeof bytes);
    uint16 a = 0;
    float b = 0;
    int16 d = 0;
    ASSERT_TRUE(c.ReadBig(a));
    ASSERT_TRUE(c.ReadBig(b));
    ASSERT_TRUE(c.ReadBig(d));
    EXPECT_EQ(a, 0x1234);
    EXPECT_EQ(b, 1.0f);
    EXPECT_EQ(d, -2);
    // The 7 must survive: a read that does not fit fails, leaves its target alone and marks the
    // cursor short.
    uint32 e = 7;
    EXPECT_FALSE(c.ReadBig(e));  // one byte left
    EXPECT_EQ(e, 7u);
    EXPECT_TRUE(c.IsShort());
}

// A name longer than its array keeps whole Shift-JIS characters only, and
// the cursor lands after the whole field either way.
TEST(ByteCursor, LongNamesAreCutAtWholeCharacters) {
    const std::string kana = "\x82\xa0";  // one double-byte character
    struct CASE {
        std::string Text;
        std::size_t Kept;
    } cases[] = {
        {std::string(254, 'a') + kana + "b", 254},  // the character would straddle byte 255
        {std::string(253, 'a') + kana + "b", 255},  // it ends at byte 255: kept
        {std::string(255, 'a') + kana, 255},
        {std::string(300, 'a'), 255},
        {std::string(255, 'a'), 255},
        // A trail byte that looks like a lead byte (0x82 0x82) is still the second half.
        {std::string(252, 'a') + "\x82\x82" + kana, 254},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.Text.size());
        const int32 length = static_cast<int32>(c.Text.size());
        // The field is a 4-byte length and the text without a terminator; one marker byte follows
        // it.
        std::vector<uint8> bytes(4 + c.Text.size() + 1);
        std::memcpy(bytes.data(), &length, 4);
        std::memcpy(bytes.data() + 4, c.Text.data(), c.Text.size());
        bytes.back() = 0x5a;
        BYTE_CURSOR cursor(bytes.data(), bytes.size());
        char name[256];
        // Filled with non-zero bytes so that a missing terminator makes the length below wrong.
        std::memset(name, 'x', sizeof name);
        ASSERT_TRUE(cursor.Name(name));
        EXPECT_EQ(std::strlen(name), c.Kept);
        EXPECT_EQ(std::string(name), c.Text.substr(0, c.Kept));
        // Reading the marker proves that the cursor skipped the cut-off part too. For the
        // 300-character name it must move 304 bytes, not 259.
        uint8 after = 0;
        ASSERT_TRUE(cursor.Read(after));
        EXPECT_EQ(after, 0x5a);
    }
}

TEST(ByteCursor, EmptySpanReadsNothing) {
    BYTE_CURSOR c(nullptr, 0);
    uint8 out[4] = {1, 2, 3, 4};
    EXPECT_TRUE(c.Bytes(out, 0));  // a zero-length read of no data
    // Unlike the failed ReadBig above, a partial read clears what it could not fill, so the old 1
    // and 4 become 0.
    EXPECT_FALSE(c.BytesPartial(out, 4));
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[3], 0);
}

std::vector<std::string> Lines(const std::string& text) {
    TEXT_CURSOR c(reinterpret_cast<const uint8*>(text.data()), text.size());
    std::vector<std::string> lines;
    std::string_view line;
    while (c.LineNext(line)) lines.emplace_back(line);
    return lines;
}

TEST(TextCursor, EveryLineEndingAndNoLimit) {
    using V = std::vector<std::string>;
    // A CR LF pair is one ending and a lone CR is one as well. The last line needs no ending to be
    // returned.
    EXPECT_EQ(Lines("a\r\nb\nc\rd"), (V{"a", "b", "c", "d"}));
    // A blank line inside the text is kept, but the newline at the very end does not open another
    // line.
    EXPECT_EQ(Lines("a\n\nb\n"), (V{"a", "", "b"}));
    EXPECT_EQ(Lines("a\r\n\r\n"), (V{"a", ""}));
    EXPECT_EQ(Lines("\r\r"), (V{"", ""}));
    EXPECT_EQ(Lines(""), V{});
    const std::string longLine(5000, 'x');
    EXPECT_EQ(Lines(longLine + "\ny"), (V{longLine, "y"}));
}

TEST(TextCursor, LineNumbersCountFromOne) {
    const std::string text = "a\nb\r\nc";
    TEXT_CURSOR c(reinterpret_cast<const uint8*>(text.data()), text.size());
    std::string_view line;
    c.LineNext(line);
    c.LineNext(line);
    // The number is that of the line last returned, so it is 2 after two reads.
    EXPECT_EQ(c.LineNumber(), 2);
    EXPECT_FALSE(c.AtEnd());
    c.LineNext(line);
    EXPECT_TRUE(c.AtEnd());
    EXPECT_FALSE(c.LineNext(line));
}

TEST(TextCursor, TokensAndTrim) {
    std::string_view rest = "  Object \t\"名前\" {  ";
    EXPECT_EQ(TokenNext(rest), "Object");
    // The quotes stay part of the token; spaces and tabs separate tokens. Once the text is used up
    // the result is an empty token.
    EXPECT_EQ(TokenNext(rest), "\"名前\"");
    EXPECT_EQ(TokenNext(rest), "{");
    EXPECT_EQ(TokenNext(rest), "");
    EXPECT_EQ(TextTrim("\t x y \r"), "x y");
    EXPECT_TRUE(TextStartsWith("Format Text", "Format"));
    EXPECT_FALSE(TextStartsWith("For", "Format"));
}

TEST(TextCursor, Numbers) {
    struct CASE {
        const char* Text;
        bool Ok;
        float Value;
    };
    // Blanks round the number are accepted, but anything left after it, as in "1.5x", or a second
    // sign refuses the whole text.
    const CASE floats[] = {{"1.5", true, 1.5f},   {"-2", true, -2.0f},   {"+3.25", true, 3.25f},
                           {"1e2", true, 100.0f}, {" 7 ", true, 7.0f},   {"1.5x", false, 0},
                           {"", false, 0},        {"abc", false, 0},     {"+-1", false, 0},
                           {"1E+02", true, 100.0f}};
    for (const CASE& c : floats) {
        float v = -99;
        EXPECT_EQ(FloatParse(c.Text, v), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(v, c.Value) << c.Text;
        }
    }
    float big = 0;
    // 1e60 is beyond a float's range of about 3.4e38. That counts as a success and gives infinity.
    ASSERT_TRUE(FloatParse("1e60", big));
    EXPECT_TRUE(std::isinf(big));
    int32 i = 0;
    EXPECT_TRUE(IntegerParse("-42", i));
    EXPECT_EQ(i, -42);
    EXPECT_FALSE(IntegerParse("4.2", i));
    // An integer too large for 32 bits is also accepted and stops at the largest value.
    EXPECT_TRUE(IntegerParse("99999999999", i));
    EXPECT_EQ(i, INT32_MAX);

    std::string_view text = "20 V(1 2)";
    int32 corners = 0;
    ASSERT_TRUE(IntegerPrefixParse(text, corners));
    EXPECT_EQ(corners, 20);  // the whole number, not its first digit
    // The prefix parse takes off just the digits; the blank after them stays in the text.
    EXPECT_EQ(text, " V(1 2)");
    std::string_view col = "0.800 1.000)";
    float r = 0, g = 0;
    ASSERT_TRUE(FloatPrefixParse(col, r));
    // The text now starts with the blank before 1.000, so the parse has to skip leading blanks
    // itself.
    ASSERT_TRUE(FloatPrefixParse(col, g));
    EXPECT_EQ(r, 0.8f);
    EXPECT_EQ(g, 1.0f);
    EXPECT_EQ(col, ")");
    EXPECT_FALSE(FloatPrefixParse(col, r));
}

}  // namespace
