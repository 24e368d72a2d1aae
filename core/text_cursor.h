// A cursor over the lines of a text file held as a byte span, for the text
// formats (Metasequoia, DXF, rok). Lines end in LF, CR, CRLF or the end of
// the span and have no length limit; the cursor never reads past the span.
// Token and number helpers split and read a line without copying it.
#pragma once
#include <cstddef>
#include <string_view>

#include "core/qk_types.h"

namespace QKL {

class TEXT_CURSOR {
public:
    TEXT_CURSOR(const uint8* data, std::size_t size) : Data(reinterpret_cast<const char*>(data)), Size(size) {}

    // The next line without its ending; false once every line has been read.
    // A span that ends in a line ending has no empty last line after it.
    bool LineNext(std::string_view& line);
    bool AtEnd() const { return Position >= Size; }
    // Moves past bytes that are not text (binary data inside a text
    // format), at most to the end of the span.
    void BytesSkip(std::size_t bytes) { Position += bytes < Size - Position ? bytes : Size - Position; }
    // The number of the line LineNext returned last, from 1.
    int32 LineNumber() const { return Line; }
    std::size_t Offset() const { return Position; }

private:
    const char* Data;
    std::size_t Size;
    std::size_t Position = 0;
    int32 Line = 0;
};

// Spaces, tabs and other control bytes below 0x20 are blanks; bytes of 0x80
// and up (CP932 text) are never blanks.
inline bool TextBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// The text without its leading and trailing blanks.
std::string_view TextTrim(std::string_view text);
// The next run of non-blank bytes; rest moves past it. Empty when none is left.
std::string_view TokenNext(std::string_view& rest);
bool TextStartsWith(std::string_view text, std::string_view prefix);

// Whole-token numbers: the token must be a number and nothing else (a
// leading "+" is allowed). Decimal point only, whatever the C locale says.
bool FloatParse(std::string_view token, float& out);
bool IntegerParse(std::string_view token, int32& out);
// The longest number at the start of text (after blanks), as strtod and
// atoi would read it: rest moves past it. False when text starts with none.
bool FloatPrefixParse(std::string_view& text, float& out);
bool IntegerPrefixParse(std::string_view& text, int32& out);

}  // namespace QKL
