/*
 * Creates, fills and frees the device-side record of a model slot, QK.ModelRender[slot], behind
 * functions that take plain slot and texture numbers. ModelRenderCreate comes first: while a slot
 * has no record, the unlock does nothing and the loads and the share return false. The loads need
 * QK.Device as well. For each texture index the record keeps at most one source to load from
 * again, a path or a copy of the bytes, so each kind of load clears the other's.
 */
#include "model/win32/model3_render.h"

#include <new>

#include "core/platform.h"
#include "core/win32/com_release.h"
#include "core/win32/qk.h"
#include "render/win32/texture_load.h"

namespace QKL {

void MODEL3_RENDER::BuffersRelease() {
    Release(VertexBuffers);
    Release(IndexBuffers);
    for (int32 g = 0; g < MaterialMax; ++g) {
        Release(GroupVertexBuffers[g]);
        Release(GroupIndexBuffers[g]);
        PrimitiveCounts[g] = 0;
        // Swapping with an empty vector gives the memory back, where clear() would keep the
        // capacity.
        std::vector<VERTEX_NORMAL>().swap(SkinVertices[g]);
    }
    Static.Release();
}

MODEL3_RENDER::~MODEL3_RENDER() {
    BuffersRelease();
    Release(Textures);
}

namespace Platform {

bool ModelRenderCreate(int32 slot) {
    // The empty parentheses zero the record's raw pointers and counts before its members are
    // constructed; without them the destructor would release garbage pointers. When allocation
    // fails the slot's former record is gone too.
    QK.ModelRender[slot].reset(new (std::nothrow) MODEL3_RENDER());
    return QK.ModelRender[slot] != nullptr;
}

void ModelRenderRelease(int32 slot) { QK.ModelRender[slot].reset(); }

void ModelTextureUnlock(int32 slot, int32 index) {
    MODEL3_RENDER* render = QK.ModelRender[slot].get();
    if (render && render->Textures[index]) render->Textures[index]->UnlockRect(0);
}

bool ModelTextureLoad(int32 slot, int32 index, const char* path, int32* width, int32* height) {
    *width = *height = 0;
    MODEL3_RENDER* render = QK.ModelRender[slot].get();
    if (!render || !QK.Device) return false;
    float size[2] = {0, 0};  // what a load that asks for nothing reports
    TextureLoad(QK.Device, &render->Textures[index], path, size);
    *width = static_cast<int32>(size[0]);
    *height = static_cast<int32>(size[1]);
    // (A null path asks for nothing and leaves the texture, and its file, as they were.)
    if (path) {
        render->TextureFiles[index] = render->Textures[index] ? TextureFullPath(path) : std::string();
        render->TextureBytes[index].clear();
    }
    return render->Textures[index] != nullptr;
}

bool ModelTextureBytesLoad(int32 slot, int32 index, const uint8* data, std::size_t size, int32* width, int32* height) {
    *width = *height = 0;
    MODEL3_RENDER* render = QK.ModelRender[slot].get();
    if (!render || !QK.Device) return false;
    float got[2] = {0, 0};
    TextureBytesLoad(QK.Device, &render->Textures[index], data, size, got);
    *width = static_cast<int32>(got[0]);
    *height = static_cast<int32>(got[1]);
    render->TextureFiles[index].clear();
    if (render->Textures[index]) render->TextureBytes[index].assign(data, data + size);
    else render->TextureBytes[index].clear();
    return render->Textures[index] != nullptr;
}

bool ModelTextureShare(int32 slot, int32 from, int32 to) {
    MODEL3_RENDER* render = QK.ModelRender[slot].get();
    if (!render || !render->Textures[from] || from == to) return false;
    // Each index owns one reference, hence the AddRef below. With from equal to to, this release
    // could destroy the very texture about to be shared, so that case is turned away above.
    Release(render->Textures[to]);
    render->Textures[to] = render->Textures[from];
    render->Textures[to]->AddRef();
    render->TextureFiles[to] = render->TextureFiles[from];
    render->TextureBytes[to] = render->TextureBytes[from];
    return true;
}

}  // namespace Platform

}  // namespace QKL
