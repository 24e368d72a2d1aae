/*
 * Converts between code page 932 and UTF-8 with iconv and checks bytes to tell which of the two an
 * unknown text is. Both directions share Convert, which reports no errors: without a converter the
 * text comes back unchanged, and bad bytes become escapes.
 */
#include "tools/text_convert.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>

namespace QKL {

static std::string Convert(const std::string& text, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return text;
    std::string out;
    char buffer[256];
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    // iconv moves in and inLeft forward itself, so when the buffer fills up (E2BIG) the next turn
    // carries on with an empty one.
    while (inLeft > 0) {
        char* outPointer = buffer;
        std::size_t outLeft = sizeof buffer;
        std::size_t r = iconv(cd, &in, &inLeft, &outPointer, &outLeft);
        out.append(buffer, outPointer);
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // An invalid or cut-off sequence: keep the byte visible and go on.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(*in));
            out += escape;
            // Stepping over the one bad byte guarantees progress; the call below then puts the
            // converter back in its initial state.
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

static bool TextIsUTF8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // C0 and C1 could only start overlong forms, and F5 upwards lies beyond U+10FFFF. C3 A9
        // passes with width 2, while code page 932's 82 A0 fails at once because 82 cannot lead.
        const std::size_t width = c < 0x80 ? 1 : (c >= 0xc2 && c <= 0xdf) ? 2 : (c >= 0xe0 && c <= 0xef) ? 3
                                  : (c >= 0xf0 && c <= 0xf4)           ? 4
                                                                       : 0;
        if (width == 0 || i + width > text.size()) return false;
        for (std::size_t k = 1; k < width; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return false;
        i += width;
    }
    return true;
}

std::string TextToUTF8(const std::string& text) { return TextIsUTF8(text) ? text : TextCP932ToUTF8(text); }

std::string TextCP932ToUTF8(const std::string& text) { return Convert(text, "UTF-8", "CP932"); }
std::string TextUTF8ToCP932(const std::string& text) { return Convert(text, "CP932", "UTF-8"); }

}  // namespace QKL
