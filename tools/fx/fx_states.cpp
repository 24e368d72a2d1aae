// The effect loader's state table. A state is stored by its row number, so
// the rows below must keep the loader's order: render states in the order
// of their D3DRS values, then texture-stage states, transforms, material and
// light members, shaders, shader constants, the texture and the sampler states.
#include <cctype>

#include "tools/fx/fx_effect.h"

namespace QKL {

namespace {

// The stored row is the Operation number, not the place in this array, because the list has gaps:
// FogStart is the eighteenth entry, index 17, but its number is 0x12, which is 18. Each new entry
// therefore needs its loader number written out. Lookup goes by name and takes the first match, so
// names must differ by more than case. The parser also relies on some numbers directly: 0x92 tells
// vertex from pixel shaders, and 0xa4 to 0xb1 marks the states allowed in a sampler block.
const FX_STATE_INFO States[] = {
    {"ZEnable", 0x00, FxValueBool},
    {"FillMode", 0x01, FxValueFill},
    {"ShadeMode", 0x02, FxValueShade},
    {"ZWriteEnable", 0x03, FxValueBool},
    {"AlphaTestEnable", 0x04, FxValueBool},
    {"LastPixel", 0x05, FxValueBool},
    {"SrcBlend", 0x06, FxValueBlend},
    {"DestBlend", 0x07, FxValueBlend},
    {"CullMode", 0x08, FxValueCull},
    {"ZFunc", 0x09, FxValueCompare},
    {"AlphaRef", 0x0a, FxValueInt},
    {"AlphaFunc", 0x0b, FxValueCompare},
    {"DitherEnable", 0x0c, FxValueBool},
    {"AlphaBlendEnable", 0x0d, FxValueBool},
    {"FogEnable", 0x0e, FxValueBool},
    {"SpecularEnable", 0x0f, FxValueBool},
    {"FogColor", 0x10, FxValueInt},
    {"FogStart", 0x12, FxValueFloat},
    {"FogEnd", 0x13, FxValueFloat},
    {"FogDensity", 0x14, FxValueFloat},
    {"StencilEnable", 0x16, FxValueBool},
    {"StencilRef", 0x1b, FxValueInt},
    {"StencilMask", 0x1c, FxValueInt},
    {"StencilWriteMask", 0x1d, FxValueInt},
    {"TextureFactor", 0x1e, FxValueInt},
    {"Clipping", 0x2f, FxValueBool},
    {"Lighting", 0x30, FxValueBool},
    {"Ambient", 0x31, FxValueInt},
    {"ColorVertex", 0x33, FxValueBool},
    {"NormalizeNormals", 0x35, FxValueBool},
    {"VertexBlend", 0x3a, FxValueInt},
    {"PointSize", 0x3c, FxValueFloat},
    {"MultiSampleAntialias", 0x44, FxValueBool},
    {"IndexedVertexBlendEnable", 0x48, FxValueBool},
    {"ColorWriteEnable", 0x49, FxValueInt},
    {"BlendOp", 0x4b, FxValueBlendOp},
    {"ScissorTestEnable", 0x4e, FxValueBool},
    {"SlopeScaleDepthBias", 0x4f, FxValueFloat},
    {"SRGBWriteEnable", 0x61, FxValueBool},
    {"DepthBias", 0x62, FxValueFloat},
    {"SeparateAlphaBlendEnable", 0x63, FxValueBool},
    {"SrcBlendAlpha", 0x64, FxValueBlend},
    {"DestBlendAlpha", 0x65, FxValueBlend},
    {"BlendOpAlpha", 0x66, FxValueBlendOp},
    {"ColorOp", 0x67, FxValueInt},
    {"ColorArg0", 0x68, FxValueInt},
    {"ColorArg1", 0x69, FxValueInt},
    {"ColorArg2", 0x6a, FxValueInt},
    {"AlphaOp", 0x6b, FxValueInt},
    {"AlphaArg0", 0x6c, FxValueInt},
    {"AlphaArg1", 0x6d, FxValueInt},
    {"AlphaArg2", 0x6e, FxValueInt},
    {"ResultArg", 0x6f, FxValueInt},
    {"TexCoordIndex", 0x74, FxValueInt},
    {"TextureTransformFlags", 0x77, FxValueInt},
    {"FVF", 0x7a, FxValueInt},
    {"VertexShader", 0x92, FxValueShader},
    {"PixelShader", 0x93, FxValueShader},
    {"VertexShaderConstantF", 0x94, FxValueConstant},
    {"VertexShaderConstant", 0x97, FxValueConstant},
    {"VertexShaderConstant1", 0x98, FxValueConstant},
    {"VertexShaderConstant2", 0x99, FxValueConstant},
    {"VertexShaderConstant3", 0x9a, FxValueConstant},
    {"VertexShaderConstant4", 0x9b, FxValueConstant},
    {"PixelShaderConstantF", 0x9c, FxValueConstant},
    {"PixelShaderConstant", 0x9f, FxValueConstant},
    {"PixelShaderConstant1", 0xa0, FxValueConstant},
    {"PixelShaderConstant2", 0xa1, FxValueConstant},
    {"PixelShaderConstant3", 0xa2, FxValueConstant},
    {"PixelShaderConstant4", 0xa3, FxValueConstant},
    {"Texture", 0xa4, FxValueTexture},
    {"AddressU", 0xa5, FxValueAddress},
    {"AddressV", 0xa6, FxValueAddress},
    {"AddressW", 0xa7, FxValueAddress},
    {"BorderColor", 0xa8, FxValueInt},
    {"MagFilter", 0xa9, FxValueFilter},
    {"MinFilter", 0xaa, FxValueFilter},
    {"MipFilter", 0xab, FxValueFilter},
    {"MipMapLodBias", 0xac, FxValueFloat},
    {"MaxMipLevel", 0xad, FxValueInt},
    {"MaxAnisotropy", 0xae, FxValueInt},
    {"SRGBTexture", 0xaf, FxValueBool},
    {"Sampler", 0xb2, FxValueSampler},
};

}  // namespace

// The two names carry their length differently: a has a size and need not end in a zero, while b
// must be zero-terminated and not null. The casts keep tolower defined for bytes above 127.
bool FX_SameName(std::string_view a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    // The loop stops at the end of the shorter name, so both must end together. "Texture" against
    // "TextureFactor" agrees for seven characters, but b still has an 'F' left and the result is
    // false.
    return i == a.size() && !b[i];
}

// Whole names are compared, so "Texture" passes over the earlier "TextureFactor" and finds its own
// entry. The pointer leads into the static table: it stays valid for the whole run and must not be
// freed. An unknown name, the empty one included, gives null, which the parser turns into an
// error.
const FX_STATE_INFO* FX_StateFind(std::string_view name) {
    for (const FX_STATE_INFO& state : States)
        if (FX_SameName(name, state.Name)) return &state;
    return nullptr;
}

}  // namespace QKL
