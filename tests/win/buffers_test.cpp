// Device buffers built on the real device.
#include <gtest/gtest.h>

#include <functional>

#include "tests/win/harness.h"
#include "tools/qkp_write.h"

namespace {

using namespace QKL;

UINT VertexBytes(IDirect3DVertexBuffer9* buffer) {
    D3DVERTEXBUFFER_DESC desc{};
    buffer->GetDesc(&desc);
    return desc.Size;
}

class Buffers : public ::testing::Test {
protected:
    void SetUp() override { Harness::LibReset(); }
};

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
    Harness::Hooks().Setup = [] {
        MODEL3* m = QK.Model3_Load(0, "buffers.QKP");
        ASSERT_NE(m, nullptr);
        MODEL3_RENDER& r = *QK.ModelRender[0];

        QK.Model3_RenderModeSet(m, RenderBuffers);
        QK.Model3_BuffersBuild();
        EXPECT_EQ(m->BuffersDirty, 0);
        EXPECT_EQ(r.PrimitiveCounts[0], 6);
        EXPECT_EQ(r.PrimitiveCounts[1], 3);
        ASSERT_NE(r.VertexBuffers[0], nullptr);
        EXPECT_EQ(VertexBytes(r.VertexBuffers[0]), 216u);
        EXPECT_EQ(VertexBytes(r.VertexBuffers[1]), 108u);
        EXPECT_EQ(r.VertexBuffers[2], nullptr);  // a material without faces
        EXPECT_EQ(r.PrimitiveCounts[2], 0);
        D3DVERTEXBUFFER_DESC desc{};
        r.VertexBuffers[0]->GetDesc(&desc);
        EXPECT_EQ(desc.FVF, 0x152u);
        EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);

        QK.Model3_RenderModeSet(m, RenderWelded);
        QK.Model3_BuffersBuild();
        EXPECT_EQ(VertexBytes(r.VertexBuffers[0]), 36u * 5);  // 5 distinct (position, uv) pairs
        EXPECT_EQ(r.VertexBuffers[1], nullptr);
        EXPECT_EQ(r.PrimitiveCounts[0], 6);
        EXPECT_EQ(r.PrimitiveCounts[1], 3);
        D3DINDEXBUFFER_DESC index{};
        r.IndexBuffers[0]->GetDesc(&index);
        EXPECT_EQ(index.Format, D3DFMT_INDEX16);
        EXPECT_EQ(index.Size, 12u);

        QK.Model3_RenderModeSet(m, RenderWeldedSkin);
        QK.Model3_BuffersBuild();
        EXPECT_EQ(VertexBytes(r.VertexBuffers[0]), 32u * 5);

        m->FaceCount = 2;
        QK.Model3_RenderModeSet(m, RenderBoneGroups);
        QK.Model3_BuffersBuild();
        ASSERT_NE(r.GroupVertexBuffers[0][0], nullptr);
        EXPECT_EQ(VertexBytes(r.GroupVertexBuffers[0][0]), 40u * 4);
        EXPECT_EQ(QK.BoneGroups[0]->Groups[1][0].IndexCount, 3);

        // No displacement texture: the model falls back to mode 0.
        QK.Model3_RenderModeSet(m, RenderDisplacement);
        QK.Model3_BuffersBuild();
        EXPECT_EQ(m->RenderMode, RenderCPU);
    };
    ASSERT_EQ(Harness::EntryBoot(1), 0);
}

}  // namespace
