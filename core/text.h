// Byte-string helpers that know the character set string literals are compiled to.
#pragma once
#include <cstddef>

namespace QKL {

// True when literals are code page 932 (the Windows build), false for UTF-8.
#ifdef QKL_EXEC_CP932
inline constexpr bool TextIsCP932 = true;
#else
inline constexpr bool TextIsCP932 = false;
#endif

// Length of the longest prefix of text[0..length) that does not end inside a
// multi-byte character. Used when a line has to be cut to fit a buffer.
std::size_t TextCutCP932(const char* text, std::size_t length);
std::size_t TextCutUTF8(const char* text, std::size_t length);
inline std::size_t TextCut(const char* text, std::size_t length) {
    return TextIsCP932 ? TextCutCP932(text, length) : TextCutUTF8(text, length);
}

}  // namespace QKL
