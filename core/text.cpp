#include "core/text.h"

namespace QKL {

// Walks whole characters from the start: in code page 932 trail bytes share
// values with lead bytes, so only a walk from the start can tell where the
// last character begins.
template <class Width>
static std::size_t TextWalk(const char* text, std::size_t length, Width width) {
    std::size_t i = 0;
    while (i < length) {
        std::size_t w = width(static_cast<unsigned char>(text[i]));
        if (i + w > length) break;
        i += w;
    }
    return i;
}

std::size_t TextCutCP932(const char* text, std::size_t length) {
    return TextWalk(text, length, [](unsigned char c) -> std::size_t {
        return ((c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc)) ? 2 : 1;
    });
}

std::size_t TextCutUTF8(const char* text, std::size_t length) {
    return TextWalk(text, length, [](unsigned char c) -> std::size_t {
        return c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
    });
}

}  // namespace QKL
