// The .x reader: the text and binary token streams behind one parser, and
// the MSZIP blocks of the compressed forms inflated by zlib in front of them.
#include <zlib.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/byte_cursor.h"
#include "import/polygon_split.h"
#include "import/x_read.h"
#include "core/texts.h"

namespace QKL {

namespace {

// What the parser asks of a token stream.
enum class X_TOKEN { End, Name, String, Integer, Float, OBrace, CBrace, Separator, Template, Guid, Other };

// Bytes from 0x80 up may start a name, so names in Japanese need no quotes around them.
bool NameStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }
// The minus and the dot let Next take a number such as 1e-5 or 0.25 with the same test as a name.
bool NamePart(unsigned char c) { return NameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
// A CP932 lead byte: the byte after it belongs to the same character, and
// may be "{", "}" or "\\" ("ボ" is 0x83 0x7b).
bool LeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc); }
// A zero byte counts as a blank, so padding after the last object reads as the end and not as a
// stray token.
bool Space(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == 0; }

// The text form: numbers are read where they lie, names and strings are
// views of the file's bytes.
class X_TEXT {
public:
    // The bytes are not copied: they must outlive this object and the views that Next and String
    // hand out. A size of zero is allowed and gives End at once.
    X_TEXT(const uint8* data, std::size_t size)
        : At(reinterpret_cast<const char*>(data)), End(reinterpret_cast<const char*>(data) + size),
          Begin(reinterpret_cast<const char*>(data)) {}

    // The first byte past blanks and comments decides the kind. Each path but End moves at least
    // one byte on, so a loop that calls Next until End cannot hang. Only names, strings and
    // numbers write to text; for the other kinds it keeps its old value.
    X_TOKEN Next(std::string_view& text) {
        SpaceSkip();
        if (At >= End) return X_TOKEN::End;
        const unsigned char c = static_cast<unsigned char>(*At);
        if (c == '{') return ++At, X_TOKEN::OBrace;
        if (c == '}') return ++At, X_TOKEN::CBrace;
        if (c == ',' || c == ';') return ++At, X_TOKEN::Separator;
        if (c == '"') {
            // No lead byte test is needed in here: a CP932 trail byte is 0x40 or above, while the
            // quote is 0x22 and cannot be the second half of a character.
            const char* start = ++At;
            while (At < End && *At != '"') ++At;
            if (At >= End) return X_TOKEN::Other;  // a string the file cuts off
            text = std::string_view(start, static_cast<std::size_t>(At - start));
            ++At;
            return X_TOKEN::String;
        }
        if (c == '<') {
            while (At < End && *At != '>') ++At;
            if (At >= End) return X_TOKEN::Other;
            ++At;
            return X_TOKEN::Guid;
        }
        if (NameStart(c)) {
            const char* start = At;
            // A character of two bytes is stepped over whole. Were "ボ" (0x83 0x7b) taken byte by
            // byte, its second byte would end the name and then be read as an opening brace,
            // upsetting the brace count of every object around it.
            while (At < End && NamePart(static_cast<unsigned char>(*At)))
                At += LeadByte(static_cast<unsigned char>(*At)) && At + 1 < End ? 2 : 1;
            text = std::string_view(start, static_cast<std::size_t>(At - start));
            // The keyword is matched exactly, unlike the type names, which TypeIs compares without
            // regard to case.
            return text == "template" ? X_TOKEN::Template : X_TOKEN::Name;
        }
        if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
            const char* start = At;
            ++At;
            while (At < End && (NamePart(static_cast<unsigned char>(*At)) || *At == '+')) ++At;
            text = std::string_view(start, static_cast<std::size_t>(At - start));
            // Whole numbers come back as Float too. That is enough for passing over a body; a
            // caller that wants the value calls Integer or Float below, which read from the same
            // place by their own rules.
            return X_TOKEN::Float;
        }
        // An unknown byte is consumed, so SkipBody can pass over it, while the readers that expect
        // a name or a brace stop on Other.
        ++At;
        return X_TOKEN::Other;
    }

    // The next value, past the separators before it.
    bool Integer(uint32& value) {
        ValueSkip();
        const char* p = At;
        if (p < End && *p == '+') ++p;
        if (p >= End || *p < '0' || *p > '9') return false;
        uint64 v = 0;
        // The range is tested after each digit, so the 64-bit sum stays far from overflowing:
        // 4294967295 is accepted, and 4294967296 is refused at its last digit. A minus sign never
        // gets here, as it is no digit.
        while (p < End && *p >= '0' && *p <= '9') {
            v = v * 10 + static_cast<uint64>(*p - '0');
            if (v > 0xffffffffu) return false;
            ++p;
        }
        // "3.0" is not a count.
        if (p < End && (*p == '.' || *p == 'e' || *p == 'E')) return false;
        // The position moves only on success. After a refusal it stands at the number itself, so
        // the offset in the error message points there.
        At = p;
        value = static_cast<uint32>(v);
        return true;
    }
    bool Float(float& value) {
        ValueSkip();
        const char* p = At;
        // from_chars does not accept a leading plus sign, so it is stepped over by hand.
        if (p < End && *p == '+') ++p;
        // from_chars reads the one locale-free spelling there is, at the speed of a hand-written one.
        const std::from_chars_result r = std::from_chars(p, End, value);
        if (r.ec != std::errc() || r.ptr == p) {
            if (r.ec == std::errc::result_out_of_range && r.ptr != p) {
                // Beyond float: the sign's infinity or zero, as strtof gives.
                double wide = 0;
                std::from_chars(p, End, wide);
                value = static_cast<float>(wide);
                At = r.ptr;
                return true;
            }
            return false;
        }
        At = r.ptr;
        return true;
    }
    // A token of another kind is consumed here, not put back, so after false the caller has to
    // give up, as the TextureFilename reader does.
    bool String(std::string_view& text) {
        ValueSkip();
        return Next(text) == X_TOKEN::String;
    }

    std::size_t Offset() const { return static_cast<std::size_t>(At - Begin); }
    // Bytes, not values. The parser uses this as an upper bound for a declared count, since a
    // value takes at least one byte.
    std::size_t Left() const { return static_cast<std::size_t>(End - At); }
    struct MARK {
        const char* At;
    };
    MARK Mark() const { return MARK{At}; }
    void Back(MARK m) { At = m.At; }

private:
    // Loops because a comment may be followed by blanks and further comments. A comment runs to
    // the line's end, and the newline itself is taken as a blank on the next round.
    void SpaceSkip() {
        for (;;) {
            while (At < End && Space(static_cast<unsigned char>(*At))) ++At;
            if (At < End && (*At == '#' || (*At == '/' && At + 1 < End && At[1] == '/'))) {
                while (At < End && *At != '\n') ++At;
                continue;
            }
            return;
        }
    }
    // Any run of commas and semicolons counts as one gap: in "1.0;2.0;,3.0;;" three calls of Float
    // give 1, 2 and 3, and the last two semicolons stay for whoever reads next. The parser
    // therefore never checks which separator stood where.
    void ValueSkip() {
        for (;;) {
            SpaceSkip();
            if (At < End && (*At == ',' || *At == ';')) {
                ++At;
                continue;
            }
            return;
        }
    }
    const char* At;
    const char* End;
    const char* Begin;
};

// The binary form: 16-bit tokens, some followed by their records.
class X_BINARY {
public:
    // The flag changes only the width of the values in float lists; integers have four bytes
    // either way.
    X_BINARY(const uint8* data, std::size_t size, bool doubles) : Cursor(data, size), Doubles(doubles) {}

    // Token numbers not listed here reach the default case of Next and come back as Other.
    // SkipBody ignores those, so a template's body can be passed over knowing only its braces and
    // the tokens that carry data.
    enum : uint16 {
        TokenName = 1, TokenString = 2, TokenInteger = 3, TokenGuid = 5, TokenIntegerList = 6, TokenFloatList = 7,
        TokenOBrace = 10, TokenCBrace = 11, TokenComma = 19, TokenSemicolon = 20, TokenTemplate = 31,
    };

    X_TOKEN Next(std::string_view& text) {
        // Values of a list the parser did not ask for are passed over.
        if (IntegersLeft) Cursor.Skip(4 * static_cast<std::size_t>(IntegersLeft));
        if (FloatsLeft) Cursor.Skip((Doubles ? 8 : 4) * static_cast<std::size_t>(FloatsLeft));
        // Both counts must be cleared with the skip, or the following call would skip the same
        // number of bytes again, out of the middle of later tokens.
        IntegersLeft = FloatsLeft = 0;
        uint16 token = 0;
        if (!Cursor.Read(token)) return X_TOKEN::End;
        switch (token) {
            case TokenName:
            case TokenString: {
                uint32 count = 0;
                const uint8* bytes = nullptr;
                // Peek comes before Skip so that a length running past the end is refused before a
                // view is made of it. The view points into the file's bytes, as in the text form.
                if (!Cursor.Read(count) || !(bytes = Cursor.Peek(count))) return X_TOKEN::Other;
                Cursor.Skip(count);
                text = std::string_view(reinterpret_cast<const char*>(bytes), count);
                if (token == TokenName) return X_TOKEN::Name;
                // The string's terminator: a token, sometimes widened to 32 bits.
                uint16 end = 0;
                if (!Cursor.Read(end) || (end != TokenSemicolon && end != TokenComma)) return X_TOKEN::Other;
                // No token listed above has the number 0, so two zero bytes here are taken for the
                // upper half of a widened terminator. At the end of the data Peek gives null and
                // nothing is skipped.
                const uint8* pad = Cursor.Peek(2);
                if (pad && pad[0] == 0 && pad[1] == 0) Cursor.Skip(2);
                return X_TOKEN::String;
            }
            case TokenInteger: {
                uint32 value = 0;
                if (!Cursor.Read(value)) return X_TOKEN::Other;
                return X_TOKEN::Integer;
            }
            case TokenGuid: return Cursor.Skip(16) ? X_TOKEN::Guid : X_TOKEN::Other;
            case TokenIntegerList:
            case TokenFloatList: {
                uint32 count = 0;
                if (!Cursor.Read(count)) return X_TOKEN::Other;
                const std::size_t each = token == TokenIntegerList ? 4 : (Doubles ? 8 : 4);
                // Divided, not multiplied, so a huge count cannot overflow: with 10 bytes left and
                // 4 per value, a count of 2 passes and 3 is refused.
                if (count > Cursor.Left() / each) return X_TOKEN::Other;
                Cursor.Skip(each * count);
                return token == TokenIntegerList ? X_TOKEN::Integer : X_TOKEN::Float;
            }
            case TokenOBrace: return X_TOKEN::OBrace;
            case TokenCBrace: return X_TOKEN::CBrace;
            case TokenComma:
            case TokenSemicolon: return X_TOKEN::Separator;
            case TokenTemplate: return X_TOKEN::Template;
            default: return X_TOKEN::Other;
        }
    }

    // Values are handed out one at a time from the open list, and a new list is opened only when
    // it is used up. Lists need not match the parser's records: one list of 1, 3, 0, 1, 2 serves a
    // polygon count, a corner count and three corners in five calls.
    bool Integer(uint32& value) {
        if (IntegersLeft == 0 && !ListOpen(TokenIntegerList)) return false;
        --IntegersLeft;
        return Cursor.Read(value);
    }
    bool Float(float& value) {
        if (FloatsLeft == 0 && !ListOpen(TokenFloatList)) return false;
        --FloatsLeft;
        if (!Doubles) return Cursor.Read(value);
        double wide = 0;
        if (!Cursor.Read(wide)) return false;
        value = static_cast<float>(wide);
        return true;
    }
    // Separators before the string are passed over. A token of another kind is put back, so the
    // reader stands in front of it after false.
    bool String(std::string_view& text) {
        for (;;) {
            const MARK m = Mark();
            std::string_view t;
            const X_TOKEN kind = Next(t);
            if (kind == X_TOKEN::Separator) continue;
            if (kind == X_TOKEN::String) {
                text = t;
                return true;
            }
            Back(m);
            return false;
        }
    }

    std::size_t Offset() const { return Cursor.Offset(); }
    std::size_t Left() const { return Cursor.Left(); }
    // The cursor alone would not do: Next throws away the rest of an open list, so going back must
    // restore how many of its values were still to come.
    struct MARK {
        BYTE_CURSOR Cursor;
        uint32 IntegersLeft, FloatsLeft;
    };
    MARK Mark() const { return MARK{Cursor, IntegersLeft, FloatsLeft}; }
    void Back(const MARK& m) {
        Cursor = m.Cursor;
        IntegersLeft = m.IntegersLeft;
        FloatsLeft = m.FloatsLeft;
    }

private:
    // The next list of the kind asked for, past separators; a single integer
    // token counts as an integer list of one.
    bool ListOpen(uint16 kind) {
        // Without this, asking for a float while integers are left would read their bytes as a
        // token. Next is the way to drop the rest of a list.
        if (IntegersLeft || FloatsLeft) return false;  // a list of the other kind is open
        for (;;) {
            uint16 token = 0;
            // Taken anew on each round, so a refusal goes back to the token that did not fit, with
            // the separators before it already consumed.
            const BYTE_CURSOR before = Cursor;
            if (!Cursor.Read(token)) return false;
            if (token == TokenComma || token == TokenSemicolon) continue;
            uint32 count = 0;
            if (kind == TokenIntegerList && token == TokenInteger) {
                IntegersLeft = 1;
                return Cursor.Left() >= 4;
            }
            if (token != kind || !Cursor.Read(count)) {
                Cursor = before;
                return false;
            }
            const std::size_t each = kind == TokenIntegerList ? 4 : (Doubles ? 8 : 4);
            if (count > Cursor.Left() / each) {
                Cursor = before;
                return false;
            }
            // An empty list must not be returned as open: the caller subtracts one at once, and 0
            // would wrap to 4294967295 values left.
            if (count == 0) continue;
            (kind == TokenIntegerList ? IntegersLeft : FloatsLeft) = count;
            return true;
        }
    }
    BYTE_CURSOR Cursor;
    bool Doubles;
    uint32 IntegersLeft = 0, FloatsLeft = 0;
};

// The lengths are compared first because a view has no terminator to stop at. Only A to Z are
// folded, without the locale, so "MESH" matches "Mesh" and bytes above ASCII must be equal.
bool TypeIs(std::string_view type, const char* name) {
    const std::size_t n = std::strlen(name);
    if (type.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char a = type[i], b = name[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

// Row vectors: p x M, translation in elements 12 to 14; a child's matrix
// applies before its parent's.
struct X_MATRIX {
    float M[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Must agree with M: the functions below return their input untouched while it is set,
    // whatever M holds. Whoever fills M has to set it again, as Frame does.
    bool Identity = true;
};

X_MATRIX MatrixMultiply(const X_MATRIX& a, const X_MATRIX& b) {
    if (a.Identity) return b;
    if (b.Identity) return a;
    // Each element of the product needs a full row of a and a column of b, so it is built in a
    // matrix of its own.
    X_MATRIX out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.M[4 * r + k] * b.M[4 * k + c];
            out.M[4 * r + c] = sum;
        }
    out.Identity = false;
    return out;
}

// The fourth column is not used and nothing is divided by w. With M[12] = 5 and the rest as in the
// identity, (1, 2, 3) becomes (6, 2, 3).
vec3 PointTransform(const X_MATRIX& m, vec3 p) {
    if (m.Identity) return p;
    const float* M = m.M;
    return vec3{p.x * M[0] + p.y * M[4] + p.z * M[8] + M[12], p.x * M[1] + p.y * M[5] + p.z * M[9] + M[13],
                p.x * M[2] + p.y * M[6] + p.z * M[10] + M[14]};
}

// Elements 12 to 14 are left out, since moving an object does not turn its normals. The length is
// not brought back to 1 here.
vec3 NormalTransform(const X_MATRIX& m, vec3 n) {
    if (m.Identity) return n;
    const float* M = m.M;
    return vec3{n.x * M[0] + n.y * M[4] + n.z * M[8], n.x * M[1] + n.y * M[5] + n.z * M[9],
                n.x * M[2] + n.y * M[6] + n.z * M[10]};
}

// Nested frames and unknown objects deeper than this are refused, not recursed into.
constexpr int32 DepthMax = 64;

// TOKENS supplies Next, Integer, Float, String, Offset and Left, and the grammar is written once
// over them. A method is called with the stream just past the token that chose it and leaves it
// just past the object's closing brace. False means that Stop has the place or the caller is about
// to give it. Flags and named materials build up over the file, so one parser reads one file.
template <class TOKENS>
class X_PARSER {
public:
    X_PARSER(TOKENS& tokens, X_MESH& out) : Tokens(tokens), Out(out) {}

    bool File(std::string& reason) {
        for (;;) {
            std::string_view text;
            const X_TOKEN kind = Tokens.Next(text);
            if (kind == X_TOKEN::End) break;
            if (kind == X_TOKEN::Separator) continue;
            if (kind == X_TOKEN::Template) {
                if (!Skip(true)) return Fail(reason, "template");
                continue;
            }
            // A reference at the top level has no object to belong to, so its name is read and
            // dropped.
            if (kind == X_TOKEN::OBrace) {
                if (!ReferenceRest(text)) return Fail(reason, "{ }");
                continue;
            }
            if (kind != X_TOKEN::Name) return Fail(reason, TextLocal("ファイル"));
            if (!Object(text, X_MATRIX{}, 0)) return Fail(reason, Where);
        }
        if (!MeshesFound) {
            reason = TextLocal("メッシュがありません");
            return false;
        }
        // Must come after the last object: only then is the number of materials final.
        Finish();
        return true;
    }

private:
    // A data object whose type name was read: its optional name and GUID,
    // its brace, its body up to its closing brace.
    bool Object(std::string_view type, const X_MATRIX& world, int32 depth) {
        std::string_view name;
        if (!Opening(name)) return Stop(type);
        // The top level is 0 and each nested object adds one, so depth 64 is read and 65 refused.
        // As frames recurse through here, this bounds the stack a hostile nesting could use.
        if (depth > DepthMax) return Stop("Frame");
        if (TypeIs(type, "Mesh")) return Mesh(world, depth);
        if (TypeIs(type, "Frame")) return Frame(world, depth);
        if (TypeIs(type, "Material")) {
            X_MESH::MATERIAL m;
            if (!Material(m, depth)) return false;
            // The key is a copy because name is a view. A later material of the same name replaces
            // the earlier one for references that follow; Meshes already read keep theirs.
            if (!name.empty()) Named[std::string(name)] = m;
            return true;
        }
        return SkipBody() || Stop(type);
    }

    // After a type name: an optional name, an optional GUID, then "{".
    bool Opening(std::string_view& name) {
        std::string_view text;
        X_TOKEN kind = Tokens.Next(text);
        if (kind == X_TOKEN::Name) {
            name = text;
            kind = Tokens.Next(text);
        }
        if (kind == X_TOKEN::Guid) kind = Tokens.Next(text);
        return kind == X_TOKEN::OBrace;
    }

    // The rest of "{ name [guid] }" after its brace.
    bool ReferenceRest(std::string_view& name) {
        std::string_view text;
        X_TOKEN kind = Tokens.Next(text);
        // Cleared first, so that braces holding only a GUID give an empty name and not what the
        // caller had in the variable.
        name = std::string_view();
        if (kind == X_TOKEN::Name) {
            name = text;
            kind = Tokens.Next(text);
        }
        if (kind == X_TOKEN::Guid) kind = Tokens.Next(text);
        return kind == X_TOKEN::CBrace;
    }

    // Passes over what follows up to the brace that closes the one just
    // read (a template's when template is true: its name and brace first).
    bool Skip(bool templateDeclaration) {
        if (templateDeclaration) {
            std::string_view name;
            if (!Opening(name)) return false;
        }
        return SkipBody();
    }
    bool SkipBody() {
        // Starts at 1 for the brace already read: for "a { b } }" it goes 1, 2, 1, 0. Depth is
        // counted, not recursed into, so DepthMax does not apply. Braces inside strings or
        // comments never reach it, as Next takes those whole.
        int64 depth = 1;
        std::string_view text;
        while (depth > 0) {
            switch (Tokens.Next(text)) {
                case X_TOKEN::End: return false;
                case X_TOKEN::OBrace: ++depth; break;
                case X_TOKEN::CBrace: --depth; break;
                default: break;
            }
        }
        return true;
    }

    // The children of an object, up to its closing brace: references to
    // objects named before are passed over, each data object's type name is
    // given to child, which reads the object and returns false to stop.
    template <class CHILD>
    bool Children(const char* where, CHILD child) {
        for (;;) {
            std::string_view text;
            const X_TOKEN kind = Tokens.Next(text);
            if (kind == X_TOKEN::CBrace) return true;
            if (kind == X_TOKEN::Separator) continue;
            if (kind == X_TOKEN::OBrace) {
                if (!ReferenceRest(text)) return Stop(where);
                continue;
            }
            if (kind != X_TOKEN::Name) return Stop(where);
            // child has to consume the closing brace of what it reads. If it left that brace, the
            // next round would take it for the end of this object and the rest of the children
            // would land one level too high.
            if (!child(text)) return false;
        }
    }

    bool Frame(const X_MATRIX& parent, int32 depth) {
        // Objects listed before the frame's matrix get the parent's transform alone; those after
        // it get both.
        X_MATRIX world = parent;
        return Children("Frame", [&](std::string_view text) {
            if (!TypeIs(text, "FrameTransformMatrix")) return Object(text, world, depth + 1);
            std::string_view name;
            if (!Opening(name)) return Stop("FrameTransformMatrix");
            X_MATRIX local;
            for (float& f : local.M)
                if (!Tokens.Float(f)) return Stop("FrameTransformMatrix");
            static const X_MATRIX identity;
            // Compared bit by bit: a matrix with -0.0 in it does not count as the identity and
            // merely takes the longer way through the multiplication.
            local.Identity = std::memcmp(local.M, identity.M, sizeof local.M) == 0;
            if (!SkipBody()) return Stop("FrameTransformMatrix");
            // Built from parent, not from world, so a second matrix in the same frame replaces the
            // first and is not multiplied onto it.
            world = MatrixMultiply(local, parent);
            return true;
        });
    }

    bool Material(X_MESH::MATERIAL& m, int32 depth) {
        // All eleven must be read to reach the children, though only the first four, the diffuse
        // colour, are kept.
        float values[11];
        for (float& v : values)
            if (!Tokens.Float(v)) return Stop("Material");
        m.Diffuse = color4{values[0], values[1], values[2], values[3]};
        return Children("Material", [&](std::string_view text) {
            if (!TypeIs(text, "TextureFilename")) return Object(text, X_MATRIX{}, depth + 1);
            std::string_view name, file;
            if (!Opening(name) || !Tokens.String(file) || !SkipBody()) return Stop("TextureFilename");
            // The bytes are copied as they stand in the file, without conversion. If a material
            // names several textures, the last one stays.
            m.TextureFile.assign(file.data(), file.size());
            return true;
        });
    }

    // One Mesh: its lists gathered here, then joined to the file's mesh
    // with the frame's transform.
    bool Mesh(const X_MATRIX& world, int32 depth) {
        uint32 count = 0;
        if (!Tokens.Integer(count)) return Stop("Mesh");
        Positions.clear();
        // A count is only a claim until its values are read. Each takes at least a byte, so the
        // bytes left cap the reservation, and a false count fails in the loop instead of asking
        // for gigabytes.
        Positions.reserve(count < Tokens.Left() ? count : Tokens.Left());
        for (uint32 i = 0; i < count; ++i) {
            vec3 p;
            if (!Tokens.Float(p.x) || !Tokens.Float(p.y) || !Tokens.Float(p.z)) return Stop("Mesh");
            Positions.push_back(p);
        }
        if (!Polygons(Corners, Starts, "Mesh")) return false;
        // Starts holds one entry more than there are polygons, and never fewer than one, so this
        // cannot wrap.
        const std::size_t polygons = Starts.size() - 1;
        MeshUvs.clear();
        MeshNormals.clear();
        NormalCorners.clear();
        // One zero entry stands for no polygons, so Join may subtract one from the size even if no
        // normals were read.
        NormalStarts.assign(1, 0);
        MeshAttributes.clear();
        MeshMaterials.clear();
        bool materialList = false, normals = false;
        const bool read = Children("Mesh", [&](std::string_view text) {
            std::string_view name;
            if (TypeIs(text, "MeshNormals")) {
                if (!Opening(name) || !Tokens.Integer(count)) return Stop("MeshNormals");
                MeshNormals.reserve(count < Tokens.Left() ? count : Tokens.Left());
                for (uint32 i = 0; i < count; ++i) {
                    vec3 n;
                    if (!Tokens.Float(n.x) || !Tokens.Float(n.y) || !Tokens.Float(n.z)) return Stop("MeshNormals");
                    MeshNormals.push_back(n);
                }
                if (!Polygons(NormalCorners, NormalStarts, "MeshNormals") || !SkipBody()) return Stop("MeshNormals");
                normals = true;
            } else if (TypeIs(text, "MeshTextureCoords")) {
                if (!Opening(name) || !Tokens.Integer(count)) return Stop("MeshTextureCoords");
                MeshUvs.reserve(count < Tokens.Left() ? count : Tokens.Left());
                for (uint32 i = 0; i < count; ++i) {
                    vec2 uv;
                    if (!Tokens.Float(uv.x) || !Tokens.Float(uv.y)) return Stop("MeshTextureCoords");
                    MeshUvs.push_back(uv);
                }
                if (!SkipBody()) return Stop("MeshTextureCoords");
            } else if (TypeIs(text, "MeshMaterialList")) {
                if (!Opening(name) || !MaterialList(polygons, depth)) return Stop("MeshMaterialList");
                materialList = true;
            } else {
                return Object(text, X_MATRIX{}, depth + 1);
            }
            return true;
        });
        if (!read) return false;
        // Only now, since normals, coordinates and materials may come in any order among the
        // children and a corner needs all of them.
        Join(world, normals, materialList);
        return true;
    }

    // A count, then that many polygons of a corner count and the corners.
    bool Polygons(std::vector<uint32>& corners, std::vector<std::size_t>& starts, const char* where) {
        uint32 count = 0;
        if (!Tokens.Integer(count)) return Stop(where);
        corners.clear();
        // Polygon f has the corners from starts[f] up to starts[f + 1]. A triangle 0, 1, 2 and a
        // quad 0, 2, 3, 1 give corners 0 1 2 0 2 3 1 and starts 0 3 7. The indices are not checked
        // against the vertices here; Join does that.
        starts.assign(1, 0);
        starts.reserve(1 + (count < Tokens.Left() ? count : Tokens.Left()));
        for (uint32 f = 0; f < count; ++f) {
            uint32 n = 0;
            if (!Tokens.Integer(n) || n > Tokens.Left()) return Stop(where);
            for (uint32 k = 0; k < n; ++k) {
                uint32 index = 0;
                if (!Tokens.Integer(index)) return Stop(where);
                corners.push_back(index);
            }
            starts.push_back(corners.size());
        }
        return true;
    }

    // Reads on through the closing brace itself, which is why the caller does not call SkipBody
    // after it.
    bool MaterialList(std::size_t polygons, int32 depth) {
        uint32 materials = 0, indices = 0;
        if (!Tokens.Integer(materials) || !Tokens.Integer(indices)) return false;
        MeshAttributes.reserve(indices < Tokens.Left() ? indices : Tokens.Left());
        for (uint32 i = 0; i < indices; ++i) {
            uint32 a = 0;
            if (!Tokens.Integer(a)) return false;
            MeshAttributes.push_back(a);
        }
        // One index for all faces, or fewer than the faces: the rest take
        // the last one given, as the platform's loader on Windows reads them.
        const uint32 last = MeshAttributes.empty() ? 0 : MeshAttributes.back();
        // With indices 0, 2 and five polygons the list becomes 0, 2, 2, 2, 2.
        if (MeshAttributes.size() < polygons) MeshAttributes.resize(polygons, last);
        for (;;) {
            std::string_view text;
            const X_TOKEN kind = Tokens.Next(text);
            if (kind == X_TOKEN::CBrace) break;
            if (kind == X_TOKEN::Separator) continue;
            if (kind == X_TOKEN::OBrace) {
                if (!ReferenceRest(text)) return false;
                const auto found = Named.find(std::string(text));
                // A name not seen earlier in the file still gets a plain material, because the
                // face indices count places in this list and a missing entry would shift the later
                // ones.
                MeshMaterials.push_back(found != Named.end() ? found->second : X_MESH::MATERIAL{});
                continue;
            }
            if (kind != X_TOKEN::Name) return false;
            if (TypeIs(text, "Material")) {
                std::string_view name;
                X_MESH::MATERIAL m;
                if (!Opening(name) || !Material(m, depth + 1)) return false;
                if (!name.empty()) Named[std::string(name)] = m;
                MeshMaterials.push_back(m);
                continue;
            }
            if (!Object(text, X_MATRIX{}, depth + 1)) return false;
        }
        // The declared count rules: missing materials are plain white ones,
        // no more of them than the record could take (a count near 2^32
        // would otherwise be a list of that many).
        const std::size_t given = MeshMaterials.size();
        const std::size_t room = given > MaterialMax ? given : MaterialMax;
        // With 5 declared and 2 given, three plain ones are added; with 1 declared and 3 given,
        // the last two are dropped. Beyond MaterialMax the list grows only as far as materials
        // were really given.
        MeshMaterials.resize(materials < room ? materials : room);
        return true;
    }

    // The Mesh just read onto the end of the file's one mesh: its vertices
    // moved by the frames around it, its polygons fanned into triangles with
    // their indices made the joined lists', its materials after the others.
    void Join(const X_MATRIX& world, bool normals, bool materialList) {
        MeshesFound = true;
        // The bases are taken before anything is appended. With 100 vertices already joined, this
        // Mesh's vertex 3 becomes 103.
        const uint32 vertexBase = static_cast<uint32>(Out.Vertices.size());
        const uint32 normalBase = static_cast<uint32>(Out.Normals.size());
        const uint32 materialBase = static_cast<uint32>(Out.Materials.size());
        const uint32 vertices = static_cast<uint32>(Positions.size());
        for (uint32 i = 0; i < vertices; ++i) {
            X_MESH::VERTEX v;
            v.Position = PointTransform(world, Positions[i]);
            v.Normal = vec3{0, 0, 0};
            v.Uv = i < MeshUvs.size() ? MeshUvs[i] : vec2{0, 0};
            Out.Vertices.push_back(v);
        }
        // A Mesh without normals gets one zero normal for all its corners,
        // as the platform's mesh has zeros where the file gives none.
        if (!normals) MeshNormals.assign(1, vec3{0, 0, 0});
        for (const vec3& n : MeshNormals) Out.Normals.push_back(NormalTransform(world, n));
        const uint32 normalCount = static_cast<uint32>(MeshNormals.size());
        const std::size_t normalPolygons = NormalStarts.size() - 1;
        for (const X_MESH::MATERIAL& m : MeshMaterials) Out.Materials.push_back(m);
        const uint32 materials = static_cast<uint32>(MeshMaterials.size());
        if (!materialList) Unmaterialed = true;
        if (normals) NormalsFound = true;

        const std::size_t polygons = Starts.size() - 1;
        for (std::size_t f = 0; f < polygons; ++f) {
            const std::size_t first = Starts[f], n = Starts[f + 1] - first;
            // Points and lines make no triangle. Only the output is skipped: f still counts them,
            // so the normals and material indices of later polygons stay in step.
            if (n < 3) continue;
            const bool faceNormals = normals && f < normalPolygons && NormalStarts[f + 1] - NormalStarts[f] == n;
            // Adds one entry to Indices and one to NormalIndices, so the two run in parallel. A
            // bad index is marked with X_IndexNone and not left out, which would shift every
            // triangle after it. The vertex keeps the normal of the last corner that used it.
            auto corner = [&](std::size_t k) {
                const uint32 index = Corners[first + k];
                Out.Indices.push_back(index < vertices ? vertexBase + index : X_IndexNone);
                uint32 normal = faceNormals ? NormalCorners[NormalStarts[f] + k] : 0;
                normal = normal < normalCount ? normalBase + normal : X_IndexNone;
                Out.NormalIndices.push_back(normal);
                if (index < vertices && normal != X_IndexNone) Out.Vertices[vertexBase + index].Normal = Out.Normals[normal];
            };
            uint32 attribute = X_IndexNone;
            if (materialList) {
                const uint32 a = f < MeshAttributes.size() ? MeshAttributes[f] : 0;
                attribute = X_MaterialValid(a, materials) ? materialBase + a : X_IndexNone;
            }
            const uint32 faceAttribute = attribute == X_IndexNone && !materialList ? UnmaterialedFace : attribute;
            // Past four corners a polygon may be concave: split by ear clipping
            // in its own plane, as the other importers do; a fan otherwise.
            if (n > 4 && n <= static_cast<std::size_t>(PolygonClipCornerMax) &&
                Splitter.Split(reinterpret_cast<const int32*>(&Corners[first]), static_cast<int32>(n), Positions.data(),
                               static_cast<int32>(vertices)) != POLYGON_SPLIT::Refused) {
                // The triangles hold corner numbers within the polygon, not vertex indices, so
                // they go through corner like those of the fan and find their normals too.
                const std::vector<int32>& triangles = Splitter.Triangles();
                for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
                    for (std::size_t k = 0; k < 3; ++k) corner(static_cast<std::size_t>(triangles[t + k]));
                    Out.Attributes.push_back(faceAttribute);
                }
                continue;
            }
            // A polygon of n corners gives n - 2 triangles: for a quad, 0 1 2 and 0 2 3.
            for (std::size_t k = 1; k + 1 < n; ++k) {
                corner(0);
                corner(k);
                corner(k + 1);
                Out.Attributes.push_back(faceAttribute);
            }
        }
    }

    // Faces of a Mesh that had no material list take a plain material of
    // their own once the file is read (there is none when no Mesh had one).
    void Finish() {
        if (Unmaterialed) {
            const bool plain = !Out.Materials.empty();
            // Taken before the push, so it is the new material's own index: 3 when three materials
            // were read.
            const uint32 own = static_cast<uint32>(Out.Materials.size());
            if (plain) Out.Materials.push_back(X_MESH::MATERIAL{});
            for (uint32& a : Out.Attributes)
                if (a == UnmaterialedFace) a = plain ? own : 0;
        }
        // If even one Mesh had normals the lists stay whole, including the zero entries of the
        // others, because the indices count on them.
        if (!NormalsFound) {
            Out.Normals.clear();
            Out.NormalIndices.clear();
            Out.NormalsGiven = false;
        }
        Out.FaceCount = static_cast<int32>(Out.Indices.size() / 3);
    }

    // The first call wins. Errors are reported from the innermost object outwards, so the name
    // kept is that of the object that failed, and repeated calls on the way up do no harm.
    bool Stop(std::string_view where) {
        if (Where.empty()) Where.assign(where.data(), where.size());
        return false;
    }
    bool Fail(std::string& reason, std::string_view where) {
        Stop(where);
        char text[160];
        // Counted in the file as it stands uncompressed, header included.
        std::snprintf(text, sizeof text, TextLocal("%.60s が読めません (%zu バイト目)"), Where.c_str(), 16 + Tokens.Offset());
        reason = text;
        return false;
    }

    // A mark of its own, apart from X_IndexNone, which stands for a bad index in a Mesh that did
    // have a list. Finish replaces it, so it does not reach a mesh that was read successfully.
    static constexpr uint32 UnmaterialedFace = X_IndexNone - 1;
    TOKENS& Tokens;
    X_MESH& Out;
    std::string Where;
    std::unordered_map<std::string, X_MESH::MATERIAL> Named;
    bool MeshesFound = false, Unmaterialed = false, NormalsFound = false;
    // One Mesh's lists while it is read, kept for the next one's room.
    std::vector<vec3> Positions, MeshNormals;
    std::vector<vec2> MeshUvs;
    std::vector<uint32> Corners, NormalCorners, MeshAttributes;
    POLYGON_SPLITTER Splitter;  // its lists kept from one polygon to the next
    std::vector<std::size_t> Starts, NormalStarts;
    std::vector<X_MESH::MATERIAL> MeshMaterials;
};

}  // namespace

// out receives the body without the 16-byte header, and is empty after a failure, with reason set.
// data is not tested for null here; X_Parse does that before it calls.
bool X_Inflate(const uint8* data, std::size_t size, std::vector<uint8>& out, std::string& reason) {
    out.clear();
    if (size < 16 || std::memcmp(data, "xof ", 4) != 0) {
        reason = TextLocal("xof で始まっていません");
        return false;
    }
    BYTE_CURSOR cursor(data + 16, size - 16);
    uint32 total = 0;
    if (!cursor.Read(total) || total < 16) {
        reason = TextLocal("圧縮された .x ファイルの長さがありません");
        return false;
    }
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        reason = TextLocal("zlib を始められません");
        return false;
    }
    bool ok = true;
    while (ok && cursor.Left() > 0) {
        uint16 unpacked = 0, packed = 0;
        const uint8* block = nullptr;
        if (!cursor.Read(unpacked) || !cursor.Read(packed) || packed < 2 || !(block = cursor.Peek(packed)) ||
            block[0] != 'C' || block[1] != 'K') {
            reason = TextLocal("圧縮された .x ファイルのブロックが途中で終わっています");
            ok = false;
            break;
        }
        cursor.Skip(packed);
        // The stored length includes the header: 40016 allows 40000 bytes, say blocks of 32768 and
        // 7232. total is at least 16 by the check above, so the subtraction cannot wrap. Testing
        // before the resize keeps the output within the declared length.
        if (out.size() + unpacked > static_cast<uint64>(total) - 16) {
            reason = TextLocal("圧縮された .x ファイルの展開後の長さが合いません");
            ok = false;
            break;
        }
        // Each block is a deflate stream of its own that may refer back to
        // the 32 KiB before it.
        const std::size_t start = out.size();
        out.resize(start + unpacked);
        inflateReset(&z);
        if (start > 0) {
            // The pointer is taken after the resize, which may have moved the buffer. For a block
            // starting at 65536 the window begins at 32768; a second block after a short first one
            // gets just what there is.
            const std::size_t window = start < 32768 ? start : 32768;
            inflateSetDictionary(&z, out.data() + start - window, static_cast<uInt>(window));
        }
        // The packed length counts the two letters "CK", which are not part of the deflate data;
        // packed was checked to be at least 2, so the subtraction holds.
        z.next_in = const_cast<Bytef*>(block + 2);
        z.avail_in = packed - 2u;
        z.next_out = out.data() + start;
        z.avail_out = unpacked;
        const int r = inflate(&z, Z_FINISH);
        // Z_BUF_ERROR with a full output means the bytes are all there but the stream's end was
        // not reached, which is accepted. Either way the block must fill exactly the length it
        // declared.
        if ((r != Z_STREAM_END && !(r == Z_BUF_ERROR && z.avail_out == 0)) || z.avail_out != 0) {
            reason = TextLocal("圧縮された .x ファイルのブロックを展開できません");
            ok = false;
        }
    }
    inflateEnd(&z);
    // The loop refuses too much output; this catches too little, such as a file cut off between
    // two blocks.
    if (ok && out.size() + 16 != total) {
        reason = TextLocal("圧縮された .x ファイルの展開後の長さが合いません");
        ok = false;
    }
    if (!ok) out.clear();
    return ok;
}

// mesh is replaced at once and is left empty after any failure, so a caller never sees half a
// file. reason is written only on failure.
bool X_Parse(const uint8* data, std::size_t size, X_MESH& mesh, std::string& reason) {
    mesh = X_MESH{};
    if (!data || size < 16 || std::memcmp(data, "xof ", 4) != 0) {
        reason = TextLocal("xof で始まる .x ファイルではありません");
        return false;
    }
    // Bytes 4 to 7, the version, are not looked at. The four letters that follow choose the token
    // stream and whether the body is compressed.
    const std::string_view format(reinterpret_cast<const char*>(data) + 8, 4);
    const std::string_view floats(reinterpret_cast<const char*>(data) + 12, 4);
    if (floats != "0032" && floats != "0064") {
        reason = TextLocal("浮動小数点数の大きさ (0032 か 0064) が読めません");
        return false;
    }
    const bool doubles = floats == "0064";
    const bool text = format == "txt " || format == "tzip";
    if (!text && format != "bin " && format != "bzip") {
        reason = TextLocal("形式 (txt, bin, tzip, bzip) が読めません");
        return false;
    }
    // Declared out here because the token stream points into it: it has to live until the parser
    // is done. What the mesh keeps of names and files is copied into strings.
    std::vector<uint8> inflated;
    const uint8* body = data + 16;
    std::size_t bodySize = size - 16;
    if (format == "tzip" || format == "bzip") {
        if (!X_Inflate(data, size, inflated, reason)) return false;
        body = inflated.data();
        bodySize = inflated.size();
    }
    bool read;
    // The float size is checked for text files as well, but has no effect on them, since their
    // numbers are spelled out.
    if (text) {
        X_TEXT tokens(body, bodySize);
        read = X_PARSER<X_TEXT>(tokens, mesh).File(reason);
    } else {
        X_BINARY tokens(body, bodySize, doubles);
        read = X_PARSER<X_BINARY>(tokens, mesh).File(reason);
    }
    if (!read) mesh = X_MESH{};
    return read;
}

}  // namespace QKL
