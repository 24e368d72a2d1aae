// The library's texts in the languages it speaks. Every text the library
// shows or logs is written in the code in Japanese, as users of the library
// have always read it, and passed through TextLocal; with English chosen,
// TextLocal gives the English twin from the one table in texts.cpp.
#pragma once
#include <cstddef>

namespace QKL {

enum class LANGUAGE : unsigned char { Japanese = 0, English = 1 };

// The language in force. Japanese unless the host chose otherwise
// (QK.Language refers to it) or QK_LANG=en was in the environment at start.
extern LANGUAGE TextLanguage;

// QK_LANG from the environment: "en" English, "ja" Japanese; anything else
// (or nothing) leaves the language as it is.
void TextLanguageFromEnvironment();

// The text to show for a Japanese text of the code: the text itself in
// Japanese, its English twin in English (the text itself when the table has
// none, as for a host's own texts). A format keeps its placeholders.
const char* TextLocal(const char* japanese)
#if defined(__GNUC__)
    __attribute__((format_arg(1)))
#endif
    ;

struct TEXT_TWIN {
    const char* Japanese;
    const char* English;
};
// The whole table, for the test that holds it to the code.
const TEXT_TWIN* TextTwins(std::size_t* count);

}  // namespace QKL
