// The effect-file reader and the effect binary writer: the declarations the
// library's .fx files use, the errors that stop the build, and the layout the
// platform's effect loader reads.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "tools/fx/fx_constants.h"
#include "tools/fx/fx_effect.h"

namespace {

using namespace QKL;

// An assembler stand-in: a version token, then the end token.
bool FakeAssemble(const std::string& assembly, std::vector<uint8>* code, std::string* messages, int32* line) {
    // Text containing "bad" is the switch for the failure path. The reported line is fixed at 2,
    // wherever the word stands, and code is left untouched.
    if (assembly.find("bad") != std::string::npos) {
        *messages = "Line 2: unknown instruction";
        *line = 2;
        return false;
    }
    // The version token follows the shader kind: text with "ps_" in it gets 0xffff0200, and other
    // text gets 0xfffe0200. With the end token that makes 8 bytes, the smallest program the writer
    // can insert a constant table into.
    const uint32 words[2] = {assembly.find("ps_") != std::string::npos ? 0xffff0200u : 0xfffe0200u, 0x0000ffffu};
    code->resize(8);
    std::memcpy(code->data(), words, 8);
    return true;
}

// Looks up sample names and compares their operation numbers. CULLMODE is found despite its
// capitals, so the lookup ignores case. Neighbours such as 0x66 and 0x67, or 0x92 to 0x94, are
// listed together so that a slip of one between groups shows up.
TEST(FxStates, RowsFollowTheLoadersTable) {
    const struct {
        const char* Name;
        uint32 Operation;
    } rows[] = {{"ZEnable", 0x00},      {"CULLMODE", 0x08},     {"Lighting", 0x30},      {"BlendOpAlpha", 0x66},
                {"ColorOp", 0x67},      {"VertexShader", 0x92}, {"PixelShader", 0x93},   {"VertexShaderConstantF", 0x94},
                {"PixelShaderConstantF", 0x9c}, {"Texture", 0xa4}, {"AddressU", 0xa5},   {"MinFilter", 0xaa},
                {"Sampler", 0xb2}};
    for (const auto& row : rows) {
        const FX_STATE_INFO* info = FX_StateFind(row.Name);
        // This has to stop the test, since the next line reads through the pointer.
        ASSERT_NE(info, nullptr) << row.Name;
        EXPECT_EQ(info->Operation, row.Operation) << row.Name;
    }
    EXPECT_EQ(FX_StateFind("NoSuchState"), nullptr);
}

TEST(FxParse, DeclarationsKeepTheirTypesValuesAndStates) {
    const char* source = R"(
// comment
row_major float4x4 Bones[3] : WORLD < string UIName = "bones"; int Order = 2; >;
float4 Light = {0.5, -1, 2.0f, 0};
float Scale = 0.25;
bool Enabled = true;
column_major float3x4 Frame;
textureCUBE Env;
samplerCUBE EnvSampler = sampler_state { Texture = <Env>; MinFilter = LINEAR; AddressU = CLAMP; };
technique Main < int Level = 1; >
{
    pass P0
    {
        CullMode = NONE;
        ZWriteEnable = FALSE;
        AlphaRef = 0x10;
        VertexShaderConstantF[4] = <Light>;
        Sampler[1] = (EnvSampler);
        VertexShader = asm { vs_2_0
            mov oPos, v0 };
        PixelShader = NULL;
    }
    pass { }
}
)";
    FX_EFFECT e;
    FX_ERROR error;
    ASSERT_TRUE(FX_Parse(source, "t.fx", &e, &error)) << error.Message();
    ASSERT_EQ(e.Parameters.size(), 7u);
    const FX_PARAMETER& bones = e.Parameters[0];
    EXPECT_EQ(bones.Semantic, "WORLD");
    EXPECT_EQ(bones.Type.Class, FxMatrixRows);
    EXPECT_EQ(bones.Type.Elements, 3u);
    // Three elements of 4 x 4 floats at 4 bytes each: 3 x 64 = 192 bytes.
    EXPECT_EQ(bones.Type.NumericBytes(), 3u * 64);
    ASSERT_EQ(bones.Annotations.size(), 2u);
    EXPECT_EQ(bones.Annotations[0].Value.Text, "bones");
    EXPECT_EQ(bones.Annotations[1].Value.Words, std::vector<uint32>{2});

    const FX_PARAMETER& light = e.Parameters[1];
    EXPECT_EQ(light.Type.Class, FxVector);
    EXPECT_EQ(light.Type.Columns, 4u);
    float values[4];
    // Words holds the bit patterns of the floats, so they are copied out as bytes. Converting the
    // integers would give other numbers.
    std::memcpy(values, light.Value.Words.data(), 16);
    EXPECT_EQ(values[1], -1.0f);
    EXPECT_EQ(values[2], 2.0f);
    // A bool takes a whole word, with true stored as 1.
    EXPECT_EQ(e.Parameters[3].Value.Words, std::vector<uint32>{1});
    EXPECT_EQ(e.Parameters[4].Type.Class, FxMatrixColumns);
    // column_major changes the class but does not swap the dimensions: float3x4 still has 3 rows.
    EXPECT_EQ(e.Parameters[4].Type.Rows, 3u);
    EXPECT_EQ(e.Parameters[5].Type.Type, FxTextureCube);
    const FX_PARAMETER& sampler = e.Parameters[6];
    ASSERT_EQ(sampler.Value.States.size(), 3u);
    // A name in angle brackets stays a reference to the parameter and is not replaced by its
    // value.
    EXPECT_EQ(sampler.Value.States[0].Value.Kind, FX_VALUE::Reference);
    EXPECT_EQ(sampler.Value.States[1].Value.Words, std::vector<uint32>{2});  // LINEAR
    EXPECT_EQ(sampler.Value.States[2].Value.Words, std::vector<uint32>{3});  // CLAMP

    ASSERT_EQ(e.Techniques.size(), 1u);
    // The second pass has neither name nor states and still counts.
    ASSERT_EQ(e.Techniques[0].Passes.size(), 2u);
    const std::vector<FX_STATE>& states = e.Techniques[0].Passes[0].States;
    ASSERT_EQ(states.size(), 7u);
    EXPECT_EQ(states[0].Value.Words, std::vector<uint32>{1});  // cull NONE
    EXPECT_EQ(states[2].Value.Words, std::vector<uint32>{16});
    // The number in brackets is kept in Index, apart from the value: register 4 here, sampler 1 in
    // the next state.
    EXPECT_EQ(states[3].Index, 4u);
    EXPECT_EQ(states[4].Index, 1u);
    EXPECT_EQ(states[5].Value.Kind, FX_VALUE::Shader);
    // A shader remembers the line its asm block opens on. The writer needs it to turn the
    // assembler's own line numbers into lines of the source.
    EXPECT_EQ(states[5].Value.Line, 19);
    EXPECT_NE(states[5].Value.Text.find("mov oPos, v0"), std::string::npos);
    // NULL gives a state with empty shader text; the state itself is not dropped.
    EXPECT_TRUE(states[6].Value.Text.empty());
}

TEST(FxParse, ErrorsNameTheLine) {
    const struct {
        const char* Source;
        int32 Line;
        const char* Text;
    } cases[] = {
        {"float4 A = {1, 2, 3};", 1, "expected 4 values, found 3"},
        {"\n\nfloat4 A\n", 4, "expected ';'"},
        {"float A;\nfloat A;", 2, "'A' is declared twice"},
        {"technique T {\n pass P { CullMode = SIDEWAYS; } }", 2, "'SIDEWAYS' is not a value of state 'CullMode'"},
        {"technique T { pass P {\n Texture[0] = <Missing>; } }", 2, "'Missing' is not a declared parameter"},
        {"float4 A;\ntechnique T { pass P { Sampler[0] = (A); } }", 2, "not of a type state 'Sampler' takes"},
        {"technique T { pass P { Shininess = 1; } }", 1, "unknown state 'Shininess'"},
        {"#include \"other.fx\"", 1, "preprocessor lines are not supported"},
        {"technique T { pass P { VertexShader = compile vs_2_0 main(); } }", 1, "compiled HLSL shaders are not supported"},
        {"float4 main(float4 p : POSITION) : POSITION { return p; }", 1, "functions are not supported"},
        {"/* open\n", 1, "comment is not closed"},
        {"technique T { pass P {\n VertexShader = asm { vs_2_0\n mov oPos, v0", 2, "asm block is not closed"},
        {"technique T { }", 1, "technique 'T' has no pass"},
        {"sampler S = sampler_state { CullMode = NONE; };", 1, "'CullMode' is not a sampler state"},
        {"float4 A = {1, 2, 3, 4}", 1, "expected ';'"},
        {"float5 A;", 1, "unknown type 'float5'"},
        {"int A = 33333333333333333333;", 1, "does not fit an int"},
        {"float A = 1e300;", 1, "does not fit a float"},
    };
    for (const auto& c : cases) {
        // A new effect and error for each case, so no declaration or message carries over from the
        // case before.
        FX_EFFECT e;
        FX_ERROR error;
        EXPECT_FALSE(FX_Parse(c.Source, "broken.fx", &e, &error)) << c.Source;
        EXPECT_EQ(error.Line, c.Line) << c.Source;
        EXPECT_NE(error.Text.find(c.Text), std::string::npos) << c.Source << " -> " << error.Text;
        // rfind with start position 0 can match only at the beginning, which makes this a test of
        // the message's prefix.
        EXPECT_EQ(error.Message().rfind("broken.fx(" + std::to_string(c.Line) + "): error: ", 0), 0u) << error.Message();
    }
}

// Copies the four bytes, so the offset needs no alignment. An offset just past the end yields 0
// and reads nothing outside the vector.
uint32 Word(const std::vector<uint8>& b, uint32 at) {
    uint32 w = 0;
    if (at + 4 <= b.size()) std::memcpy(&w, &b[at], 4);
    return w;
}

// Offsets in the file count from byte 8, after the version word and the size word. A name is a
// length followed by its characters, and the length includes the closing zero: "WVP" is stored
// with length 4, hence size - 1. Length 0 gives an empty string.
std::string NameAt(const std::vector<uint8>& b, uint32 offset) {
    const uint32 size = Word(b, 8 + offset);
    return size ? std::string(reinterpret_cast<const char*>(&b[8 + offset + 4]), size - 1) : std::string();
}

// Writes a small effect and walks the result with one cursor, at. The records follow each other
// without padding, so each step must add the exact size of the record just passed; one wrong step
// makes the later checks read the wrong words.
TEST(FxWrite, LaysOutWhatTheLoaderReads) {
    const char* source = R"(row_major float4x4 WVP : WORLDVIEWPROJECTION;
float4 Tint = {1, 0, 0, 1};
technique Draw
{
    pass P0
    {
        ZEnable = TRUE;
        VertexShaderConstantF[0] = <WVP>;
        PixelShaderConstantF[2] = <Tint>;
        VertexShader = asm { vs_2_0 };
        PixelShader = asm { ps_2_0 };
    }
}
)";
    FX_EFFECT e;
    FX_ERROR error;
    ASSERT_TRUE(FX_Parse(source, "t.fx", &e, &error)) << error.Message();
    std::vector<uint8> b;
    ASSERT_TRUE(FX_Write(e, FakeAssemble, "t.fx", &b, &error)) << error.Message();
    ASSERT_EQ(Word(b, 0), 0xfeff0901u);
    // The second word is the size of the data area that starts at byte 8. The counts and records
    // come right after that area.
    uint32 at = 8 + Word(b, 4);
    EXPECT_EQ(Word(b, at), 2u);      // parameters
    EXPECT_EQ(Word(b, at + 4), 1u);  // techniques
    // The header has four words, of which the first two are checked.
    at += 16;
    // The first parameter: its type definition, named, with its semantic.
    const uint32 type = 8 + Word(b, at);
    EXPECT_EQ(Word(b, type), uint32{FxFloat});
    EXPECT_EQ(Word(b, type + 4), uint32{FxMatrixRows});
    // Two steps lead to the name: the type definition holds an offset, and the length and
    // characters lie at that offset in the data area.
    EXPECT_EQ(NameAt(b, Word(b, type + 8)), "WVP");
    EXPECT_EQ(NameAt(b, Word(b, type + 12)), "WORLDVIEWPROJECTION");
    EXPECT_EQ(Word(b, type + 20), 4u);                // rows
    at += 16 * 2;                                     // two parameters without annotations
    EXPECT_EQ(NameAt(b, Word(b, at)), "Draw");        // the technique
    EXPECT_EQ(Word(b, at + 8), 1u);                   // passes
    at += 12;
    EXPECT_EQ(NameAt(b, Word(b, at)), "P0");
    // The constant bindings are not states: ZEnable and the two shaders remain.
    ASSERT_EQ(Word(b, at + 8), 3u);
    // Each state takes 16 bytes and begins with its operation, so the three operations lie at 12,
    // 28 and 44 bytes from the start of the pass.
    EXPECT_EQ(Word(b, at + 12), 0x00u);
    EXPECT_EQ(Word(b, at + 12 + 16), 0x92u);
    EXPECT_EQ(Word(b, at + 12 + 32), 0x93u);
    at += 12 + 3 * 16;
    EXPECT_EQ(Word(b, at), 0u);      // strings
    ASSERT_EQ(Word(b, at + 4), 2u);  // resources: the two shaders
    at += 8;
    // The vertex shader: technique 0, pass 0, state 1, its own code, with a
    // constant table naming WVP at c0 for four registers after the version.
    EXPECT_EQ(Word(b, at), 0u);
    // The shader is state 1 because the two constant bindings before it in the source are not
    // written as states; counting them would give 3.
    EXPECT_EQ(Word(b, at + 12), 1u);
    EXPECT_EQ(Word(b, at + 16), 0u);
    // The size in bytes covers the program together with the inserted table. The code begins after
    // the six words of the resource's header.
    const uint32 size = Word(b, at + 20);
    const uint32 code = at + 24;
    EXPECT_EQ(Word(b, code), 0xfffe0200u);
    // The low half marks a comment token, which a shader's reader skips. The high half holds the
    // comment's length and is masked off, since it depends on the table's size.
    EXPECT_EQ(Word(b, code + 4) & 0xffff, 0xfffeu);
    EXPECT_EQ(Word(b, code + 8), 0x42415443u);  // CTAB
    // Offsets inside the table count from here, after the version, the comment token and the CTAB
    // mark, and not from the start of the code.
    const uint32 table = code + 12;
    EXPECT_EQ(Word(b, table), 28u);
    EXPECT_EQ(Word(b, table + 12), 1u);
    const uint32 constant = table + Word(b, table + 16);
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[table + Word(b, constant)]), "WVP");
    EXPECT_EQ(Word(b, constant + 4), 2u | 0u << 16);   // float registers from c0
    EXPECT_EQ(Word(b, constant + 8) & 0xffff, 4u);     // four of them
    EXPECT_EQ(Word(b, code + size - 4), 0x0000ffffu);  // the end token stays last
}

TEST(FxWrite, AssemblyErrorsNameTheSourceLine) {
    const char* source = "technique T\n{\n    pass P\n    {\n        VertexShader = asm {\n            vs_2_0\n            bad r0\n        };\n    }\n}\n";
    FX_EFFECT e;
    FX_ERROR error;
    ASSERT_TRUE(FX_Parse(source, "t.fx", &e, &error)) << error.Message();
    std::vector<uint8> b;
    ASSERT_FALSE(FX_Write(e, FakeAssemble, "t.fx", &b, &error));
    // The block starts on line 5 with the text after '{'; its line 2 is vs_2_0's line.
    EXPECT_EQ(error.Message(), "t.fx(6): error: shader assembly failed: Line 2: unknown instruction");
}

TEST(FxWrite, SharedShaderNeedsTheSameBindingsEverywhere) {
    const char* source = R"(float4 A; float4 B;
VertexShader Shared = asm { vs_2_0 };
technique T
{
    pass P0 { VertexShaderConstantF[0] = <A>; VertexShader = (Shared); }
    pass P1 { VertexShaderConstantF[0] = <B>; VertexShader = (Shared); }
}
)";
    FX_EFFECT e;
    FX_ERROR error;
    ASSERT_TRUE(FX_Parse(source, "t.fx", &e, &error)) << error.Message();
    std::vector<uint8> b;
    EXPECT_FALSE(FX_Write(e, FakeAssemble, "t.fx", &b, &error));
    EXPECT_EQ(error.Line, 6);
    EXPECT_NE(error.Text.find("'Shared' is used by passes that bind other constants"), std::string::npos);
}

// Runs the library's own effect files through reader and writer. The shaders are not really
// assembled, but FakeAssemble still refuses a shader whose text contains "bad".
TEST(FxParse, TheLibrarysEffectFilesRead) {
    for (const char* name : {"Bone", "BumpGround", "BumpMap", "HLSL_2D", "Reflection"}) {
        std::ifstream in(std::string(QKL_SOURCE_DIR) + "/data/System/HLSL/" + name + ".fx", std::ios::binary);
        ASSERT_TRUE(in) << name;
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        FX_EFFECT e;
        FX_ERROR error;
        // A file that fails here does not end the loop, so one run reports on all five.
        EXPECT_TRUE(FX_Parse(text, name, &e, &error)) << error.Message();
        std::vector<uint8> b;
        EXPECT_TRUE(FX_Write(e, FakeAssemble, name, &b, &error)) << error.Message();
    }
}

}  // namespace
