// The constant table ("CTAB" comment): a header, one record per constant,
// one type record each, then the names; offsets count from the table's start.
#include "tools/fx/fx_constants.h"

#include <cstring>
#include <string>

namespace QKL {

namespace {

constexpr uint32 CommentToken = 0xfffe;
constexpr uint32 TableTag = 0x42415443;  // "CTAB"
constexpr uint16 RegisterSetFloat4 = 2;
// The sizes of the fixed records. Offsets in the table are worked out from them, so they must
// match the fields written below.
constexpr uint32 HeaderBytes = 28, ConstantBytes = 20, TypeBytes = 16;

// Both ends of the range count. A state with a literal value is refused, since it names no
// parameter to bind.
bool IsConstantState(const FX_STATE& state, uint32 first, uint32 last) {
    return state.Operation >= first && state.Operation <= last && state.Value.Kind == FX_VALUE::Reference;
}

// A growing byte buffer addressed by offset. Offsets stay valid when Reserve or Text reallocates
// it, where pointers would not. Word and Half only overwrite, so their bytes must already be
// reserved.
class TABLE {
public:
    void Word(uint32 at, uint32 w) { std::memcpy(&Bytes[at], &w, 4); }
    void Half(uint32 at, uint16 h) { std::memcpy(&Bytes[at], &h, 2); }
    uint32 Reserve(uint32 count) {
        const uint32 at = static_cast<uint32>(Bytes.size());
        Bytes.resize(at + count, 0);
        return at;
    }
    uint32 Text(const std::string& s) {
        // The extra byte is already zero from Reserve and ends the string.
        const uint32 at = Reserve(static_cast<uint32>(s.size() + 1));
        std::memcpy(&Bytes[at], s.c_str(), s.size());
        return at;
    }
    std::vector<uint8> Bytes;
};

}  // namespace

bool FX_StateBindsVertexConstants(const FX_STATE& state) { return IsConstantState(state, 0x94, 0x9b); }
bool FX_StateBindsPixelConstants(const FX_STATE& state) { return IsConstantState(state, 0x9c, 0xa3); }

bool FX_ConstantTableInsert(const FX_EFFECT& effect, const std::vector<FX_BINDING>& bindings, std::vector<uint8>* code) {
    // A refusal here or at the version check leaves the code untouched.
    if (code->size() < 4 || code->size() % 4) return false;
    uint32 version;
    std::memcpy(&version, code->data(), 4);
    // The top half of the first token tells the shader kind: 0xfffe for vertex, 0xffff for pixel.
    const uint32 kind = version >> 16;
    if (kind != 0xfffe && kind != 0xffff) return false;

    TABLE t;
    // The header must be reserved first so that it sits at offset 0. Constants and types follow as
    // whole arrays, and names are appended behind them. Fields not written later stay zero.
    t.Reserve(HeaderBytes);
    const uint32 count = static_cast<uint32>(bindings.size());
    const uint32 constants = t.Reserve(count * ConstantBytes);
    const uint32 types = t.Reserve(count * TypeBytes);
    for (uint32 i = 0; i < count; ++i) {
        // Each binding's Parameter must be a valid index into the effect's parameters.
        const FX_PARAMETER& p = effect.Parameters[static_cast<std::size_t>(bindings[i].Parameter)];
        // Zero elements means a plain value, which counts as one.
        const uint32 elements = p.Type.Elements ? p.Type.Elements : 1;
        // A matrix of rows takes a register per row, anything else one per element.
        const uint32 perElement = p.Type.Class == FxMatrixRows      ? p.Type.Rows
                                  : p.Type.Class == FxMatrixColumns ? p.Type.Columns
                                                                    : 1;
        const uint32 c = constants + i * ConstantBytes, ty = types + i * TypeBytes;
        t.Word(c + 0, t.Text(p.Name));
        t.Half(c + 4, RegisterSetFloat4);
        t.Half(c + 6, static_cast<uint16>(bindings[i].Register));
        // Registers in total: an array of three row matrices with four rows takes 12.
        t.Half(c + 8, static_cast<uint16>(perElement * elements));
        t.Word(c + 12, ty);
        t.Half(ty + 0, static_cast<uint16>(p.Type.Class));
        t.Half(ty + 2, static_cast<uint16>(p.Type.Type));
        t.Half(ty + 4, static_cast<uint16>(p.Type.Rows));
        t.Half(ty + 6, static_cast<uint16>(p.Type.Columns));
        t.Half(ty + 8, static_cast<uint16>(elements));
    }
    // Major and minor version are the low two bytes: 0xffff0200 becomes ps_2_0.
    const std::string target = std::string(kind == 0xfffe ? "vs_" : "ps_") + std::to_string((version >> 8) & 0xff) + "_" +
                               std::to_string(version & 0xff);
    t.Word(0, HeaderBytes);
    t.Word(4, t.Text("QKL fxpack"));
    t.Word(8, version);
    t.Word(12, count);
    t.Word(16, constants);
    t.Word(24, t.Text(target));
    // Names end at odd offsets, but the comment's length is in whole words, so the table is padded
    // with zeros.
    t.Bytes.resize((t.Bytes.size() + 3) / 4 * 4, 0);

    // The comment right after the version token: its length in words, the tag, the table.
    const uint32 words = 1 + static_cast<uint32>(t.Bytes.size() / 4);
    std::vector<uint8> comment(8);
    // The length sits in the upper half of the token and leaves out the token itself. It must fit
    // in 15 bits.
    const uint32 token = CommentToken | words << 16;
    std::memcpy(&comment[0], &token, 4);
    std::memcpy(&comment[4], &TableTag, 4);
    comment.insert(comment.end(), t.Bytes.begin(), t.Bytes.end());
    // The version token has to stay first, so the comment goes in after its four bytes.
    code->insert(code->begin() + 4, comment.begin(), comment.end());
    return true;
}

}  // namespace QKL
