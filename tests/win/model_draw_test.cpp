// Models on the real device: the same picture in render modes 0, 1 and 2,
// alpha test, double-sided materials and one-corner faces.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "display/win32/back_buffer.h"
#include "tests/win/harness.h"
#include "tools/qkp_write.h"

namespace {

using namespace QKL;

// A 4 x 4 square facing the default camera, unlit, in one flat colour, and
// a one-corner face off to the side.
QKP_DESC Square(bool facingAway) {
    QKP_DESC d;
    d.Positions = {{-2, -2, 0}, {-2, 2, 0}, {2, 2, 0}, {2, -2, 0}, {4, 0, 0}};
    d.Uvs = {{0, 0}};
    QKP_FACE_DESC face;
    face.Corners = {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}};
    if (facingAway) std::swap(face.Corners[1], face.Corners[3]);
    d.Faces = {face, QKP_FACE_DESC{{{4, 0, 0, 0}}, 0}};
    d.Materials[0].Color = color4{200, 100, 50, 255};
    d.Lighting = 0;
    d.Bones.resize(2);
    return d;
}

using Harness::FrameTake;
using Harness::PICTURE;

class ModelDraw : public ::testing::Test {
protected:
    void SetUp() override { Harness::LibReset(); }
    static void WithModel(bool facingAway, const std::function<void(MODEL3&)>& checks) {
        ASSERT_TRUE(FileBytesWrite("square.QKP", QKP_Write(Square(facingAway))));
        Harness::Hooks().Setup = [&] {
            MODEL3* m = QK.Model3_Load(0, "square.QKP");
            ASSERT_NE(m, nullptr);
            ASSERT_NE(QK.ObjectInit(0), nullptr);
            QK.CameraPositionSet(0, 0, -15);
            QK.CameraTargetSet(0, 0, 0);
            QK.FadeLevelSet(1);
            checks(*m);
        };
        ASSERT_EQ(Harness::EntryBoot(1), 0);
    }
};

TEST_F(ModelDraw, ModesZeroOneAndTwoGiveTheSamePicture) {
    WithModel(false, [](MODEL3& m) {
        PICTURE pictures[3];
        for (int32 mode : {0, 1, 2}) {
            QK.Model3_RenderModeSet(&m, mode);
            pictures[mode] = FrameTake();
        }
        Harness::BackBufferSave("model-square-mode2");
        const PICTURE& p = pictures[0];
        EXPECT_EQ(p.At(p.Width / 2, p.Height / 2), 0xc86432u);
        EXPECT_EQ(p.At(10, 10), 0u);
        // The square spans 4 of the 2 x 15 x tan(22.5) = 12.4 units the view
        // is high: about a third of the height around the centre.
        const uint32 inside = p.Height / 2 - p.Height / 8;
        EXPECT_EQ(p.At(p.Width / 2, inside), 0xc86432u);
        for (int mode = 1; mode < 3; ++mode) {
            ASSERT_EQ(pictures[mode].Pixels.size(), p.Pixels.size());
            size_t differ = 0;
            for (size_t i = 0; i < p.Pixels.size(); ++i) differ += (pictures[mode].Pixels[i] ^ p.Pixels[i]) & 0xffffff ? 1 : 0;
            EXPECT_EQ(differ, 0u) << "mode " << mode;
        }
        // The one-corner face is a point at x = 4 in every mode: scanned for
        // from x = 3, beyond the square's edge at 2, and found only near 4.
        const double unit = (p.Height / 2.0) / (15.0 * std::tan(3.14159265 / 8));  // pixels per unit at z = 0
        const uint32 from = static_cast<uint32>(p.Width / 2.0 + 3 * unit);
        const double at = p.Width / 2.0 + 4 * unit;
        for (int mode = 0; mode < 3; ++mode) {
            uint32 lit = 0;
            for (uint32 x = from; x < p.Width; ++x)
                for (uint32 y = p.Height / 2 - 3; y <= p.Height / 2 + 3; ++y)
                    if (pictures[mode].At(x, y) != 0) {
                        ++lit;
                        EXPECT_LE(std::fabs(x - at), 3.0) << "mode " << mode << " lit at " << x << "," << y;
                    }
            EXPECT_GT(lit, 0u) << "mode " << mode;
        }
        EXPECT_GT(QK.PolygonCountLast, 0);
    });
}

TEST_F(ModelDraw, ColourScaleAlphaZeroRemovesTheModel) {
    WithModel(false, [](MODEL3& m) {
        m.ColorScale[3] = 0;
        const PICTURE p = FrameTake();
        EXPECT_EQ(p.At(p.Width / 2, p.Height / 2), 0u);
    });
}

// In every mode that draws the model's faces, mode 0's rule: a face turned
// away is culled, and a double-sided one shows its back in the front's
// colour (the vertex colour only where the model uses vertex colours).
TEST_F(ModelDraw, DoubleSidedMaterialShowsItsBack) {
    WithModel(true, [](MODEL3& m) {
        const uint32 material = ColorBytesPack(0, static_cast<uint32>(m.Materials[0].Color.r),
                                               static_cast<uint32>(m.Materials[0].Color.g),
                                               static_cast<uint32>(m.Materials[0].Color.b));
        m.ColorCount = 1;
        m.Colors[0] = color4{10, 200, 30, 255};
        for (int32 mode : {0, 1, 2, 3}) {
            m.Materials[0].DoubleSided = 0;
            m.UseVertexColors = 0;
            QK.Model3_RenderModeSet(&m, mode);
            PICTURE p = Harness::FrameStep();  // the loop update: mode 3 needs its pose
            EXPECT_EQ(p.At(p.Width / 2, p.Height / 2), 0u) << "mode " << mode;  // facing away: culled
            m.Materials[0].DoubleSided = 1;
            m.BuffersDirty = 1;
            p = Harness::FrameStep();
            EXPECT_EQ(p.At(p.Width / 2, p.Height / 2), material) << "mode " << mode;
            m.UseVertexColors = 1;
            m.BuffersDirty = 1;
            p = Harness::FrameStep();
            EXPECT_EQ(p.At(p.Width / 2, p.Height / 2), 0x0ac81eu) << "mode " << mode;
        }
    });
}

}  // namespace
