// The portable core's model code inside the Windows library: files through
// the Windows file mapping (Japanese names included), slots with their
// device-side records, and the helpers' floats against the native build.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/shared/math_digest.h"
#include "tests/win/harness.h"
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

}  // namespace
