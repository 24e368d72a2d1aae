// Device resources of the fixed-function effects: the blob image and the
// tint quad of the shadows, the ramp of toon shading. All live in the
// managed pool, so a reset keeps them; a device change releases them and
// they come back on their next use (the ramp with the new device).
#pragma once
#include <d3d9.h>

namespace QKL {

struct FIXED_EFFECTS {
    IDirect3DTexture9* ShadowBlobTexture = nullptr;  // System\shadow2d.png, loaded at the first blob frame
    IDirect3DVertexBuffer9* TintQuad = nullptr;      // four pre-transformed vertices over the back buffer
    IDirect3DTexture9* ToonRamp = nullptr;           // System\Toon.JPG
};

// A tint-quad vertex: D3DFVF_XYZRHW | D3DFVF_DIFFUSE.
struct TINT_VERTEX {
    float X, Y, Z, RHW;
    DWORD Color;
};
static_assert(sizeof(TINT_VERTEX) == 20, "the tint quad is 80 bytes");

}  // namespace QKL
