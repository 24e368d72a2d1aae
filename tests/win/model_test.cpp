// The portable core's model code inside the Windows library: files through
// the Windows file mapping (Japanese names included), slots with their
// device-side records, and the helpers' floats against the native build.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/shared/math_digest.h"
#include "tests/win/harness.h"
#include "model/qkp_read.h"
#include "tools/qkp_write.h"

namespace {

using namespace QKL;

class Model : public ::testing::Test {
protected:
    void SetUp() override {
        Harness::LibReset();
        QK.Setting.PolygonMax = 1000;
        ASSERT_TRUE(QK.ScratchBuffersAllocate());
    }
};

TEST(Math, ResultsMatchTheNativeBuildBitForBit) { EXPECT_EQ(MathDigest(), 15716947922403785418ull); }

TEST_F(Model, QkpWithAJapaneseNameLoadsThroughTheFileMapping) {
    QKP_DESC bar = QKP_SampleBar();  // literals are code page 932 in this build
    const char* path = "草原.QKP";
    ASSERT_TRUE(FileBytesWrite(path, QKP_Write(bar)));
    ASSERT_TRUE(QK.Model3_LoadNative(7, 2006000, path));
    const MODEL3& m = *QK.Models[7];
    EXPECT_EQ(m.PositionCount, 6);
    EXPECT_EQ(m.FaceCount, 2);
    EXPECT_STREQ(m.Materials[0].Name, "棒");
    EXPECT_STREQ(m.Bones[2].Name, "上");
    EXPECT_EQ(m.Bones[2].Tracks[0].Keys[1].Frame, 30);
    EXPECT_EQ(m.Animated, 1);
    EXPECT_EQ(m.FileName, path);
    EXPECT_NE(QK.ModelRender[7], nullptr);
    QK.Model3_Free(7);
    EXPECT_EQ(QK.ModelRender[7], nullptr);
    std::remove(path);
}

TEST_F(Model, RefusalAndMissingFileUnderWindows) {
    QKP_DESC cube = QKP_SampleCube();
    cube.Faces[0].Corners.resize(5);
    ASSERT_TRUE(FileBytesWrite("壊れた.QKP", QKP_Write(cube)));
    EXPECT_FALSE(QK.Model3_LoadNative(1, 2006000, "壊れた.QKP"));
    ASSERT_EQ(Harness::MessageBoxes().size(), 1u);
    EXPECT_EQ(Harness::MessageBoxes()[0].Text.rfind("QKP ファイルが壊れています。\n", 0), 0u);
    EXPECT_EQ(Harness::MessageBoxes()[0].Caption, HostTitle);
    EXPECT_TRUE(QK.Model3_LoadNative(2, 2006000, "ない.QKP"));  // the default record stays
    EXPECT_EQ(QK.Models[2]->PositionCount, 0);
    std::remove("壊れた.QKP");
}

// A material track announcing more keys than the file could hold, by a
// count whose bytes wrap around a 32-bit size (24 x 0x0AAAAAAB = 2^32 + 8):
// the file is short from there on, as it is in a 64-bit process, and the
// reader does not go on reading names from the middle of the keys.
TEST(ModelQkpRead, KeyCountsThatWrapAThirtyTwoBitSizeEndTheFile) {
    std::vector<uint8> b;
    auto raw = [&b](const void* p, std::size_t n) {
        b.insert(b.end(), static_cast<const uint8*>(p), static_cast<const uint8*>(p) + n);
    };
    auto i32 = [&raw](int32 v) { raw(&v, 4); };
    raw("QKP", 3);
    i32(2006000);
    for (int i = 0; i < 4; ++i) i32(0);  // vertex counts
    b.push_back(0), b.push_back(0);      // faces
    b.push_back(1), b.push_back(0);      // one texture, without a file
    i32(0);
    b.push_back(0), b.push_back(0);      // displacement texture
    i32(0);                              // and scale
    i32(1);                              // one material
    i32(0);
    for (int i = 0; i < 17; ++i) i32(0);
    b.push_back(0);
    i32(0), i32(0), i32(0), i32(0);      // flags
    b.push_back(4), b.push_back(0);      // subdivision
    i32(1);                              // one motion, used
    i32(1);
    i32(0x0AAAAAAB + MaterialKeyMax);
    b.insert(b.end(), 24 * MaterialKeyMax + 8, 0);
    i32(4);
    raw("wrap", 4);
    i32(5);
    std::unique_ptr<MODEL3> m = Model3_Create(false, 1000, 4000);
    MODEL_READ_REPORT report;
    ASSERT_EQ(QKP_Parse(*m, 2006000, b.data(), b.size(), QKP_LIMITS{4000, 1000}, report), QKP_Read);
    EXPECT_TRUE(report.Short);
    EXPECT_EQ(m->Motions[0].MaterialTracks[0]->KeyCount, MaterialKeyMax);
    EXPECT_STRNE(m->Motions[0].Name, "wrap");
    EXPECT_EQ(m->Motions[0].FrameCount, 60);
}

}  // namespace
