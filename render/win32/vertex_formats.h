// The device's names for the vertex layouts of render/vertex.h: one format
// per layout, beside nothing else, so a draw names what its vertices hold.
#pragma once
#include <d3d9.h>

#include "render/vertex.h"

namespace QKL {

constexpr DWORD FVF_VERTEX3D = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;
constexpr DWORD FVF_VERTEX2D = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr DWORD FVF_VERTEX_NORMAL = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;  // 0x152
constexpr DWORD FVF_VERTEX_WEIGHT_NORMAL = D3DFVF_XYZB1 | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr DWORD FVF_VERTEX_WEIGHT_BONES = D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

}  // namespace QKL
