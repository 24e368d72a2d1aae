// Device buffers built on the real device.
#include <gtest/gtest.h>

#include <functional>

#include "tests/win/harness.h"
#include "tools/qkp_write.h"

namespace {

using namespace QKL;

// The buffer is dereferenced at once, so it must not be null. The size is in bytes, so callers
// compare it with stride times vertex count.
UINT VertexBytes(IDirect3DVertexBuffer9* buffer) {
    D3DVERTEXBUFFER_DESC desc{};
    buffer->GetDesc(&desc);
    return desc.Size;
}

class Buffers : public ::testing::Test {
protected:
    // Both tests work on the one global QK, so the reset runs before each of them.
    void SetUp() override { Harness::LibReset(); }
};

// Each corner starts with its position index and ends with its UV index; the number after the
// corners is the face's material. The faces share positions 1 and 2, which gives the welded modes
// something to merge, and the third material stays without faces.
QKP_DESC QuadAndTriangle() {
    QKP_DESC d;
    d.Positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 2, 0}};
    d.Uvs = {{0, 0}};
    d.Faces = {QKP_FACE_DESC{{{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}}, 0},
               QKP_FACE_DESC{{{1, 0, 0, 0}, {4, 0, 0, 0}, {2, 0, 0, 0}}, 1}};
    d.Materials.resize(3);
    d.Bones.resize(2);
    return d;
}

TEST_F(Buffers, EveryModeBuildsWhatItDraws) {
    ASSERT_TRUE(FileBytesWrite("buffers.QKP", QKP_Write(QuadAndTriangle())));
    // A failed ASSERT in here returns from the lambda only, so EntryBoot below still runs and is
    // checked on its own.
    Harness::Hooks().Setup = [] {
        MODEL3* m = QK.Model3_Load(0, "buffers.QKP");
        ASSERT_NE(m, nullptr);
        MODEL3_RENDER& r = *QK.ModelRender[0];

        QK.Model3_RenderModeSet(m, RenderBuffers);
        QK.Model3_BuffersBuild();
        EXPECT_EQ(m->BuffersDirty, 0);
        // Unwelded counts are triangle corners: the quad splits into two triangles, 2 x 3 = 6.
        EXPECT_EQ(r.PrimitiveCounts[0], 6);
        EXPECT_EQ(r.PrimitiveCounts[1], 3);
        ASSERT_NE(r.VertexBuffers[0], nullptr);
        // 6 corners x 36 bytes; the triangle's buffer below holds 3 x 36 = 108.
        EXPECT_EQ(VertexBytes(r.VertexBuffers[0]), 216u);
        EXPECT_EQ(VertexBytes(r.VertexBuffers[1]), 108u);
        EXPECT_EQ(r.VertexBuffers[2], nullptr);  // a material without faces
        EXPECT_EQ(r.PrimitiveCounts[2], 0);
        D3DVERTEXBUFFER_DESC desc{};
        r.VertexBuffers[0]->GetDesc(&desc);
        // Position, normal, diffuse colour and one UV set: 12 + 12 + 4 + 8 = the 36 bytes per
        // vertex used above.
        EXPECT_EQ(desc.FVF, 0x152u);
        // Rewritten by the skin pass every frame: dynamic, in the default pool.
        EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
        EXPECT_EQ(desc.Usage, static_cast<DWORD>(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY));

        QK.Model3_RenderModeSet(m, RenderWelded);
        QK.Model3_BuffersBuild();
        EXPECT_EQ(VertexBytes(r.VertexBuffers[0]), 36u * 5);  // 5 distinct (position, uv) pairs
        r.VertexBuffers[0]->GetDesc(&desc);
        EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
        // The welded vertices of both materials sit together in buffer 0, while the counts stay
        // per material.
        EXPECT_EQ(r.VertexBuffers[1], nullptr);
        EXPECT_EQ(r.PrimitiveCounts[0], 6);
        EXPECT_EQ(r.PrimitiveCounts[1], 3);
        D3DINDEXBUFFER_DESC index{};
        r.IndexBuffers[0]->GetDesc(&index);
        EXPECT_EQ(index.Format, D3DFMT_INDEX16);
        // Material 0 alone: 6 indices x 2 bytes.
        EXPECT_EQ(index.Size, 12u);

        QK.Model3_RenderModeSet(m, RenderWeldedSkin);
        QK.Model3_BuffersBuild();
        EXPECT_EQ(VertexBytes(r.VertexBuffers[0]), 44u * 5);  // with the welded normal
        r.VertexBuffers[0]->GetDesc(&desc);
        EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);  // written once, drawn by the effect

        m->FaceCount = 2;
        QK.Model3_RenderModeSet(m, RenderBoneGroups);
        QK.Model3_BuffersBuild();
        ASSERT_NE(r.GroupVertexBuffers[0][0], nullptr);
        // The quad's four corners, without the triangle's.
        EXPECT_EQ(VertexBytes(r.GroupVertexBuffers[0][0]), 40u * 4);
        EXPECT_EQ(QK.BoneGroups[0]->Groups[1][0].IndexCount, 3);

        // No displacement texture: the model falls back to mode 0.
        QK.Model3_RenderModeSet(m, RenderDisplacement);
        QK.Model3_BuffersBuild();
        EXPECT_EQ(m->RenderMode, RenderCPU);
    };
    ASSERT_EQ(Harness::EntryBoot(1), 0);
}

TEST_F(Buffers, WeldedMeshesAbove65536VerticesUse32BitIndices) {
    QKP_DESC d;
    for (int32 f = 0; f < 16500; ++f) {  // 66000 positions, none shared
        QKP_FACE_DESC face;
        for (int k = 0; k < 4; ++k) {
            // The index is read before the push below, so it names the position about to be added.
            face.Corners.push_back(CORNER{static_cast<int32>(d.Positions.size()), 0, 0, 0});
            d.Positions.push_back(vec3{static_cast<float>(f), static_cast<float>(k), 0});
        }
        d.Faces.push_back(face);
    }
    d.Uvs = {{0, 0}};
    d.Bones.resize(2);
    ASSERT_TRUE(FileBytesWrite("wide.QKP", QKP_Write(d)));
    Harness::Hooks().Setup = [] {
        MODEL3* m = QK.Model3_Load(1, "wide.QKP");
        ASSERT_NE(m, nullptr);
        QK.Model3_RenderModeSet(m, RenderWeldedSkin);
        QK.Model3_BuffersBuild();
        MODEL3_RENDER& r = *QK.ModelRender[1];
        ASSERT_EQ(QK.ShaderMesh[1]->VertexCount, 66000);
        ASSERT_NE(r.IndexBuffers[0], nullptr);
        D3DINDEXBUFFER_DESC index{};
        r.IndexBuffers[0]->GetDesc(&index);
        EXPECT_EQ(index.Format, D3DFMT_INDEX32);
        // 4 bytes x 6 indices per quad x 16500 quads = 396000.
        EXPECT_EQ(index.Size, 4u * 6 * 16500);
        EXPECT_EQ(r.IndexFormats[0], D3DFMT_INDEX32);
        void* data = nullptr;
        ASSERT_EQ(r.IndexBuffers[0]->Lock(0, 0, &data, D3DLOCK_READONLY), S_OK);
        // 16500 x 4 - 1 = 65999; cut to 16 bits it would read 463.
        EXPECT_EQ(static_cast<const uint32*>(data)[6 * 16500 - 1], 65999u);  // the last corner of the last face
        r.IndexBuffers[0]->Unlock();
    };
    ASSERT_EQ(Harness::EntryBoot(1), 0);
}

}  // namespace
