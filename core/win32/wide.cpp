/*
 * Converts text between code page 932, UTF-8 and UTF-16 through the Win32 conversion calls. The
 * versions that fill a caller's buffer share one helper and cut what does not fit; the string
 * versions ask for the size first, convert, then drop the terminator the call counted. UTF-8
 * output goes by way of UTF-16. Null or empty input gives an empty result everywhere.
 */
#include "core/win32/wide.h"

namespace QKL {

static int WideFrom(UINT codePage, const char* text, wchar_t* out, int capacity) {
    if (capacity <= 0) return 0;
    out[0] = L'\0';
    if (!text || !text[0]) return 0;
    int written = MultiByteToWideChar(codePage, 0, text, -1, out, capacity);
    // The error code tells text that is too long from other failures, so it has to be read before
    // another Win32 call can replace it.
    if (written == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        // Too long for the buffer: take what fits, never half a pair.
        const int needed = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
        std::wstring whole(static_cast<std::size_t>(needed > 0 ? needed : 1), L'\0');
        MultiByteToWideChar(codePage, 0, text, -1, &whole[0], needed);
        written = capacity - 1;
        // With capacity 4, three characters are kept; if the third is a high surrogate, its
        // partner would be cut off, so only two stay. The test on written keeps capacity 1 from
        // indexing before the start.
        if (written > 0 && whole[static_cast<std::size_t>(written) - 1] >= 0xD800 &&
            whole[static_cast<std::size_t>(written) - 1] <= 0xDBFF)
            --written;
        whole.copy(out, static_cast<std::size_t>(written));
        out[written] = L'\0';
        return written;
    }
    return written > 0 ? written - 1 : 0;
}

std::wstring WideFrom932(const char* text) {
    if (!text || !text[0]) return std::wstring();
    const int needed = MultiByteToWideChar(LibraryCodePage, 0, text, -1, nullptr, 0);
    if (needed <= 1) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    MultiByteToWideChar(LibraryCodePage, 0, text, -1, &wide[0], needed);
    wide.resize(static_cast<std::size_t>(needed) - 1);
    return wide;
}

int WideFrom932(const char* text, wchar_t* out, int capacity) { return WideFrom(LibraryCodePage, text, out, capacity); }

std::string Utf8From932(const char* text) {
    const std::wstring wide = WideFrom932(text);
    if (wide.empty()) return std::string();
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) return std::string();
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &utf8[0], bytes, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(bytes) - 1);
    return utf8;
}

int WideFromUtf8(const char* text, wchar_t* out, int capacity) { return WideFrom(CP_UTF8, text, out, capacity); }

bool Cp932FromWide(const wchar_t* text, std::string& out) {
    if (!text || !text[0]) {
        out.clear();
        return true;
    }
    BOOL defaulted = FALSE;
    // Without the no-best-fit flag a character could turn into a lookalike without defaulted being
    // set, and the name would change unnoticed.
    const int needed = WideCharToMultiByte(LibraryCodePage, WC_NO_BEST_FIT_CHARS, text, -1, nullptr, 0, nullptr, &defaulted);
    if (needed <= 0 || defaulted) return false;
    std::string bytes(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(LibraryCodePage, WC_NO_BEST_FIT_CHARS, text, -1, &bytes[0], needed, nullptr, &defaulted);
    if (defaulted) return false;
    bytes.resize(static_cast<std::size_t>(needed) - 1);
    // Swapped in only after both passes succeeded, which leaves out untouched on failure.
    out.swap(bytes);
    return true;
}

}  // namespace QKL
