// Drawing the 2D animation slots: the bone animations' triangles and the
// frame animations' quads, on the 1280 x 720 screen of the 2D primitives.
// Texture, blending and sampler states are the frame's (set before the 2D
// layers); each batch binds its own texture.
#include "core/win32/qk.h"

namespace QKL {

namespace {

VERTEX2D_IN VertexOf(const CORNER2D_DRAW& c) { return VERTEX2D_IN{c.X, c.Y, c.Red, c.Green, c.Blue, c.Alpha, c.U, c.V}; }

}  // namespace

void LIB::QKB_Draw() {
    std::vector<QKB_TRIANGLES>& batches = Anim2D.QKB_DrawBatches;
    for (int32 slot = 0; slot < QKB_SlotCount; ++slot) {
        if (Anim2D.QKB_Active[slot] != 1 || !Anim2D.QKB_Slots[slot]) continue;
        Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
        Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        const int32 count = QKB_TrianglesBuild(slot, batches);
        for (int32 b = 0; b < count; ++b) {
            const QKB_TRIANGLES& batch = batches[b];
            Device->SetTexture(0, TextureGet(batch.Texture));
            for (std::size_t t = 0; t < batch.CornerCounts.size(); ++t) {
                const CORNER2D_DRAW* c = &batch.Corners[3 * t];
                PolygonCount += batch.CornerCounts[t];
                Triangle2D_Draw(VertexOf(c[0]), VertexOf(c[1]), VertexOf(c[2]));
            }
        }
    }
}

void LIB::QKA_Draw() {
    QKA_MatricesUpdate();
    QKA_QUAD quads[QKA_PartMax];
    for (int32 slot = 0; slot < QKA_SlotCount; ++slot) {
        const int32 count = QKA_QuadsBuild(slot, quads);
        for (int32 q = 0; q < count; ++q) {
            const CORNER2D_DRAW* c = quads[q].Corners;
            Device->SetTexture(0, TextureGet(quads[q].Texture));
            Quad2D_Draw(VertexOf(c[0]), VertexOf(c[1]), VertexOf(c[2]), VertexOf(c[3]));
        }
    }
}

}  // namespace QKL
