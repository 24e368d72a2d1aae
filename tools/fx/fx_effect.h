// The effect files of the library, read from their source text and written
// as the compiled effect binary (fx_2_0) that the platform's effect loader
// takes from memory. The source is the subset the library's own .fx files
// use: parameters with their types, arrays, semantics, annotations and
// initial values; textures; samplers with sampler_state blocks; techniques
// and passes whose states are constants, parameter references or shaders
// written as inline assembly.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/qk_types.h"

namespace QKL {

// Parameter classes and types, numbered as the effect binary stores them.
enum FX_CLASS : uint32 { FxScalar = 0, FxVector = 1, FxMatrixRows = 2, FxMatrixColumns = 3, FxObject = 4 };
enum FX_TYPE : uint32 {
    FxVoid = 0,
    FxBool = 1,
    FxInt = 2,
    FxFloat = 3,
    FxString = 4,
    FxTexture = 5,
    FxTexture1D = 6,
    FxTexture2D = 7,
    FxTexture3D = 8,
    FxTextureCube = 9,
    FxSampler = 10,
    FxSampler1D = 11,
    FxSampler2D = 12,
    FxSampler3D = 13,
    FxSamplerCube = 14,
    FxPixelShader = 15,
    FxVertexShader = 16,
};

struct FX_TYPEDEF {
    uint32 Type = FxVoid;
    uint32 Class = FxScalar;
    uint32 Rows = 0;
    uint32 Columns = 0;
    uint32 Elements = 0;  // 0: not an array

    bool IsNumeric() const { return Class != FxObject; }
    bool IsTexture() const { return Type >= FxTexture && Type <= FxTextureCube; }
    bool IsSampler() const { return Type >= FxSampler && Type <= FxSamplerCube; }
    bool IsShader() const { return Type == FxPixelShader || Type == FxVertexShader; }
    uint32 NumericBytes() const { return 4 * Rows * Columns * (Elements ? Elements : 1); }
};

struct FX_STATE;

// What a parameter, an annotation or a state is set to.
struct FX_VALUE {
    enum KIND { None, Numbers, String, Reference, Shader, SamplerStates };
    KIND Kind = None;
    std::vector<uint32> Words;    // Numbers: the bits, in the type's own number format
    std::string Text;             // String: the string; Reference: the parameter's name; Shader: the assembly
    int32 Line = 0;               // Shader: the source line the assembly starts on
    std::vector<FX_STATE> States;  // SamplerStates
};

struct FX_STATE {
    uint32 Operation = 0;  // row of the effect loader's state table
    uint32 Index = 0;      // the [n] of the state: stage, sampler or register
    FX_TYPEDEF Type;       // of a constant; references and shaders take theirs when written
    FX_VALUE Value;
    int32 Line = 0;
};

struct FX_ANNOTATION {
    std::string Name;
    FX_TYPEDEF Type;
    FX_VALUE Value;
};

struct FX_PARAMETER {
    std::string Name;
    std::string Semantic;
    FX_TYPEDEF Type;
    FX_VALUE Value;  // None: zeros
    std::vector<FX_ANNOTATION> Annotations;
    int32 Line = 0;
};

struct FX_PASS {
    std::string Name;
    std::vector<FX_ANNOTATION> Annotations;
    std::vector<FX_STATE> States;
};

struct FX_TECHNIQUE {
    std::string Name;
    std::vector<FX_ANNOTATION> Annotations;
    std::vector<FX_PASS> Passes;
};

struct FX_EFFECT {
    std::vector<FX_PARAMETER> Parameters;
    std::vector<FX_TECHNIQUE> Techniques;

    int32 ParameterFind(std::string_view name) const;  // its index, or -1
};

// Where and why reading or writing stopped; Message() is "file(line): error: text".
struct FX_ERROR {
    std::string File;
    int32 Line = 0;
    std::string Text;

    std::string Message() const;
};

// The effect loader's state table: a state's row by its source name (any
// case), and what its constant values may be.
enum FX_STATE_VALUES : uint8 { FxValueInt, FxValueBool, FxValueFloat, FxValueCull, FxValueFill, FxValueShade,
                               FxValueBlend, FxValueBlendOp, FxValueCompare, FxValueFilter, FxValueAddress,
                               FxValueShader, FxValueTexture, FxValueSampler, FxValueConstant };
struct FX_STATE_INFO {
    const char* Name;
    uint32 Operation;
    FX_STATE_VALUES Values;
};
const FX_STATE_INFO* FX_StateFind(std::string_view name);

// Names of states and their constants compare without regard to case.
bool FX_SameName(std::string_view a, const char* b);

// Reads an effect's source. file names the source in error messages.
bool FX_Parse(std::string_view source, const std::string& file, FX_EFFECT* effect, FX_ERROR* error);

// Turns shader assembly into shader byte code; false with the assembler's
// messages in *messages and, when they tell it, the failing line of the
// assembly (from 1) in *line.
using FX_ASSEMBLER =
    std::function<bool(const std::string& assembly, std::vector<uint8>* code, std::string* messages, int32* line)>;

// Writes the compiled effect binary.
bool FX_Write(const FX_EFFECT& effect, const FX_ASSEMBLER& assemble, const std::string& file, std::vector<uint8>* out,
              FX_ERROR* error);

}  // namespace QKL
