// The fixed effect scenes of render modes 5 and 6: slot 0's geometry
// normal-mapped through BumpMap.fx, and a ground mesh through BumpGround.fx.
// Both are created on their first draw and draw nothing in that frame.
#pragma once
#include <d3dx9.h>

#include <vector>

#include "core/qk_types.h"

namespace QKL {

// Bump-map vertex: position, normal, tangent, one texture coordinate.
struct BUMP_VERTEX {
    float X, Y, Z;
    float NX, NY, NZ;
    float TX, TY, TZ;
    float U, V;
};
static_assert(sizeof(BUMP_VERTEX) == 44, "the bump-map declaration is 44 bytes");

// Vertices one bump-map draw call takes at most; a material is drawn in parts.
inline constexpr int32 BumpVerticesMax = 1020;

struct BUMP_MAP {
    uint8 Ready = 0;  // 0: (re)create the resources at the next render-mode-5 draw
    IDirect3DTexture9* NormalMap = nullptr;
    IDirect3DVertexDeclaration9* Declaration = nullptr;
    D3DXHANDLE Technique = nullptr;
    D3DXHANDLE WVP = nullptr, LightDir = nullptr, Color = nullptr, EyePos = nullptr, DecaleTex = nullptr,
               NormalMapParameter = nullptr;
    float Time = 0;  // +0.01 per draw
};

struct BUMP_GROUND_MESH {
    ID3DXMesh* Mesh = nullptr;
    std::vector<D3DMATERIAL9> Materials;  // ambient set to diffuse
    std::vector<IDirect3DTexture9*> Textures;  // one per material, null for none
};

struct BUMP_GROUND {
    uint8 Loaded = 0;
    IDirect3DTexture9* ColorTexture = nullptr;
    IDirect3DTexture9* NormalTexture = nullptr;
    BUMP_GROUND_MESH Meshes[3];
    float Time = 0;  // +0.01 per draw
};

struct BUMP_STATE {
    BUMP_MAP Map;
    BUMP_GROUND Ground;
};

}  // namespace QKL
