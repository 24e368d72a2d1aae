/*
 * Splits text held in memory into lines, tokens and numbers without copying it. Lines and tokens
 * come back as views into the caller's bytes, so those bytes must outlive them. The prefix parsers
 * read a number at the front and move the view past it. The whole-token parsers trim a copy of the
 * view, call the prefix parsers and demand that nothing is left.
 */
#include "core/text_cursor.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace QKL {

bool TEXT_CURSOR::LineNext(std::string_view& line) {
    if (Position >= Size) return false;
    const std::size_t start = Position;
    std::size_t end = start;
    while (end < Size && Data[end] != '\n' && Data[end] != '\r') ++end;
    line = std::string_view(Data + start, end - start);
    Position = end;
    // Testing CR before LF takes CRLF as one ending, while LF CR counts as two: "a\n\rb" gives
    // "a", an empty line and "b".
    if (Position < Size && Data[Position] == '\r') ++Position;  // CR, or the CR of CRLF
    if (Position < Size && Data[Position] == '\n') ++Position;  // LF, or the LF of CRLF
    ++Line;
    return true;
}

std::string_view TextTrim(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && TextBlank(text[begin])) ++begin;
    while (end > begin && TextBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string_view TokenNext(std::string_view& rest) {
    std::size_t begin = 0;
    while (begin < rest.size() && TextBlank(rest[begin])) ++begin;
    std::size_t end = begin;
    while (end < rest.size() && !TextBlank(rest[end])) ++end;
    const std::string_view token = rest.substr(begin, end - begin);
    // The blank after the token stays in rest for the next call to skip: "  v 1" returns "v" and
    // leaves " 1".
    rest.remove_prefix(end);
    return token;
}

bool TextStartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

namespace {

// from_chars takes no leading "+"; the text formats write one at times.
const char* SignSkip(const char* begin, const char* end) {
    // A plus before a minus is kept, so "+-5" fails at the plus instead of reading as -5.
    return begin < end && *begin == '+' && begin + 1 < end && *(begin + 1) != '-' ? begin + 1 : begin;
}

}  // namespace

bool FloatPrefixParse(std::string_view& text, float& out) {
    std::size_t begin = 0;
    while (begin < text.size() && TextBlank(text[begin])) ++begin;
    const char* first = SignSkip(text.data() + begin, text.data() + text.size());
    const char* last = text.data() + text.size();
    double value = 0;
    const std::from_chars_result r = std::from_chars(first, last, value);
    // On failure text has not moved, not even past its blanks.
    if (r.ec == std::errc::invalid_argument) return false;
    if (r.ec == std::errc::result_out_of_range) {
        // As strtod: the nearest representable value; the caller's range
        // checks decide what such a number means.
        value = 0;
        for (const char* p = first; p < r.ptr; ++p)
            if (*p == 'e' || *p == 'E') {
                value = p + 1 < r.ptr && p[1] == '-' ? 0.0 : std::numeric_limits<double>::infinity();
                break;
            }
        if (*first == '-') value = -value;
    }
    // "1e39" fits a double but not a float, so it becomes infinity here and never reaches the
    // cast, which is undefined for such a value.
    if (value > std::numeric_limits<float>::max()) out = std::numeric_limits<float>::infinity();
    else if (value < -std::numeric_limits<float>::max()) out = -std::numeric_limits<float>::infinity();
    else out = static_cast<float>(value);
    // Measured from the start of text, so skipped blanks and the plus go too: " +2.5x" leaves "x".
    text.remove_prefix(static_cast<std::size_t>(r.ptr - text.data()));
    return true;
}

bool IntegerPrefixParse(std::string_view& text, int32& out) {
    std::size_t begin = 0;
    while (begin < text.size() && TextBlank(text[begin])) ++begin;
    const char* first = SignSkip(text.data() + begin, text.data() + text.size());
    const char* last = text.data() + text.size();
    long long value = 0;
    const std::from_chars_result r = std::from_chars(first, last, value);
    if (r.ec == std::errc::invalid_argument) return false;
    // Out of range saturates, as strtol does.
    if (r.ec == std::errc::result_out_of_range) value = *first == '-' ? INT64_MIN : INT64_MAX;
    // 3000000000 fits long long and is clamped to 2147483647 here.
    out = value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int32>(value);
    text.remove_prefix(static_cast<std::size_t>(r.ptr - text.data()));
    return true;
}

bool FloatParse(std::string_view token, float& out) {
    token = TextTrim(token);
    // "12abc" is refused because "abc" remains, yet out already holds 12.
    return !token.empty() && FloatPrefixParse(token, out) && token.empty();
}

bool IntegerParse(std::string_view token, int32& out) {
    token = TextTrim(token);
    // "1.5" is refused: the integer ends at the point and ".5" remains.
    return !token.empty() && IntegerPrefixParse(token, out) && token.empty();
}

}  // namespace QKL
