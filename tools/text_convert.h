// Code page 932 <-> UTF-8 for the command-line tools (files written on a
// Japanese Windows hold their texts in code page 932).
#pragma once
#include <string>

namespace QKL {

// Bytes that are not code page 932 come out as \xNN escapes.
std::string TextCP932ToUTF8(const std::string& text);
std::string TextUTF8ToCP932(const std::string& text);

// A text of unknown origin as UTF-8: kept when it already is valid UTF-8 (the
// native build's own literals, Linux paths), else read as code page 932.
// Japanese code page 932 text is practically never valid UTF-8.
std::string TextToUTF8(const std::string& text);

}  // namespace QKL
