// The library's strings are code page 932 bytes (its own texts, the names in
// its files, a host's literals). Win32 is called through the wide functions
// with the text converted from code page 932 explicitly, so a file name or a
// log line means the same on every system code page, not just Japanese ones.
#pragma once
#include <windows.h>

#include <string>

namespace QKL {

inline constexpr UINT LibraryCodePage = 932;

// Text of the library to UTF-16. Invalid bytes become U+FFFD.
std::wstring WideFrom932(const char* text);
// Into a caller's buffer (for per-frame text, which allocates nothing); the
// result is cut to fit and always ends in 0. Returns the characters written.
int WideFrom932(const char* text, wchar_t* out, int capacity);
// Text from the system back into the library's code page. False, with out
// untouched, when some character has no code page 932 form: such a name
// would open another file, so callers refuse it.
bool Cp932FromWide(const wchar_t* text, std::string& out);

// Text of the library as UTF-8 (the log file, the tools' output).
std::string Utf8From932(const char* text);

// UTF-8 to UTF-16, for the host's UTF-8 texts.
int WideFromUtf8(const char* text, wchar_t* out, int capacity);

}  // namespace QKL
