// The device-side record of a model slot: bone matrices, per-material device
// buffers and the textures of the model's texture references.
#pragma once
#include <d3d9.h>

#include <string>
#include <vector>

#include "anim/buffer_fill.h"
#include "model/mesh_prep.h"
#include "model/model3.h"
#include "render/win32/static_draw.h"

namespace QKL {

// (The bone matrices live beside the model in the portable core.)
struct MODEL3_RENDER {
    IDirect3DVertexBuffer9* VertexBuffers[MaterialMax];
    IDirect3DIndexBuffer9* IndexBuffers[MaterialMax];
    int32 PrimitiveCounts[MaterialMax];
    // Index width of each material's index buffer: 16 bits while the welded
    // mesh has at most 65536 vertices, 32 above. What is written matches.
    D3DFORMAT IndexFormats[MaterialMax];
    IDirect3DTexture9* Textures[TextureMax];
    // The absolute path each texture was loaded from (empty for none): a new
    // device loads the same files again.
    std::string TextureFiles[TextureMax];
    // The bytes of the textures made from memory (embedded images), for the same.
    std::vector<uint8> TextureBytes[TextureMax];
    // Mode 3: the buffers of each material's bone groups.
    IDirect3DVertexBuffer9* GroupVertexBuffers[MaterialMax][BoneGroupMax];
    IDirect3DIndexBuffer9* GroupIndexBuffers[MaterialMax][BoneGroupMax];
    uint8 BoneLimitLogged;  // mode 4: the model has more bones than Bone.fx holds, and the log says so
    // Modes 1 and 2, whose vertex buffers the skin pass rewrites every
    // frame: those buffers are dynamic, in the default pool, and written
    // whole under a discarding lock (a plain lock of a managed buffer waits
    // for the device to finish the previous frame with it). These are their
    // contents, which the managed pool would have kept a copy of anyway; a
    // device reset releases the buffers and re-creates them from here.
    std::vector<VERTEX_NORMAL> SkinVertices[MaterialMax];
    // Modes 0 and 7: the materials whose assembled vertices do not change,
    // in buffers of their own.
    STATIC_DRAWS Static;

    // The vertex and index buffers, which belong to the device that made
    // them: for a device change, after which the model builds them again.
    void BuffersRelease();
    // Releases every interface it holds.
    ~MODEL3_RENDER();
};

}  // namespace QKL
