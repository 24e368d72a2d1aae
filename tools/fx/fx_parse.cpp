// Reading effect source: a small lexer and a recursive-descent reader of the
// declarations the library's effect files use. Anything outside that subset
// is an error with its line, so a typing slip fails the build where it is.
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/fx/fx_effect.h"

namespace QKL {

// Compares names exactly, case included, unlike the state names that go through FX_SameName. The
// reader uses it both to refuse a second declaration and to resolve references. At that moment it
// sees only the parameters read so far, so a parameter has to be declared above the state that
// refers to it.
int32 FX_EFFECT::ParameterFind(std::string_view name) const {
    for (std::size_t i = 0; i < Parameters.size(); ++i)
        if (Parameters[i].Name == name) return static_cast<int32>(i);
    return -1;
}

std::string FX_ERROR::Message() const { return File + "(" + std::to_string(Line) + "): error: " + Text; }

namespace {

// One lexed token. End keeps an empty Text, String holds the characters without their quotes, and
// the other kinds hold the source text as written. Line is where the token starts, which is what
// error messages report.
struct TOKEN {
    enum KIND { End, Name, Number, String, Punct };
    KIND Kind = End;
    std::string Text;
    int32 Line = 1;
};

// The cast matters: isalnum is undefined for negative values, which a plain char can hold for
// bytes above 127.
bool NameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Reads one effect with a single token of lookahead. Tok is the current token, and Position and
// Line already stand just behind it. The reading methods start with Tok on the first token of
// their construct and leave it on the first token after. False means failure and is passed
// straight up, so reading stops there. Source and File are not copied, so both must outlive the
// reader.
class READER {
public:
    READER(std::string_view source, const std::string& file, FX_ERROR* error)
        : Source(source), File(file), Error(error) {}

    // The first Advance loads Tok, which the loop and everything below it rely on. Whatever is not
    // the exact word "technique" is taken for a parameter. Both branches consume tokens or fail,
    // so the loop ends.
    bool Effect(FX_EFFECT* effect) {
        Out = effect;
        if (!Advance()) return false;
        while (Tok.Kind != TOKEN::End) {
            if (Tok.Kind == TOKEN::Name && Tok.Text == "technique") {
                if (!Technique()) return false;
            } else if (!Parameter()) {
                return false;
            }
        }
        return true;
    }

private:
    std::string_view Source;
    const std::string& File;
    FX_ERROR* Error;
    FX_EFFECT* Out = nullptr;
    std::size_t Position = 0;
    int32 Line = 1;
    TOKEN Tok;

    // Returns false in every case, so a caller can report and leave in one statement. A null Error
    // drops the message but still fails. The overload without a line uses the current token's;
    // pass a saved line when Tok has already moved on.
    bool Fail(int32 line, const std::string& text) {
        if (Error) *Error = FX_ERROR{File, line, text};
        return false;
    }
    bool Fail(const std::string& text) { return Fail(Tok.Line, text); }

    // Skips blanks and both comment styles while keeping Line right. A line comment stops before
    // its newline so that the newline branch counts it. False means only an unclosed block
    // comment; reaching the end of the source is success.
    bool SkipSpace() {
        while (Position < Source.size()) {
            const char c = Source[Position];
            if (c == '\n') {
                ++Line;
                ++Position;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++Position;
            } else if (Source.compare(Position, 2, "//") == 0) {
                while (Position < Source.size() && Source[Position] != '\n') ++Position;
            } else if (Source.compare(Position, 2, "/*") == 0) {
                const int32 start = Line;
                Position += 2;
                while (Position < Source.size() && Source.compare(Position, 2, "*/") != 0) {
                    if (Source[Position] == '\n') ++Line;
                    ++Position;
                }
                // Reports the line where the comment opened, since Line has by now run to the end
                // of the source.
                if (Position >= Source.size()) return Fail(start, "comment is not closed");
                Position += 2;
            } else {
                break;
            }
        }
        return true;
    }

    // Replaces Tok with the next token. At the end of the source Tok stays End and the call
    // succeeds, so callers find a truncated file when an expected token is absent. A minus sign is
    // punctuation here; Number applies it.
    bool Advance() {
        if (!SkipSpace()) return false;
        Tok = TOKEN{};
        Tok.Line = Line;
        if (Position >= Source.size()) return true;
        const char c = Source[Position];
        const std::size_t start = Position;
        if (c == '#') return Fail("preprocessor lines are not supported");
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            while (Position < Source.size() && NameChar(Source[Position])) ++Position;
            Tok.Kind = TOKEN::Name;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && Position + 1 < Source.size() && std::isdigit(static_cast<unsigned char>(Source[Position + 1])))) {
            // Takes letters too, so "0xff" and "1.5f" stay whole, and a sign only right after an
            // e: "1e-3" is one token, while "4-2" gives three. The text is not checked here;
            // Number and TakeCount reject what does not convert.
            while (Position < Source.size() &&
                   (NameChar(Source[Position]) || Source[Position] == '.' ||
                    ((Source[Position] == '-' || Source[Position] == '+') &&
                     (Source[Position - 1] == 'e' || Source[Position - 1] == 'E'))))
                ++Position;
            Tok.Kind = TOKEN::Number;
        } else if (c == '"') {
            ++Position;
            while (Position < Source.size() && Source[Position] != '"' && Source[Position] != '\n') ++Position;
            // Strings have no escapes and must close on the line they open on, so a forgotten
            // quote is reported there and does not swallow the following lines.
            if (Position >= Source.size() || Source[Position] != '"') return Fail("string is not closed");
            Tok.Kind = TOKEN::String;
            Tok.Text = std::string(Source.substr(start + 1, Position - start - 1));
            ++Position;
            return true;
        } else if (std::strchr("{}[]()<>=;:,-", c)) {
            ++Position;
            Tok.Kind = TOKEN::Punct;
        } else {
            return Fail(std::string("unexpected character '") + c + "'");
        }
        Tok.Text = std::string(Source.substr(start, Position - start));
        return true;
    }

    bool Is(const char* punct) const { return Tok.Kind == TOKEN::Punct && Tok.Text == punct; }
    bool IsName(const char* name) const { return Tok.Kind == TOKEN::Name && Tok.Text == name; }

    // Checks the current token and then moves past it. Do not use it for the '{' of an asm block:
    // the step forward would lex the assembly as effect source.
    bool Expect(const char* punct) {
        if (!Is(punct)) return Fail(std::string("expected '") + punct + "' before '" + Tok.Text + "'");
        return Advance();
    }

    bool TakeName(std::string* out, const char* what) {
        if (Tok.Kind != TOKEN::Name) return Fail(std::string("expected ") + what + " before '" + Tok.Text + "'");
        *out = Tok.Text;
        return Advance();
    }

    // Reads an array size or a state index. Base 0 lets strtol take hex as well, so "0x10" is 16
    // and a leading zero means octal. "1.5" stops at the dot, leaves *end non-zero and fails. The
    // cap of 65535 also keeps the byte count of the largest array, 4 * 4 * 4 * 65535, well inside
    // 32 bits.
    bool TakeCount(uint32* out) {
        char* end = nullptr;
        const long n = Tok.Kind == TOKEN::Number ? std::strtol(Tok.Text.c_str(), &end, 0) : -1;
        if (Tok.Kind != TOKEN::Number || *end || n < 0 || n > 65535) return Fail("expected a whole number");
        *out = static_cast<uint32>(n);
        return Advance();
    }

    // The text of an asm block, the lexer standing just after its '{'.
    bool AssemblyBlock(std::string* text, int32* line) {
        *line = Line;
        const std::size_t start = Position;
        // Scans raw characters, because assembly has its own syntax that the lexer would refuse.
        // The first '}' closes the block even if it stands in an assembly comment. Newlines are
        // counted here since SkipSpace never sees this text; otherwise later error lines would be
        // too low.
        while (Position < Source.size() && Source[Position] != '}') {
            if (Source[Position] == '{') return Fail(Line, "'{' inside an asm block");
            if (Source[Position] == '\n') ++Line;
            ++Position;
        }
        if (Position >= Source.size()) return Fail(*line, "asm block is not closed");
        *text = std::string(Source.substr(start, Position - start));
        ++Position;
        return Advance();
    }

    // --- types and numbers -----------------------------------------------------

    bool Type(FX_TYPEDEF* type, bool rowMajor) {
        // This refers to the live token and is not a copy, so the checks and messages that use it
        // have to come before the Advance that replaces Tok.
        const std::string& t = Tok.Text;
        static const struct {
            const char* Name;
            FX_TYPE Type;
        } objects[] = {{"string", FxString},         {"texture", FxTexture},       {"texture1D", FxTexture1D},
                       {"texture2D", FxTexture2D},   {"texture3D", FxTexture3D},   {"textureCUBE", FxTextureCube},
                       {"sampler", FxSampler},       {"sampler1D", FxSampler1D},   {"sampler2D", FxSampler2D},
                       {"sampler3D", FxSampler3D},   {"samplerCUBE", FxSamplerCube}, {"VertexShader", FxVertexShader},
                       {"vertexshader", FxVertexShader}, {"PixelShader", FxPixelShader}, {"pixelshader", FxPixelShader}};
        if (Tok.Kind != TOKEN::Name) return Fail("expected a type before '" + t + "'");
        // Object types match whole names, case included, and get zero rows and columns. They are
        // tried first and return at once, which leaves only numeric types below.
        for (const auto& o : objects) {
            if (t == o.Name) {
                *type = FX_TYPEDEF{static_cast<uint32>(o.Type), FxObject, 0, 0, 0};
                return Advance();
            }
        }
        uint32 base = FxVoid;
        std::size_t length = 0;
        for (const auto& [name, value] : {std::pair<const char*, uint32>{"float", FxFloat}, {"half", FxFloat},
                                          {"int", FxInt}, {"bool", FxBool}}) {
            // Matches a prefix and leaves the size behind it: "float4x3" gives FxFloat with size
            // "4x3", later 4 rows and 3 columns. "half" is stored as float. A tail that is no
            // size, as in "floaty", is refused further down.
            if (t.compare(0, std::strlen(name), name) == 0) {
                base = value;
                length = std::strlen(name);
                break;
            }
        }
        uint32 rows = 1, columns = 1;
        FX_CLASS cls = FxScalar;
        const std::string size = base == FxVoid ? std::string() : t.substr(length);
        if (t == "matrix") {
            base = FxFloat, rows = columns = 4, cls = rowMajor ? FxMatrixRows : FxMatrixColumns;
        } else if (t == "vector") {
            base = FxFloat, columns = 4, cls = FxVector;
        } else if (base == FxVoid) {
            return Fail("unknown type '" + t + "'");
        } else if (size.size() == 1 && size[0] >= '1' && size[0] <= '4') {
            // "float1" lands here and becomes a vector of one column, whereas plain "float" stays
            // a scalar.
            columns = static_cast<uint32>(size[0] - '0');
            cls = FxVector;
        } else if (size.size() == 3 && size[0] >= '1' && size[0] <= '4' && size[1] == 'x' && size[2] >= '1' && size[2] <= '4') {
            rows = static_cast<uint32>(size[0] - '0');
            columns = static_cast<uint32>(size[2] - '0');
            cls = rowMajor ? FxMatrixRows : FxMatrixColumns;
        } else if (!size.empty()) {
            return Fail("unknown type '" + t + "'");
        }
        *type = FX_TYPEDEF{base, static_cast<uint32>(cls), rows, columns, 0};
        return Advance();
    }

    // One number as the bits of the given numeric type.
    bool Number(uint32 type, uint32* out) {
        bool negative = false;
        if (Is("-")) {
            negative = true;
            if (!Advance()) return false;
        }
        double value = 0;
        if (Tok.Kind == TOKEN::Name && (FX_SameName(Tok.Text, "true") || FX_SameName(Tok.Text, "false"))) {
            value = FX_SameName(Tok.Text, "true") ? 1 : 0;
        } else if (Tok.Kind == TOKEN::Number) {
            std::string text = Tok.Text;
            // Drops the float suffix, so "0.5f" converts as "0.5". Hex is left alone because there
            // a final f is a digit: "0xff" must not turn into "0xf".
            if (!text.empty() && (text.back() == 'f' || text.back() == 'F' || text.back() == 'h') &&
                text.compare(0, 2, "0x") != 0)
                text.pop_back();
            char* end = nullptr;
            value = text.compare(0, 2, "0x") == 0 ? static_cast<double>(std::strtoul(text.c_str(), &end, 16))
                                                  : std::strtod(text.c_str(), &end);
            if (*end) return Fail("'" + Tok.Text + "' is not a number");
        } else {
            return Fail("expected a number before '" + Tok.Text + "'");
        }
        if (negative) value = -value;
        if (type == FxFloat) {
            // Written as a negated comparison so that an infinity from strtod, as "1e999" gives,
            // is refused along with finite values above FLT_MAX.
            if (!(std::fabs(value) <= FLT_MAX)) return Fail("'" + Tok.Text + "' does not fit a float");
            const float f = static_cast<float>(value);
            std::memcpy(out, &f, 4);
        } else if (type == FxBool) {
            *out = value != 0;
        } else {
            // Whole numbers up to 0xffffffff, so colours can be written in hex.
            if (!(value >= -2147483648.0 && value <= 4294967295.0)) return Fail("'" + Tok.Text + "' does not fit an int");
            *out = static_cast<uint32>(static_cast<int64>(value));
        }
        return Advance();
    }

    // A number, a { list } or a constructor like float4(...), flattened.
    bool Numbers(uint32 type, std::vector<uint32>* words) {
        const bool constructor = Tok.Kind == TOKEN::Name && !FX_SameName(Tok.Text, "true") && !FX_SameName(Tok.Text, "false");
        if (constructor) {
            // The constructor's type must be a known one but is otherwise ignored: the items are
            // stored in the type of the value being set, and their number is not held against the
            // constructor's size.
            FX_TYPEDEF ignored;
            if (!Type(&ignored, true) || !Expect("(")) return false;
        } else if (!Is("{")) {
            uint32 w = 0;
            if (!Number(type, &w)) return false;
            words->push_back(w);
            return true;
        } else if (!Advance()) {
            return false;
        }
        const char* close = constructor ? ")" : "}";
        // Testing for the close again after each comma allows a trailing one, as in "{1, 2,}". An
        // empty list passes here too, adds nothing, and then fails the count in NumericValue.
        while (!Is(close)) {
            if (!Numbers(type, words)) return false;
            if (Is(",")) {
                if (!Advance()) return false;
            } else if (!Is(close)) {
                return Fail(std::string("expected ',' or '") + close + "' before '" + Tok.Text + "'");
            }
        }
        return Advance();
    }

    bool NumericValue(const FX_TYPEDEF& type, FX_VALUE* value) {
        const int32 line = Tok.Line;
        value->Kind = FX_VALUE::Numbers;
        if (!Numbers(type.Type, &value->Words)) return false;
        // The number of words is rows times columns times elements: 12 for a float4x3 and 8 for a
        // float4 array of two.
        const uint32 wanted = type.NumericBytes() / 4;
        // A single number fills a vector or matrix, as in HLSL.
        if (value->Words.size() == 1 && wanted > 1) value->Words.assign(wanted, value->Words[0]);
        if (value->Words.size() != wanted)
            return Fail(line, "expected " + std::to_string(wanted) + " values, found " + std::to_string(value->Words.size()));
        return true;
    }

    // --- declarations ----------------------------------------------------------

    bool Annotations(std::vector<FX_ANNOTATION>* out) {
        if (!Is("<")) return true;
        if (!Advance()) return false;
        while (!Is(">")) {
            FX_ANNOTATION a;
            if (!Type(&a.Type, true) || !TakeName(&a.Name, "an annotation name") || !Expect("=")) return false;
            if (a.Type.Type == FxString) {
                if (Tok.Kind != TOKEN::String) return Fail("expected a string before '" + Tok.Text + "'");
                a.Value.Kind = FX_VALUE::String;
                a.Value.Text = Tok.Text;
                if (!Advance()) return false;
            } else if (!a.Type.IsNumeric()) {
                return Fail("annotations hold numbers or strings");
            } else if (!NumericValue(a.Type, &a.Value)) {
                return false;
            }
            if (!Expect(";")) return false;
            out->push_back(std::move(a));
        }
        return Advance();
    }

    // Reads the parts in a fixed order: modifiers, type, name, array size, semantic, annotations,
    // initial value. The parameter is built locally and appended only after its ';', so a failed
    // declaration leaves nothing in the effect.
    bool Parameter() {
        bool rowMajor = false;
        // Modifiers may come in any order and number, and of row_major and column_major the last
        // one counts. Without either, matrices are column major. The others are accepted and leave
        // no trace in the result.
        for (;;) {
            if (IsName("row_major")) {
                rowMajor = true;
            } else if (IsName("column_major")) {
                rowMajor = false;
            } else if (IsName("static")) {
                return Fail("static variables are not effect parameters");
            } else if (!IsName("uniform") && !IsName("extern") && !IsName("shared") && !IsName("const")) {
                break;
            }
            if (!Advance()) return false;
        }
        FX_PARAMETER p;
        p.Line = Tok.Line;
        if (!Type(&p.Type, rowMajor) || !TakeName(&p.Name, "a parameter name")) return false;
        // The saved line is used because Tok may already be on a later line than the declaration's
        // start. This test precedes the duplicate test so that a function is reported as a
        // function.
        if (Is("(")) return Fail(p.Line, "functions are not supported: write shaders as asm blocks");
        if (Out->ParameterFind(p.Name) >= 0) return Fail(p.Line, "'" + p.Name + "' is declared twice");
        if (Is("[")) {
            if (!Advance() || !TakeCount(&p.Type.Elements) || !Expect("]")) return false;
            if (p.Type.Elements == 0) return Fail(p.Line, "an array needs at least one element");
            if (!p.Type.IsNumeric()) return Fail(p.Line, "arrays of objects are not supported");
        }
        if (Is(":")) {
            if (!Advance() || !TakeName(&p.Semantic, "a semantic")) return false;
        }
        if (!Annotations(&p.Annotations)) return false;
        if (Is("=")) {
            if (!Advance()) return false;
            if (p.Type.IsSampler()) {
                if (!IsName("sampler_state") || !Advance() || !Expect("{")) return Fail("expected sampler_state { ... }");
                p.Value.Kind = FX_VALUE::SamplerStates;
                while (!Is("}")) {
                    FX_STATE s;
                    if (!State(&s, true)) return false;
                    p.Value.States.push_back(std::move(s));
                }
                if (!Advance()) return false;
            } else if (p.Type.Type == FxString) {
                if (Tok.Kind != TOKEN::String) return Fail("expected a string before '" + Tok.Text + "'");
                p.Value.Kind = FX_VALUE::String;
                p.Value.Text = Tok.Text;
                if (!Advance()) return false;
            } else if (p.Type.IsShader()) {
                if (!ShaderValue(&p.Value)) return false;
            } else if (p.Type.IsTexture()) {
                return Fail("a texture parameter takes no initial value");
            } else if (!NumericValue(p.Type, &p.Value)) {
                return false;
            }
        }
        // A sampler without an initial value gets an empty state list, so samplers have the same
        // Kind whether or not they were given states.
        if (p.Type.IsSampler() && p.Value.Kind == FX_VALUE::None) p.Value.Kind = FX_VALUE::SamplerStates;
        if (!Expect(";")) return false;
        Out->Parameters.push_back(std::move(p));
        return true;
    }

    // Entered with Tok on "technique" itself. The pass name is optional, and a pass may be empty,
    // but a technique without any pass is an error. States are resolved as they are read, so they
    // can refer only to parameters declared above the technique.
    bool Technique() {
        FX_TECHNIQUE t;
        if (!Advance() || !TakeName(&t.Name, "a technique name") || !Annotations(&t.Annotations) || !Expect("{"))
            return false;
        while (!Is("}")) {
            if (!IsName("pass")) return Fail("expected 'pass' before '" + Tok.Text + "'");
            FX_PASS p;
            if (!Advance()) return false;
            if (Tok.Kind == TOKEN::Name && !TakeName(&p.Name, "a pass name")) return false;
            if (!Annotations(&p.Annotations) || !Expect("{")) return false;
            while (!Is("}")) {
                FX_STATE s;
                if (!State(&s, false)) return false;
                p.States.push_back(std::move(s));
            }
            if (!Advance()) return false;
            t.Passes.push_back(std::move(p));
        }
        if (t.Passes.empty()) return Fail("technique '" + t.Name + "' has no pass");
        Out->Techniques.push_back(std::move(t));
        return Advance();
    }

    // --- states ----------------------------------------------------------------

    // A constant of a state's value group, or -1.
    static int64 Constant(FX_STATE_VALUES values, std::string_view name) {
        struct NAMED {
            const char* Name;
            uint32 Value;
        };
        static const NAMED bools[] = {{"true", 1}, {"false", 0}};
        static const NAMED cull[] = {{"none", 1}, {"cw", 2}, {"ccw", 3}};
        static const NAMED fill[] = {{"point", 1}, {"wireframe", 2}, {"solid", 3}};
        static const NAMED shade[] = {{"flat", 1}, {"gouraud", 2}, {"phong", 3}};
        static const NAMED blend[] = {{"zero", 1},          {"one", 2},          {"srccolor", 3},      {"invsrccolor", 4},
                                      {"srcalpha", 5},      {"invsrcalpha", 6},  {"destalpha", 7},     {"invdestalpha", 8},
                                      {"destcolor", 9},     {"invdestcolor", 10}, {"srcalphasat", 11}};
        static const NAMED blendOp[] = {{"add", 1}, {"subtract", 2}, {"revsubtract", 3}, {"min", 4}, {"max", 5}};
        static const NAMED compare[] = {{"never", 1},   {"less", 2},     {"equal", 3},        {"lessequal", 4},
                                        {"greater", 5}, {"notequal", 6}, {"greaterequal", 7}, {"always", 8}};
        static const NAMED filter[] = {{"none", 0}, {"point", 1}, {"linear", 2}, {"anisotropic", 3}};
        static const NAMED address[] = {{"wrap", 1}, {"mirror", 2}, {"clamp", 3}, {"border", 4}, {"mirroronce", 5}};
        auto find = [&](const NAMED* table, std::size_t count) -> int64 {
            for (std::size_t i = 0; i < count; ++i)
                if (FX_SameName(name, table[i].Name)) return table[i].Value;
            return -1;
        };
// Takes the element count while the table is still an array; inside the lambda it is only a
// pointer and sizeof would no longer give its size.
#define QKL_FIND(table) find(table, sizeof table / sizeof *table)
        switch (values) {
            case FxValueCull: return QKL_FIND(cull);
            case FxValueFill: return QKL_FIND(fill);
            case FxValueShade: return QKL_FIND(shade);
            case FxValueBlend: return QKL_FIND(blend);
            case FxValueBlendOp: return QKL_FIND(blendOp);
            case FxValueCompare: return QKL_FIND(compare);
            case FxValueFilter: return QKL_FIND(filter);
            case FxValueAddress: return QKL_FIND(address);
            // Groups without a table of their own know only true and false, so an int state also
            // accepts those words as 1 and 0.
            default: return QKL_FIND(bools);
        }
#undef QKL_FIND
    }

    // asm { ... }, or NULL for no shader.
    bool ShaderValue(FX_VALUE* value) {
        value->Kind = FX_VALUE::Shader;
        if (IsName("compile")) return Fail("compiled HLSL shaders are not supported: write the shader as an asm block");
        if (IsName("NULL")) return Advance();
        if (!IsName("asm") || !Advance()) return Fail("expected asm { ... } or NULL");
        // Tests the brace without consuming it, because AssemblyBlock must start at the raw
        // character right behind it.
        if (!Is("{")) return Fail("expected '{' after asm");
        return AssemblyBlock(&value->Text, &value->Line);
    }

    // Reads <name> or (name), where the closing mark must match the opening one. The name is
    // stored, not the index, and s->Type keeps its default. Existence and type are both checked
    // here, so a bad reference is reported on its state's line.
    bool Reference(FX_STATE* s, const FX_STATE_INFO& info) {
        const char* close = Is("<") ? ">" : ")";
        std::string name;
        if (!Advance() || !TakeName(&name, "a parameter name") || !Expect(close)) return false;
        const int32 index = Out->ParameterFind(name);
        if (index < 0) return Fail(s->Line, "'" + name + "' is not a declared parameter");
        const FX_TYPEDEF& type = Out->Parameters[static_cast<std::size_t>(index)].Type;
        // Constant states take float parameters of any shape, including matrices and arrays. The
        // last case covers ordinary render and sampler states, which take a number of any type but
        // no array. A vertex shader state, 0x92, refuses a pixel shader parameter and the reverse.
        const bool fits = info.Values == FxValueTexture   ? type.IsTexture()
                          : info.Values == FxValueSampler ? type.IsSampler()
                          : info.Values == FxValueShader  ? type.Type == (info.Operation == 0x92 ? uint32{FxVertexShader}
                                                                                                   : uint32{FxPixelShader})
                          : info.Values == FxValueConstant ? type.IsNumeric() && type.Type == FxFloat
                                                            : type.IsNumeric() && type.Elements == 0;
        if (!fits) return Fail(s->Line, "'" + name + "' is not of a type state '" + info.Name + "' takes");
        s->Value.Kind = FX_VALUE::Reference;
        s->Value.Text = name;
        return true;
    }

    // Handles the states of passes and of sampler_state blocks. The state's table entry decides
    // which kinds of value may follow the '='. With inSampler set, only sampler states are allowed
    // and an index is refused.
    bool State(FX_STATE* s, bool inSampler) {
        s->Line = Tok.Line;
        std::string name;
        if (!TakeName(&name, "a state name")) return false;
        const FX_STATE_INFO* info = FX_StateFind(name);
        if (!info) return Fail(s->Line, "unknown state '" + name + "'");
        // The range covers the sampler state rows of the table. The "Sampler" state at 0xb2 lies
        // outside it on purpose: it assigns a whole sampler and so cannot stand within one.
        const bool samplerState = info->Operation >= 0xa4 && info->Operation <= 0xb1;
        if (inSampler && !samplerState) return Fail(s->Line, "'" + name + "' is not a sampler state");
        s->Operation = info->Operation;
        if (Is("[")) {
            if (inSampler) return Fail("sampler states take no index");
            if (!Advance() || !TakeCount(&s->Index) || !Expect("]")) return false;
        }
        if (!Expect("=")) return false;
        // Tested before the value group, since a state of any group may take a parameter in place
        // of a constant.
        if (Is("<") || Is("(")) {
            if (!Reference(s, *info)) return false;
        } else if (info->Values == FxValueShader) {
            s->Type = FX_TYPEDEF{info->Operation == 0x92 ? uint32{FxVertexShader} : uint32{FxPixelShader}, FxObject, 0, 0, 0};
            if (!ShaderValue(&s->Value)) return false;
        } else if (info->Values == FxValueTexture || info->Values == FxValueSampler || info->Values == FxValueConstant) {
            return Fail(s->Line, std::string("state '") + info->Name + "' takes a parameter: <name>");
        } else {
            const uint32 type = info->Values == FxValueFloat ? uint32{FxFloat}
                                : info->Values == FxValueBool ? uint32{FxBool}
                                                              : uint32{FxInt};
            s->Type = FX_TYPEDEF{type, FxScalar, 1, 1, 0};
            s->Value.Kind = FX_VALUE::Numbers;
            uint32 word = 0;
            // Names go through the state's own group, so "CullMode = ccw" stores 3. A literal
            // number is not held against the group: "CullMode = 3" stores the same word, and
            // numbers with no name are accepted too.
            if (Tok.Kind == TOKEN::Name) {
                const int64 c = Constant(info->Values, Tok.Text);
                if (c < 0) return Fail("'" + Tok.Text + "' is not a value of state '" + info->Name + "'");
                word = static_cast<uint32>(c);
                if (!Advance()) return false;
            } else if (!Number(type, &word)) {
                return false;
            }
            s->Value.Words.push_back(word);
        }
        return Expect(";");
    }
};

}  // namespace

// Clears the effect first, so nothing from an earlier read survives. On failure it still holds the
// declarations completed before the error, so use it only when this returns true. The error
// pointer may be null if the message is not wanted.
bool FX_Parse(std::string_view source, const std::string& file, FX_EFFECT* effect, FX_ERROR* error) {
    *effect = FX_EFFECT{};
    READER reader(source, file, error);
    return reader.Effect(effect);
}

}  // namespace QKL
