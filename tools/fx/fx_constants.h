// Constant tables for assembled shaders. Assembly names no parameters, so
// the effect's "VertexShaderConstantF[r] = <P>" bindings are written into the
// shader as the constant table compiled HLSL carries: the loader then sets
// each register from its parameter by name, whole matrices and arrays included.
#pragma once
#include <vector>

#include "tools/fx/fx_effect.h"

namespace QKL {

struct FX_BINDING {
    uint32 Register;
    int32 Parameter;  // index into the effect's parameters

    bool operator==(const FX_BINDING& o) const { return Register == o.Register && Parameter == o.Parameter; }
};

// Whether a state binds a parameter to vertex (or pixel) shader constants.
bool FX_StateBindsVertexConstants(const FX_STATE& state);
bool FX_StateBindsPixelConstants(const FX_STATE& state);

// Inserts the constant table after the version token of code; false when
// code is not shader byte code.
bool FX_ConstantTableInsert(const FX_EFFECT& effect, const std::vector<FX_BINDING>& bindings, std::vector<uint8>* code);

}  // namespace QKL
