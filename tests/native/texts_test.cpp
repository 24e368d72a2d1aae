// The language table against the code: every Japanese text the library
// shows or logs has an English twin with the same placeholders, and choosing
// a language changes what TextLocal gives and nothing else.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/lib_core.h"
#include "core/texts.h"
#include "import/x_read.h"
#include "tests/native/lib_fixture.h"

namespace {

using namespace QKL;

// The conversions of a printf format, each as its length modifier and kind
// ("d", "ld", "lld", "s", "4.3f" gives "f"...); "%%" is no placeholder.
std::vector<std::string> Placeholders(const std::string& format) {
    std::vector<std::string> found;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        std::size_t j = i + 1;
        if (j < format.size() && format[j] == '%') {
            i = j;
            continue;
        }
        while (j < format.size() && std::strchr("-+ #0123456789.*", format[j])) ++j;
        std::string kind;
        while (j < format.size() && std::strchr("hlLqjzt", format[j])) kind += format[j++];
        if (j < format.size()) kind += format[j];
        found.push_back(kind);
        i = j;
    }
    return found;
}

// Names the library keeps as data in every language: default record names,
// the demo's own file and folder names, the font face the texts are drawn in.
const std::set<std::string> DataNames = {
    "新規.QKP", "新規.QKB", "新規.QKV", "モーション名", "グループ %d", "ボーン_%02d", "親ボーン",
    "ＭＳ 明朝", "草原.QKP", "Sojourn/map4_1_草原",
};

bool HasNonAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80) return true;
    return false;
}

// Every string literal holding non-ASCII bytes outside comments, with where it stands.
std::map<std::string, std::string> JapaneseLiterals(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string s = whole.str();
    std::map<std::string, std::string> literals;
    int line = 1;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\n') ++line;
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            while (i < s.size() && s[i] != '\n') ++i;
            ++line;
            continue;
        }
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            for (i += 2; i + 1 < s.size() && !(s[i] == '*' && s[i + 1] == '/'); ++i)
                if (s[i] == '\n') ++line;
            ++i;
            continue;
        }
        if (c == '\'') {  // a character literal, '"' among them
            for (++i; i < s.size() && s[i] != '\''; ++i)
                if (s[i] == '\\') ++i;
            continue;
        }
        if (c != '"') continue;
        std::string text;
        for (++i; i < s.size() && s[i] != '"'; ++i) {
            if (s[i] == '\\' && i + 1 < s.size()) {
                const char e = s[++i];
                text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            } else {
                text += s[i];
            }
        }
        if (HasNonAscii(text)) literals.emplace(text, file.filename().string() + ":" + std::to_string(line));
    }
    return literals;
}

std::map<std::string, std::string> TableTexts() {
    std::size_t count = 0;
    const TEXT_TWIN* twins = TextTwins(&count);
    std::map<std::string, std::string> table;
    for (std::size_t i = 0; i < count; ++i) table.emplace(twins[i].Japanese, twins[i].English);
    return table;
}

class LanguageChoice : public ::testing::Test {
protected:
    void TearDown() override { TextLanguage = LANGUAGE::Japanese; }
};

TEST(TextTable, EveryTwinHasTheSamePlaceholdersAndEveryTextIsThereOnce) {
    std::size_t count = 0;
    const TEXT_TWIN* twins = TextTwins(&count);
    ASSERT_GT(count, 100u);
    std::set<std::string> seen;
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(twins[i].Japanese);
        EXPECT_TRUE(seen.insert(twins[i].Japanese).second) << "twice in the table";
        EXPECT_EQ(Placeholders(twins[i].Japanese), Placeholders(twins[i].English));
        EXPECT_FALSE(HasNonAscii(twins[i].English)) << twins[i].English;
        EXPECT_NE(std::string(twins[i].Japanese), std::string(twins[i].English));
    }
}

TEST(TextTable, PlaceholdersAreReadByKindAndOrder) {
    EXPECT_EQ(Placeholders("%s %d は上限 %d"), (std::vector<std::string>{"s", "d", "d"}));
    EXPECT_EQ(Placeholders("%4.3f %lld 100%% %02d %-8s"), (std::vector<std::string>{"f", "lld", "d", "s"}));
    EXPECT_NE(Placeholders("%d %s"), Placeholders("%s %d"));
}

// Every Japanese text in the library's code and the demo is in the table, so
// nothing a user sees stays Japanese when English is asked for.
TEST(TextTable, EveryJapaneseTextOfTheCodeHasATwin) {
    const std::map<std::string, std::string> table = TableTexts();
    const std::filesystem::path root = QKL_SOURCE_DIR;
    std::vector<std::string> missing;
    std::set<std::string> used;
    std::size_t texts = 0;
    for (const char* folder : {"core", "display", "model", "anim", "anim2d", "render", "sound", "import", "host"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            if (entry.path().filename() == "texts.cpp") continue;
            for (const auto& [text, where] : JapaneseLiterals(entry.path())) {
                if (DataNames.count(text)) continue;
                ++texts;
                used.insert(text);
                if (!table.count(text)) missing.push_back(where + "  \"" + text + "\"");
            }
        }
    }
    EXPECT_GT(texts, 100u);
    for (const std::string& m : missing) ADD_FAILURE() << "no English twin: " << m;
    // And no twin outlives its text: a text reworded in the code leaves none behind.
    for (const auto& twin : table)
        if (!used.count(twin.first)) ADD_FAILURE() << "a twin no code uses: \"" << twin.first << "\"";
}

TEST(TextTable, TheScanFindsTextsAndSkipsComments) {
    const std::string path = std::string(std::getenv("TEST_TMPDIR") ? std::getenv("TEST_TMPDIR") : "/tmp/") + "scan.cpp";
    std::ofstream(path, std::ios::binary) << "// \"注釈\"\nf(\"本文 %d\\n\", '\"'); /* \"注\" */ g(\"ascii\");\n";
    const auto found = JapaneseLiterals(path);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.begin()->first, "本文 %d\n");
}

TEST_F(LanguageChoice, EnglishGivesTheTwinJapaneseTheTextItself) {
    const char* japanese = "%s を開くことができませんでした。";
    EXPECT_EQ(TextLocal(japanese), japanese);  // the very same text, not a copy
    TextLanguage = LANGUAGE::English;
    EXPECT_STREQ(TextLocal(japanese), "Could not open %s.");
    const char* hostText = "ゲームオーバー";
    EXPECT_EQ(TextLocal(hostText), hostText);  // a host's own text has no twin and stays
    EXPECT_EQ(TextLocal(nullptr), nullptr);
}

TEST_F(LanguageChoice, TheEnvironmentAndTheLibrarySettingChooseIt) {
    ::setenv("QK_LANG", "en", 1);
    TextLanguageFromEnvironment();
    EXPECT_EQ(TextLanguage, LANGUAGE::English);
    ::setenv("QK_LANG", "fr", 1);  // unknown: left as it was
    TextLanguageFromEnvironment();
    EXPECT_EQ(TextLanguage, LANGUAGE::English);
    ::setenv("QK_LANG", "ja", 1);
    TextLanguageFromEnvironment();
    EXPECT_EQ(TextLanguage, LANGUAGE::Japanese);
    ::unsetenv("QK_LANG");

    LIB_CORE lib;
    lib.Language = LANGUAGE::English;
    EXPECT_EQ(TextLanguage, LANGUAGE::English);
    EXPECT_STREQ(TextLocal("ファイル名が指定されていません。"), "No file name was given.");
}

}  // namespace

namespace {

class EnglishLog : public LIB_FIXTURE {
protected:
    void TearDown() override { QKL::TextLanguage = QKL::LANGUAGE::Japanese; }
};

// What a user reads: a refused file and a refused slot, logged and shown in
// English, the same operations logging the Japanese texts by default.
TEST_F(EnglishLog, FailuresAreLoggedAndShownInTheChosenLanguage) {
    const std::string missing = std::string(std::getenv("TEST_TMPDIR") ? std::getenv("TEST_TMPDIR") : "/tmp/") + "none.mqo";
    for (QKL::LANGUAGE language : {QKL::LANGUAGE::Japanese, QKL::LANGUAGE::English}) {
        PlatformRecord::Reset();
        lib->Language = language;
        EXPECT_EQ(lib->Model3_Load(0, missing.c_str()), nullptr);
        EXPECT_EQ(lib->Model3_Load(0, ""), nullptr);
        const auto& state = PlatformRecord::State();
        ASSERT_FALSE(state.Log.empty());
        ASSERT_FALSE(state.Messages.empty());
        if (language == QKL::LANGUAGE::Japanese) {
            EXPECT_EQ(state.Log.back(), missing + " を開くことができませんでした。");
            EXPECT_EQ(state.Messages.back(), "ファイル名が指定されていません。");
        } else {
            EXPECT_EQ(state.Log.back(), "Could not open " + missing + ".");
            EXPECT_EQ(state.Messages.back(), "No file name was given.");
        }
    }
}

}  // namespace
