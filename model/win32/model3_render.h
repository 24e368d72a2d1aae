// The device-side record of a model slot: bone matrices, per-material device
// buffers and the textures of the model's texture references.
#pragma once
#include <d3d9.h>

#include "model/model3.h"

namespace QKL {

// (The bone matrices live beside the model in the portable core.)
struct MODEL3_RENDER {
    IDirect3DVertexBuffer9* VertexBuffers[MaterialMax];
    IDirect3DIndexBuffer9* IndexBuffers[MaterialMax];
    int32 PrimitiveCounts[MaterialMax];
    IDirect3DTexture9* Textures[TextureMax];

    // Releases every interface it holds.
    ~MODEL3_RENDER();
};

}  // namespace QKL
