// Code page 932 <-> UTF-8 through the system's own tables.
#include <windows.h>

#include "tools/text_convert.h"

namespace QKL {

namespace {

std::string Convert(const std::string& text, UINT from, UINT to) {
    if (text.empty()) return text;
    const int wide = MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (wide <= 0) return text;
    std::wstring w(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), &w[0], wide);
    const int bytes = WideCharToMultiByte(to, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) WideCharToMultiByte(to, 0, w.data(), wide, &out[0], bytes, nullptr, nullptr);
    return out;
}

}  // namespace

std::string TextCP932ToUTF8(const std::string& text) { return Convert(text, 932, CP_UTF8); }
std::string TextUTF8ToCP932(const std::string& text) { return Convert(text, CP_UTF8, 932); }
// This build's own texts and the files' are both code page 932.
std::string TextToUTF8(const std::string& text) { return TextCP932ToUTF8(text); }

}  // namespace QKL
