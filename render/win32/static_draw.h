// The device buffers of the CPU-assembled materials that do not change from
// frame to frame (render/static_draw_key.h): one static vertex buffer per
// material, built on the first draw that finds no buffer of its key and
// drawn from until the key changes, the model's buffers are rebuilt, or the
// device is reset (the buffers live in the default pool, so the process
// keeps no copy of them; dynamic, so that filling them opens no staging pool
// of the driver's own, see static_draw.cpp).
#pragma once
#include <d3d9.h>

#include "model/model3.h"

namespace QKL {

struct STATIC_DRAWS {
    IDirect3DVertexBuffer9* Buffers[MaterialMax] = {};
    int32 Vertices[MaterialMax] = {};  // in the buffer: three per triangle
    int32 Polygons[MaterialMax] = {};  // what the per-frame path adds to PolygonCount
    uint64 Keys[MaterialMax] = {};     // of the buffer's content; 0: none
    // The key a build failed for (out of device memory): drawn the per-frame
    // way until the key changes, without trying again every frame.
    uint64 FailedKeys[MaterialMax] = {};

    void Release();
    STATIC_DRAWS() = default;
    STATIC_DRAWS(const STATIC_DRAWS&) = delete;
    STATIC_DRAWS& operator=(const STATIC_DRAWS&) = delete;
    ~STATIC_DRAWS() { Release(); }
};

}  // namespace QKL
