// Device buffers of the models in render modes 1 to 4 (and the displaced
// copy of mode 7), rebuilt when a model asks for it.
#include <cstring>

#include "anim/buffer_fill.h"
#include "anim/skin.h"
#include "core/win32/com_release.h"
#include "core/win32/qk.h"
#include "render/win32/vertex_formats.h"

namespace QKL {

namespace {

// The whole of a skinned buffer from its copy: a discarding lock hands over
// fresh memory at once, whatever the device is still drawing from the old.
bool SkinBufferWrite(IDirect3DVertexBuffer9* buffer, const std::vector<VERTEX_NORMAL>& vertices) {
    // Filling the buffer needs it to be dynamic, since Direct3D 9 accepts a discarding lock only
    // on such buffers, and exactly as large as the vertices are now. SkinBufferMake gives both, so
    // the vector must keep its size for as long as the buffer lives. A zero offset and size lock
    // the whole buffer.
    void* data = nullptr;
    if (FAILED(buffer->Lock(0, 0, &data, D3DLOCK_DISCARD))) return false;
    std::memcpy(data, vertices.data(), sizeof(VERTEX_NORMAL) * vertices.size());
    buffer->Unlock();
    return true;
}

// A write-only managed vertex buffer of count vertices, filled by fill.
template <class VERTEX, class FILL>
IDirect3DVertexBuffer9* VertexBufferMake(IDirect3DDevice9* device, int32 count, FILL fill) {
    // The buffer is managed, so Direct3D keeps its own copy and brings it back after a device
    // reset; the release and restore pair below need not touch it. The memory handed to fill is
    // write-only: fill has to write every vertex and should read none back.
    IDirect3DVertexBuffer9* buffer = nullptr;
    if (count <= 0 || FAILED(device->CreateVertexBuffer(sizeof(VERTEX) * static_cast<UINT>(count), D3DUSAGE_WRITEONLY,
                                                       FVF_VERTEX_NORMAL, D3DPOOL_MANAGED, &buffer, nullptr)))
        return nullptr;
    void* data = nullptr;
    if (FAILED(buffer->Lock(0, 0, &data, 0))) {
        buffer->Release();
        return nullptr;
    }
    fill(static_cast<VERTEX*>(data));
    buffer->Unlock();
    return buffer;
}

// A dynamic default-pool vertex buffer holding vertices, or null.
IDirect3DVertexBuffer9* SkinBufferMake(IDirect3DDevice9* device, const std::vector<VERTEX_NORMAL>& vertices) {
    // Dynamic usage cannot be combined with the managed pool, hence the default pool. The price is
    // that the buffer must be gone before the device is reset and be made again afterwards from
    // the caller's vertices.
    IDirect3DVertexBuffer9* buffer = nullptr;
    const UINT size = static_cast<UINT>(sizeof(VERTEX_NORMAL) * vertices.size());
    if (vertices.empty() || FAILED(device->CreateVertexBuffer(size, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                                             FVF_VERTEX_NORMAL, D3DPOOL_DEFAULT, &buffer, nullptr)))
        return nullptr;
    // Callers take a non-null result as a filled buffer, so one that could not be written is given
    // up here; this relies on Release clearing the pointer it is handed.
    if (!SkinBufferWrite(buffer, vertices)) Release(buffer);
    return buffer;
}

// The fans of faces as indices of the given width, sized for that width.
IDirect3DIndexBuffer9* IndexBufferMake(IDirect3DDevice9* device, const WELDED_FACE* faces, int32 count, int32 indices,
                                       D3DFORMAT format) {
    // The byte size follows from the width: 300 indices take 600 bytes at 16 bits and 1200 at 32.
    // The count passed in has to be the one FanIndexCount gives for the same faces, as the fill is
    // not told the size of the buffer.
    const UINT width = format == D3DFMT_INDEX32 ? 4 : 2;
    IDirect3DIndexBuffer9* buffer = nullptr;
    if (indices <= 0 || FAILED(device->CreateIndexBuffer(width * static_cast<UINT>(indices), D3DUSAGE_WRITEONLY, format,
                                                        D3DPOOL_MANAGED, &buffer, nullptr)))
        return nullptr;
    void* data = nullptr;
    if (FAILED(buffer->Lock(0, 0, &data, 0))) {
        buffer->Release();
        return nullptr;
    }
    // The pointer type picks the FanIndicesFill that writes this width, so it has to agree with
    // the format the buffer was made with.
    if (width == 4) FanIndicesFill(faces, count, static_cast<uint32*>(data));
    else FanIndicesFill(faces, count, static_cast<uint16*>(data));
    buffer->Unlock();
    return buffer;
}

}  // namespace

// Visits each slot that has both a model and its render data, at least one position, and a request
// for new buffers. Each slot is guarded on its own, so one that runs out of memory does not keep
// later slots from being built.
void LIB::Model3_BuffersBuild() {
    for (int32 slot = 0; slot < ModelSlots; ++slot)
        if (Models[slot] && ModelRender[slot] && Models[slot]->PositionCount > 0 && Models[slot]->BuffersDirty == 1) {
            // Out of memory, the slot is drawn without its derived mesh (and
            // not tried again until it asks for new buffers).
            if (!AllocationGuard("Model3_BuffersBuild", [&] { Model3_SlotBuffersBuild(slot); }))
                Model3_DerivedFree(slot);
        }
}

void LIB::Model3_SlotBuffersBuild(int32 slot) {
    MODEL3& m = *Models[slot];
    MODEL3_RENDER& r = *ModelRender[slot];
    // Cleared before any work, so a build that fails or is cut short halfway is not started again
    // on the next call.
    m.BuffersDirty = 0;
    r.Static.Release();
    // What the mode before drew with: its derived mesh, its index and bone
    // group buffers (the new mode's build makes its own).
    Model3_DerivedFreeUnused(slot);
    // Runs over every material slot, not just those the model has now, because the build before
    // may have used more. Counts start at zero, so a material that is skipped or fails below keeps
    // zero.
    for (int32 g = 0; g < MaterialMax; ++g) {
        Release(r.VertexBuffers[g]);
        Release(r.IndexBuffers[g]);
        Release(r.GroupVertexBuffers[g]);
        Release(r.GroupIndexBuffers[g]);
        r.PrimitiveCounts[g] = 0;
        // Swapping with an empty vector gives the memory back, which clear() would not. Emptiness
        // matters too: the release and restore functions take a non-empty copy as the sign of a
        // default-pool buffer, so one left over from another mode would mislead them.
        std::vector<VERTEX_NORMAL>().swap(r.SkinVertices[g]);
    }
    // Done before the device check, so the face lists are renewed even when there is no device to
    // make buffers on. The pointer to them is fetched only after this call.
    Model3_MaterialFacesBuild(slot);
    if (!Device) return;
    const int32 materials = m.MaterialCount < MaterialMax ? m.MaterialCount : MaterialMax;
    const MATERIAL_FACES* lists = MaterialFaces[slot].get();

    switch (m.RenderMode) {
        case RenderBuffers:
            for (int32 g = 0; g < materials; ++g) {
                const int32 n = MaterialTriangleVertexCount(m, g, lists);
                if (n <= 0) continue;
                // The copy stays after the buffer is made: the per-frame write changes positions
                // and perhaps normals in it, and whatever else a vertex holds remains as filled
                // here.
                r.SkinVertices[g].resize(static_cast<std::size_t>(n));
                MaterialTrianglesFill(m, g, r.SkinVertices[g].data(), lists);
                r.VertexBuffers[g] = SkinBufferMake(Device, r.SkinVertices[g]);
                // The number stored is of vertices here and of indices in the welded modes, not of
                // triangles.
                if (r.VertexBuffers[g]) r.PrimitiveCounts[g] = n;
            }
            break;
        case RenderWelded:
        case RenderWeldedSkin: {
            const bool welded = m.RenderMode == RenderWelded;
            if (!(welded ? Model3_WeldedMeshBuild(slot) : Model3_ShaderMeshBuild(slot))) break;
            const WELDED_MESH& mesh = welded ? *WeldedMesh[slot] : *ShaderMesh[slot];
            // The CPU-skinned mesh has one vertex buffer, in slot 0, which the index buffers of
            // all materials refer to.
            if (welded && mesh.VertexCount > 0) {
                r.SkinVertices[0].resize(static_cast<std::size_t>(mesh.VertexCount));
                WeldedVerticesFill(mesh, r.SkinVertices[0].data());
                r.VertexBuffers[0] = SkinBufferMake(Device, r.SkinVertices[0]);
            } else if (!welded) {
                // No copy is kept for this mode: the vertices are filled once into a managed
                // buffer, and the per-frame write passes it by.
                r.VertexBuffers[0] = VertexBufferMake<VERTEX_WEIGHT_BONES>(
                    Device, mesh.VertexCount, [&](VERTEX_WEIGHT_BONES* out) { ShaderVerticesFill(mesh, out); });
            }
            // With 65536 vertices the highest index is 65535, which still fits 16 bits; one vertex
            // more needs 32.
            const D3DFORMAT format = mesh.VertexCount > 65536 ? D3DFMT_INDEX32 : D3DFMT_INDEX16;
            for (int32 g = 0; g < materials; ++g) {
                const int32 k = FanIndexCount(mesh.Faces[g].get(), mesh.FaceCounts[g]);
                if (k <= 0) continue;
                Release(r.IndexBuffers[g]);
                r.IndexBuffers[g] = IndexBufferMake(Device, mesh.Faces[g].get(), mesh.FaceCounts[g], k, format);
                r.IndexFormats[g] = format;
                if (r.IndexBuffers[g]) r.PrimitiveCounts[g] = k;
            }
            break;
        }
        case RenderBoneGroups: {
            if (!Model3_BoneGroupsBuild(slot)) break;
            BONE_GROUPS& groups = *BoneGroups[slot];
            for (int32 g = 0; g < materials; ++g)
                for (int32 i = 0; i < BoneGroupMax; ++i) {
                    Release(r.GroupVertexBuffers[g][i]);
                    Release(r.GroupIndexBuffers[g][i]);
                    // Slots past the group count stay without buffers.
                    if (i >= groups.GroupCounts[g]) continue;
                    BONE_GROUP& group = groups.Groups[g][i];
                    r.GroupVertexBuffers[g][i] = VertexBufferMake<VERTEX_WEIGHT_NORMAL>(
                        Device, group.VertexCount, [&](VERTEX_WEIGHT_NORMAL* out) { GroupVerticesFill(group, out); });
                    const int32 k = FanIndexCount(group.Faces.get(), group.FaceCount);
                    // Groups are small: a group never holds more than 4 vertices a face of one material.
                    const D3DFORMAT format = group.VertexCount > 65536 ? D3DFMT_INDEX32 : D3DFMT_INDEX16;
                    r.GroupIndexBuffers[g][i] = IndexBufferMake(Device, group.Faces.get(), group.FaceCount, k, format);
                    // Zero when there were no indices or the buffer could not be made, so the
                    // count never promises indices that do not exist.
                    group.IndexCount = r.GroupIndexBuffers[g][i] ? k : 0;
                }
            break;
        }
        case RenderDisplacement:
            // A failed build changes the model's own mode, so it stays in RenderCPU until
            // something sets another.
            if (!Model3_DisplacementBuild(slot)) m.RenderMode = RenderCPU;
            Model3_MaterialFacesBuild(slot);  // of the copy that is drawn
            break;
        default:
            break;
    }
}

// Carries the current pose into the buffers, so the skin pass must have run first. Modes other
// than the two handled here write nothing.
void LIB::Model3_SkinBuffersWrite(int32 slot) {
    MODEL3& m = *Models[slot];
    MODEL3_RENDER& r = *ModelRender[slot];
    if (m.RenderMode == RenderBuffers) {
        // The same walk as the buffer build, so vertex n is the same corner.
        const int32 materials = m.MaterialCount < MaterialMax ? m.MaterialCount : MaterialMax;
        const bool normals = m.NormalUpdate == 1;
        for (int32 g = 0; g < materials; ++g) {
            std::vector<VERTEX_NORMAL>& vertices = r.SkinVertices[g];
            if (r.PrimitiveCounts[g] <= 0 || !r.VertexBuffers[g] || vertices.empty()) continue;
            VERTEX_NORMAL* out = vertices.data();
            // The pointer moves on one vertex per visited corner with no check against the end, so
            // faces and materials must be the ones the copy was sized for; a change to them needs
            // a rebuild first.
            MaterialFanVisit(m, MaterialFaces[slot].get(), g, [&](const FACE&, const CORNER& c, int32 sheet) {
                out->Position = SheetPoint(m.DeformedPositions[c.Position], sheet);
                if (normals) out->Normal = SheetNormal(m.DeformedNormals[c.Position], sheet);
                ++out;
            });
            SkinBufferWrite(r.VertexBuffers[g], vertices);
        }
    } else if (m.RenderMode == RenderWelded && WeldedMesh[slot] && r.PrimitiveCounts[0] > 0 && r.VertexBuffers[0] &&
               !r.SkinVertices[0].empty()) {
        const WELDED_MESH& mesh = *WeldedMesh[slot];
        std::vector<VERTEX_NORMAL>& vertices = r.SkinVertices[0];
        // The same test that decides whether the pass turns the welded normals. With NormalMode 2,
        // for example, the pass leaves the deformed normals alone, and the copy keeps the normals
        // it has.
        const bool normals = WeldedNormalsTurned(m) && mesh.DeformedNormals;
        // Copy and mesh share one vertex order, so no walk over corners is needed here.
        for (int32 v = 0; v < mesh.VertexCount; ++v) {
            VERTEX_NORMAL& out = vertices[static_cast<std::size_t>(v)];
            out.Position = mesh.DeformedPositions[v];
            if (normals) out.Normal = mesh.DeformedNormals[v];
        }
        SkinBufferWrite(r.VertexBuffers[0], vertices);
    }
}

// To be called before a device reset, which Direct3D 9 refuses while default-pool buffers exist.
// The vertex copies and the counts stay, for the restore to work from.
void LIB::Model3_SkinBuffersRelease() {
    for (auto& render : ModelRender)
        if (render)
            for (int32 g = 0; g < MaterialMax; ++g)
                if (!render->SkinVertices[g].empty()) Release(render->VertexBuffers[g]);
}

// The counterpart after the reset. The copies hold the pose last written, so the buffers come back
// without a rebuild or a skin pass; a buffer that still exists is left alone.
void LIB::Model3_SkinBuffersRestore() {
    if (!Device) return;
    for (auto& render : ModelRender)
        if (render)
            for (int32 g = 0; g < MaterialMax; ++g)
                if (!render->SkinVertices[g].empty() && !render->VertexBuffers[g]) {
                    render->VertexBuffers[g] = SkinBufferMake(Device, render->SkinVertices[g]);
                    // A buffer that could not be made again is not drawn.
                    if (!render->VertexBuffers[g]) render->PrimitiveCounts[g] = 0;
                }
}

}  // namespace QKL
