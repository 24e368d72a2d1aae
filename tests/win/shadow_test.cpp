// Shadows, toon shading and outlines on the real device, read back: the
// stencil volume darkens by exactly the tint, the planar shadow is black
// where its triangles land, the blob follows its object, the ramp gives its
// colours for known normals, the outline is a rim around the silhouette;
// and all of them after a device reset and a device change.
#include <gtest/gtest.h>

#include <direct.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "tests/win/fake_d3d9.h"
#include "tests/win/harness.h"
#include "tools/image_write.h"
#include "tools/qkp_write.h"

namespace {

using namespace QKL;
using Harness::FrameTake;
using Harness::PICTURE;
using Harness::TgaWrite;

// A square face of half-size h around centre c with outward normal n,
// clockwise seen from outside (the device's front faces).
void FaceAdd(QKP_DESC& d, vec3 c, vec3 n, vec3 a, float h, int32 material = 0) {
    const vec3 b{a.y * n.z - a.z * n.y, a.z * n.x - a.x * n.z, a.x * n.y - a.y * n.x};  // a x n
    const float s[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    QKP_FACE_DESC face;
    face.Material = material;
    for (const auto& st : s) {
        d.Positions.push_back(vec3{c.x + h * (st[0] * a.x + st[1] * b.x), c.y + h * (st[0] * a.y + st[1] * b.y),
                                   c.z + h * (st[0] * a.z + st[1] * b.z)});
        const int32 p = static_cast<int32>(d.Positions.size()) - 1;
        face.Corners.push_back(CORNER{p, p, 0, 0});
        d.Normals.push_back(n);
    }
    d.Faces.push_back(face);
}

QKP_DESC Unlit(color4 colour) {
    QKP_DESC d;
    d.Uvs = {{0, 0}};
    d.Materials[0].Color = colour;
    d.Lighting = 0;
    d.Bones.resize(2);
    return d;
}

// A closed cube of half-size h whose corner normals point away from its centre.
QKP_DESC Cube(float h, color4 colour) {
    QKP_DESC d = Unlit(colour);
    const vec3 axes[6][2] = {{{0, 0, -1}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 0}}, {{1, 0, 0}, {0, 0, 1}},
                             {{-1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}}};
    for (const auto& axis : axes) FaceAdd(d, vec3{axis[0].x * h, axis[0].y * h, axis[0].z * h}, axis[0], axis[1], h);
    const float k = 1 / std::sqrt(3.0f);
    for (size_t i = 0; i < d.Positions.size(); ++i) {
        const vec3 p = d.Positions[i];
        d.Normals[i] = vec3{(p.x > 0 ? k : -k), (p.y > 0 ? k : -k), (p.z > 0 ? k : -k)};
    }
    return d;
}

MODEL3* Load(int32 slot, const QKP_DESC& d, const char* name) {
    if (!FileBytesWrite(name, QKP_Write(d))) return nullptr;
    MODEL3* m = QK.Model3_Load(slot, name);
    if (m) QK.ObjectInit(slot);
    return m;
}

uint32 At(const PICTURE& p, float x, float y, float z) {
    const POINT s = Harness::WorldToScreen(x, y, z);
    if (s.x < 0 || s.y < 0 || static_cast<uint32>(s.x) >= p.Width || static_cast<uint32>(s.y) >= p.Height) return 0xffffffffu;
    return p.At(static_cast<uint32>(s.x), static_cast<uint32>(s.y));
}

// The demo's ramp (the same rows as demodata writes into System\Toon.JPG).
void ToonRampWrite() {
    _mkdir("System");
    ASSERT_NO_FATAL_FAILURE(TgaWrite("System/Toon.JPG", ToonRampWidth, ToonRampHeight, [](int32, int32 y) {
        const uint32 step = ToonRampLevel(y);
        return 0xff000000u | step << 16 | step << 8 | step;
    }));
}

class Shadow : public ::testing::Test {
protected:
    void SetUp() override { Harness::LibReset(); }
    static void Boot(uint8 stencil, const std::function<void()>& checks) {
        QK.Setting.StencilShadow = stencil;
        Harness::Hooks().Setup = [&] {
            QK.FadeLevelSet(1);
            QK.BackColorSet(128, 128, 128);
            checks();
        };
        ASSERT_EQ(Harness::EntryBoot(1), 0);
    }
};

// A receiver square at z = 0 facing the camera, and object 1's caster: a
// square at z = -3 turned away from the camera (culled, so only its
// shadow shows). With the light at (-1, 0, -1) the volume runs 10 units
// along (1, 0, 1): on the receiver the shadow covers x 2 .. 4.
void VolumeScene() {
    QKP_DESC receiver = Unlit(color4{200, 200, 200, 255});
    FaceAdd(receiver, vec3{0, 0, 0}, vec3{0, 0, -1}, vec3{1, 0, 0}, 6);
    ASSERT_NE(Load(0, receiver, "receiver.QKP"), nullptr);
    QKP_DESC caster = Unlit(color4{0, 0, 255, 255});
    FaceAdd(caster, vec3{0, 0, -3}, vec3{0, 0, 1}, vec3{1, 0, 0}, 1);
    MODEL3* m = Load(1, caster, "caster.QKP");
    ASSERT_NE(m, nullptr);
    m->EffectMode = 3;
    QK.CameraPositionSet(0, 0, -15);
    QK.CameraTargetSet(0, 0, 0);
    QK.LightPositionSet(-1, 0, -1);
}

TEST_F(Shadow, VolumeDarkensByExactlyTheTint) {
    Boot(1, [] {
        VolumeScene();
        PICTURE p = FrameTake();
        Harness::BackBufferSave("shadow-volume");
        // The default tint (black, 0.2): 80 % of 200 is 160.
        EXPECT_EQ(At(p, 3, 0, 0), 0xa0a0a0u);
        EXPECT_EQ(At(p, 2.5f, 0.5f, 0), 0xa0a0a0u);
        // (The volume has no caps: seen through the caster's own outline it
        // counts one wall, where a drawn caster would hide the receiver.)
        EXPECT_EQ(At(p, 5, 0, 0), 0xc8c8c8u);
        EXPECT_EQ(At(p, 3, 2, 0), 0xc8c8c8u);
        EXPECT_EQ(At(p, -3, 0, 0), 0xc8c8c8u);
        EXPECT_EQ(At(p, 9, 0, 0), 0x808080u);   // the background beyond the receiver
        ASSERT_NE(QK.FixedEffects.TintQuad, nullptr);

        // The tint quad follows ScreenTintSet: 0.5 opacity keeps half.
        QK.ScreenTintSet(0, 0, 0, 0.5f);
        p = FrameTake();
        EXPECT_EQ(At(p, 3, 0, 0), 0x646464u);
        QK.ScreenTintSet(0, 0, 0, 0.2f);

        // The blob pass leaves its image bound; one transparent at its first
        // texel must not stop the count (the alpha test would discard the
        // stencil writes).
        ASSERT_NO_FATAL_FAILURE(TgaWrite("clear.tga", 4, 4, [](int32, int32) { return 0x00ffffffu; }));
        ASSERT_TRUE(SUCCEEDED(D3DXCreateTextureFromFileA(QK.Device, "clear.tga", &QK.FixedEffects.ShadowBlobTexture)));
        QKP_DESC distant = Unlit(color4{0, 255, 0, 255});
        FaceAdd(distant, vec3{0, 0, 0}, vec3{0, 0, -1}, vec3{1, 0, 0}, 1);
        MODEL3* blob = Load(2, distant, "far.QKP");
        ASSERT_NE(blob, nullptr);
        blob->EffectMode = 1;
        QK.ObjectPositionSet(QK.Objects[2].get(), 0, 100, 0);
        p = FrameTake();
        EXPECT_EQ(At(p, 3, 0, 0), 0xa0a0a0u);

        // A reset keeps the tint quad and the volumes; a device change makes them again.
        ASSERT_EQ(QK.DeviceReset(), S_OK);
        QK.ProjectionSet();
        QK.CameraUpdate();
        p = FrameTake();
        EXPECT_EQ(At(p, 3, 0, 0), 0xa0a0a0u);
        EXPECT_EQ(At(p, 5, 0, 0), 0xc8c8c8u);
        QK.DeviceCleanup();
        ASSERT_EQ(QK.DeviceInit(), S_OK);
        QK.Model3_BuffersBuild();
        QK.CameraUpdate();
        EXPECT_EQ(QK.FixedEffects.TintQuad, nullptr);
        p = FrameTake();
        EXPECT_EQ(At(p, 3, 0, 0), 0xa0a0a0u);
        EXPECT_EQ(At(p, 5, 0, 0), 0xc8c8c8u);
    });
}

TEST_F(Shadow, NoTintQuadWithoutStencilShadow) {
    Boot(0, [] {
        VolumeScene();
        const PICTURE p = FrameTake();
        EXPECT_EQ(At(p, 3, 0, 0), 0xc8c8c8u);
        EXPECT_EQ(QK.FixedEffects.TintQuad, nullptr);
        QK.ScreenTintSet(0, 0, 0, 0.5f);  // only stores the colour
        EXPECT_EQ(QK.ScreenTint[3], 0.5f);
    });
}

// Set only after start-up, the setting meets a depth buffer chosen without
// stencil: nothing can be counted, so nothing is darkened (not the whole frame).
TEST_F(Shadow, NoTintWhenTheDepthBufferHasNoStencil) {
    Boot(0, [] {
        VolumeScene();
        QK.Setting.StencilShadow = 1;
        const PICTURE p = FrameTake();
        EXPECT_EQ(At(p, 3, 0, 0), 0xc8c8c8u);
        EXPECT_EQ(At(p, 9, 0, 0), 0x808080u);
        EXPECT_EQ(QK.FixedEffects.TintQuad, nullptr);
        QK.Setting.StencilShadow = 0;
    });
}

FAKE_D3D* FakeCurrent;
IDirect3D9* WINAPI Direct3DFake(UINT) { return FakeCurrent; }

TEST_F(Shadow, NoTintQuadOnAnAdapterWithoutVertexBlending) {
    FAKE_D3D fake;
    FakeCurrent = &fake;
    fake.Adapters = {FakeAdapterTypical()};
    fake.Adapters[0].DeviceTypes[D3DDEVTYPE_HAL].MaxVertexBlendMatrices = 0;  // GeForce 0
    QK.Direct3DCreate = Direct3DFake;
    Boot(1, [] {
        ASSERT_EQ(QK.GPU_Info.GeForce, 0);
        VolumeScene();
        const PICTURE p = FrameTake();
        EXPECT_EQ(At(p, 3, 0, 0), 0xc8c8c8u);
        EXPECT_EQ(QK.FixedEffects.TintQuad, nullptr);
    });
}

// A card that takes few primitives per draw still gets the whole volume
// (the caster's 12 side triangles go in parts) and so the same shadow.
// The same on a device that refuses a stencil clear without a stencil
// buffer, as the runtime does: the frame still clears to its colour.
TEST_F(Shadow, FrameClearsWhenTheDepthBufferHasNoStencil) {
    FAKE_D3D fake;
    FakeCurrent = &fake;
    fake.Adapters = {FakeAdapterTypical()};
    fake.DeviceWrap = true;
    QK.Direct3DCreate = Direct3DFake;
    Boot(0, [&fake] {
        ASSERT_NE(fake.Device, nullptr);
        VolumeScene();
        QK.Setting.StencilShadow = 1;
        FrameTake();
        QK.BackColorSet(0, 0, 255);
        const PICTURE p = FrameTake();
        EXPECT_EQ(At(p, 9, 0, 0), 0x0000ffu);
        EXPECT_EQ(At(p, 3, 0, 0), 0xc8c8c8u);
        EXPECT_EQ(fake.Device->ClearsRefused, 0);
        QK.Setting.StencilShadow = 0;
    });
}

TEST_F(Shadow, VolumeDrawsInPartsTheDeviceCanTake) {
    FAKE_D3D fake;
    FakeCurrent = &fake;
    fake.Adapters = {FakeAdapterTypical()};
    fake.Adapters[0].DeviceTypes[D3DDEVTYPE_HAL].MaxPrimitiveCount = 5;
    fake.DeviceWrap = true;
    fake.Wrapped = [](FAKE_DEVICE* device) { device->PrimitiveLimit = 5; };
    QK.Direct3DCreate = Direct3DFake;
    Boot(1, [&fake] {
        ASSERT_EQ(QK.GPU_Info.PrimitiveCount, 5u);
        ASSERT_NE(fake.Device, nullptr);
        VolumeScene();
        const PICTURE p = FrameTake();
        EXPECT_EQ(QK.ShadowVolumes.ShadowVolumeCount[1], 36);
        EXPECT_EQ(At(p, 3, 0, 0), 0xa0a0a0u);
        EXPECT_EQ(At(p, 5, 0, 0), 0xc8c8c8u);
        EXPECT_EQ(fake.Device->DrawsRefused, 0);
    });
}

// A device that takes at most 6 triangles a draw: the CPU-assembled model,
// its planar shadow and its outline go in parts it accepts, and all show.
TEST_F(Shadow, AssembledDrawsGoInPartsTheDeviceCanTake) {
    FAKE_D3D fake;
    FakeCurrent = &fake;
    fake.Adapters = {FakeAdapterTypical()};
    fake.Adapters[0].DeviceTypes[D3DDEVTYPE_HAL].MaxPrimitiveCount = 6;
    fake.DeviceWrap = true;
    fake.Wrapped = [](FAKE_DEVICE* device) { device->PrimitiveLimit = 6; };
    QK.Direct3DCreate = Direct3DFake;
    Boot(0, [&fake] {
        ASSERT_EQ(QK.GPU_Info.PrimitiveCount, 6u);
        // A row of 8 squares, 16 triangles of one material, facing the camera.
        QKP_DESC row = Unlit(color4{0, 0, 255, 255});
        for (int32 i = 0; i < 8; ++i) FaceAdd(row, vec3{-7.0f + 2 * i, 0, 0}, vec3{0, 0, -1}, vec3{1, 0, 0}, 1);
        MODEL3* m = Load(0, row, "row.QKP");
        ASSERT_NE(m, nullptr);
        m->Outline = 1;
        m->OutlineWidth = 2;
        m->EffectMode = 2;
        QK.CameraPositionSet(0, 0, -25);
        QK.CameraTargetSet(0, 0, 0);
        const PICTURE p = FrameTake();
        EXPECT_EQ(fake.Device->DrawsRefused, 0);
        for (float x : {-7.0f, -1.0f, 7.0f}) EXPECT_EQ(At(p, x, 0, 0), 0x0000ffu) << x;
    });
}

// A square tilted from (x, 1, -2) up to (x, 3, 2): flattened onto y = -0.01 it
// covers x and z from -2 to 2. Its object is hidden, so only the shadow shows.
void PlanarScene(int32 effectMode) {
    QKP_DESC d = Unlit(color4{255, 0, 0, 255});
    d.Positions = {{-2, 1, -2}, {-2, 3, 2}, {2, 3, 2}, {2, 1, -2}};
    d.Normals = {{0, 1, 0}};
    d.Faces = {QKP_FACE_DESC{{{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}}, 0}};
    MODEL3* m = Load(0, d, "tilted.QKP");
    ASSERT_NE(m, nullptr);
    m->EffectMode = effectMode;
    QK.Objects[0]->Visible = 0;
    QK.CameraPositionSet(0, 15, -15);
    QK.CameraTargetSet(0, 0, 0);
}

TEST_F(Shadow, PlanarIsOpaqueBlackWhereTheFlattenedTrianglesLand) {
    Boot(0, [] {
        PICTURE pictures[2];
        int32 i = 0;
        for (int32 mode : {2, 21}) {
            PlanarScene(mode);
            pictures[i++] = FrameTake();
        }
        Harness::BackBufferSave("shadow-planar");
        const PICTURE& p = pictures[0];
        EXPECT_EQ(At(p, 0, 0, 0), 0u);
        EXPECT_EQ(At(p, 1.8f, 0, 1.8f), 0u);
        EXPECT_EQ(At(p, -1.8f, 0, -1.8f), 0u);
        EXPECT_EQ(At(p, 2.3f, 0, 0), 0x808080u);
        EXPECT_EQ(At(p, 0, 0, -2.3f), 0x808080u);
        EXPECT_EQ(At(p, 0, 2, 0), 0x808080u);  // where the hidden model would be seen
        EXPECT_EQ(pictures[1].Pixels, p.Pixels);  // 21 draws what 2 draws
        EXPECT_EQ(QK.PolygonCountLast, 4);
    });
}

TEST_F(Shadow, BlobLiesUnderItsObjectAndFollowsIt) {
    // A blob image of black at half opacity over a fully transparent ring.
    _mkdir("System");
    ASSERT_NO_FATAL_FAILURE(TgaWrite("System/shadow2d.png", 16, 16, [](int32 x, int32 y) {
        return x == 0 || y == 0 || x == 15 || y == 15 ? 0x00000000u : 0x80000000u;
    }));
    Boot(0, [] {
        std::strcpy(QK.DataDir, ".");
        QKP_DESC d = Cube(0.5f, color4{255, 0, 0, 255});
        MODEL3* m = Load(0, d, "blobcube.QKP");
        ASSERT_NE(m, nullptr);
        m->EffectMode = 1;
        m->EffectOffset = -0.5f;  // on the ground under the cube
        m->EffectScale = 0.4f;    // 4 units wide
        QK.CameraPositionSet(0, 15, -15);
        QK.CameraTargetSet(0, 0, 0);
        PICTURE p = FrameTake();
        Harness::BackBufferSave("shadow-blob");
        ASSERT_NE(QK.FixedEffects.ShadowBlobTexture, nullptr);
        // Half-black over grey 128: 128 x (1 - 128/255) = 63.8.
        const uint32 dark = At(p, 1.5f, -0.5f, -1.5f) & 0xff;
        EXPECT_NEAR(static_cast<int>(dark), 64, 2);
        EXPECT_EQ(At(p, 2.5f, -0.5f, 0), 0x808080u);
        EXPECT_EQ(At(p, 0, 0, -0.5f) & 0xff, 0u);  // the cube itself, red, in front of its blob
        QK.ObjectPositionSet(QK.Objects[0].get(), 5, 0, 0);
        p = FrameTake();
        EXPECT_EQ(At(p, 1.5f, -0.5f, -1.5f), 0x808080u);
        EXPECT_NEAR(static_cast<int>(At(p, 6.5f, -0.5f, -1.5f) & 0xff), 64, 2);
        // Hidden, the object keeps its blob.
        QK.Objects[0]->Visible = 0;
        p = FrameTake();
        EXPECT_NEAR(static_cast<int>(At(p, 5, -0.5f, 0) & 0xff), 64, 2);
    });
}

// Three squares side by side, all facing the camera, each with one vertex
// normal: (0, 0, 1), (1, 0, 0), (0, 0, -1). With the light at (0, 0, -10)
// the ramp's v is 0.5 - 0.49 N.L: the dark, middle and bright bands.
TEST_F(Shadow, ToonGivesTheRampsColoursForKnownNormals) {
    ASSERT_NO_FATAL_FAILURE(ToonRampWrite());
    QK.Setting.ToonUse = 1;
    Boot(0, [] {
        ASSERT_TRUE(QK.ToonShading);
        QKP_DESC d = Unlit(color4{255, 255, 255, 255});
        d.Lighting = 1;  // drawn unlit all the same
        const float xs[3] = {-3, 0, 3};
        const vec3 normals[3] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}};
        for (int i = 0; i < 3; ++i) {
            FaceAdd(d, vec3{xs[i], 0, 0}, vec3{0, 0, -1}, vec3{1, 0, 0}, 1.2f);
            for (int k = 0; k < 4; ++k) d.Normals[i * 4 + k] = normals[i];
        }
        ASSERT_NE(Load(0, d, "toon.QKP"), nullptr);
        QK.CameraPositionSet(0, 0, -15);
        QK.CameraTargetSet(0, 0, 0);
        QK.LightPositionSet(0, 0, -10);
        PICTURE p = FrameTake();
        Harness::BackBufferSave("shadow-toon");
        const uint32 expected[3] = {90, 170, 255};
        for (int i = 0; i < 3; ++i) {
            const uint32 c = At(p, xs[i], 0, 0);
            EXPECT_NEAR(static_cast<int>(c & 0xff), static_cast<int>(expected[i]), 2) << i;
            EXPECT_EQ(c >> 16, c & 0xff) << i;  // grey: the ramp times white
        }
        // After a reset and after a device change the ramp is still there.
        ASSERT_EQ(QK.DeviceReset(), S_OK);
        QK.CameraUpdate();
        p = FrameTake();
        EXPECT_NEAR(static_cast<int>(At(p, xs[0], 0, 0) & 0xff), 90, 2);
        QK.DeviceCleanup();
        ASSERT_EQ(QK.DeviceInit(), S_OK);
        QK.Model3_BuffersBuild();
        QK.CameraUpdate();
        ASSERT_NE(QK.FixedEffects.ToonRamp, nullptr);
        p = FrameTake();
        EXPECT_NEAR(static_cast<int>(At(p, xs[0], 0, 0) & 0xff), 90, 2);
        EXPECT_NEAR(static_cast<int>(At(p, xs[2], 0, 0) & 0xff), 255, 2);
    });
}

// A white sphere of radius 3 with outward vertex normals.
QKP_DESC Sphere(float r, int32 segments, int32 rings) {
    QKP_DESC d = Unlit(color4{255, 255, 255, 255});
    d.Lighting = 1;
    const float pi = 3.14159265f;
    for (int32 i = 0; i <= rings; ++i)
        for (int32 j = 0; j < segments; ++j) {
            const float lat = pi * (static_cast<float>(i) / rings - 0.5f), lon = 2 * pi * static_cast<float>(j) / segments;
            const vec3 n{std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon)};
            d.Positions.push_back(vec3{n.x * r, n.y * r, n.z * r});
            d.Normals.push_back(n);
        }
    for (int32 i = 0; i < rings; ++i)
        for (int32 j = 0; j < segments; ++j) {
            const int32 a = i * segments + j, b = i * segments + (j + 1) % segments;
            const int32 c = a + segments, e = b + segments;
            // Clockwise seen from outside: up the ring, along it, back down.
            d.Faces.push_back(QKP_FACE_DESC{{{a, a, 0, 0}, {c, c, 0, 0}, {e, e, 0, 0}, {b, b, 0, 0}}, 0});
        }
    return d;
}

// The bands stay with the light as the camera goes round: from each of four
// sides, every visible point of the sphere turned to the light is in the
// brightest band and every one turned away in the darkest.
TEST_F(Shadow, ToonBandsFollowTheLightFromEverySide) {
    ASSERT_NO_FATAL_FAILURE(ToonRampWrite());
    QK.Setting.ToonUse = 1;
    Boot(0, [] {
        ASSERT_TRUE(QK.ToonShading);
        ASSERT_NE(Load(0, Sphere(3, 32, 16), "toonsphere.QKP"), nullptr);
        const vec3 light{-30, 10, -30};
        QK.LightPositionSet(light.x, light.y, light.z);
        const float ll = std::sqrt(light.x * light.x + light.y * light.y + light.z * light.z);
        const vec3 l{light.x / ll, light.y / ll, light.z / ll};
        int brightSeen = 0, darkSeen = 0;
        for (int side = 0; side < 4; ++side) {
            const float a = 1.5707963f * static_cast<float>(side);
            const vec3 eye{15 * std::sin(a), 4, -15 * std::cos(a)};
            QK.CameraPositionSet(eye.x, eye.y, eye.z);
            QK.CameraTargetSet(0, 0, 0);
            const PICTURE p = FrameTake();
            if (side == 1) Harness::BackBufferSave("shadow-toon-sphere");
            int checked = 0;
            for (int lat = -60; lat <= 60; lat += 10)
                for (int lon = 0; lon < 360; lon += 10) {
                    const float la = static_cast<float>(lat) * 0.0174533f, lo = static_cast<float>(lon) * 0.0174533f;
                    const vec3 n{std::cos(la) * std::cos(lo), std::sin(la), std::cos(la) * std::sin(lo)};
                    const vec3 q{n.x * 3, n.y * 3, n.z * 3};
                    const vec3 toEye{eye.x - q.x, eye.y - q.y, eye.z - q.z};
                    const float te = std::sqrt(toEye.x * toEye.x + toEye.y * toEye.y + toEye.z * toEye.z);
                    if ((n.x * toEye.x + n.y * toEye.y + n.z * toEye.z) / te < 0.5f) continue;  // hidden or grazing
                    const float nl = n.x * l.x + n.y * l.y + n.z * l.z;
                    if (nl > -0.6f && nl < 0.6f) continue;
                    const int expected = nl > 0 ? 255 : 90;
                    const int seen = static_cast<int>(At(p, q.x, q.y, q.z) & 0xff);
                    EXPECT_NEAR(seen, expected, 3) << "side " << side << ", latitude " << lat << ", longitude " << lon;
                    (nl > 0 ? brightSeen : darkSeen)++;
                    ++checked;
                }
            EXPECT_GT(checked, 10) << "side " << side;
        }
        EXPECT_GT(brightSeen, 20);
        EXPECT_GT(darkSeen, 20);
    });
}

// The shadow passes with toon shading on: the ramp is unbound after the
// models. A red tint of 0.5 over the 200-grey receiver (its lit side: the
// brightest band, 255) gives exactly the blend of the two, and a white blob
// image lit from below stays white (its upward normal, turned away from the
// light, would read the darkest band, 90).
TEST_F(Shadow, ToonLeavesTheShadowsTheirOwnColours) {
    ASSERT_NO_FATAL_FAILURE(ToonRampWrite());
    ASSERT_NO_FATAL_FAILURE(TgaWrite("System/shadow2d.png", 16, 16, [](int32, int32) { return 0xffffffffu; }));
    QK.Setting.ToonUse = 1;
    Boot(1, [] {
        ASSERT_TRUE(QK.ToonShading);
        std::strcpy(QK.DataDir, ".");
        VolumeScene();
        QK.ScreenTintSet(1, 0, 0, 0.5f);
        PICTURE p = FrameTake();
        const uint32 lit = At(p, 5, 0, 0), shadowed = At(p, 3, 0, 0);
        EXPECT_EQ(lit, 0xc8c8c8u);
        EXPECT_NEAR(static_cast<int>(shadowed >> 16), 227, 2);  // 0.5 x 200 + 0.5 x 255
        EXPECT_NEAR(static_cast<int>(shadowed >> 8 & 0xff), 100, 2);
        EXPECT_NEAR(static_cast<int>(shadowed & 0xff), 100, 2);

        MODEL3* m = Load(2, Cube(0.2f, color4{255, 0, 0, 255}), "toonblob.QKP");
        ASSERT_NE(m, nullptr);
        m->EffectMode = 1;
        m->EffectOffset = -0.2f;
        m->EffectScale = 0.4f;  // 4 units wide
        QK.ObjectPositionSet(QK.Objects[2].get(), 0, -6, -6);
        QK.CameraPositionSet(0, 10, -20);
        QK.CameraTargetSet(0, -6, -6);
        QK.LightPositionSet(0, -10, -1);
        p = FrameTake();
        ASSERT_NE(QK.FixedEffects.ShadowBlobTexture, nullptr);
        EXPECT_EQ(At(p, 1.2f, -6.2f, -7.2f), 0xffffffu);
        EXPECT_EQ(At(p, -1.2f, -6.2f, -4.8f), 0xffffffu);
    });
}

TEST_F(Shadow, OutlineIsABlackRimAroundTheSilhouette) {
    Boot(0, [] {
        QKP_DESC d = Cube(2, color4{200, 100, 50, 255});
        d.Outline = 1;
        d.OutlineWidth = 10;
        MODEL3* m = Load(0, d, "outlined.QKP");
        ASSERT_NE(m, nullptr);
        QK.CameraPositionSet(0, 0, -15);
        QK.CameraTargetSet(0, 0, 0);
        PICTURE p = FrameTake();
        Harness::BackBufferSave("shadow-outline");
        // Hull corners at 2 (1 + 0.5 / 2 sqrt 3) = 2.289: its near edge at z = -2.289.
        EXPECT_EQ(At(p, 0, 0, -2), 0xc86432u);
        EXPECT_EQ(At(p, 1.9f, 0, -2), 0xc86432u);
        EXPECT_EQ(At(p, 0, 1.9f, -2), 0xc86432u);
        EXPECT_EQ(At(p, 2.15f, 0, -2.2f), 0u);
        EXPECT_EQ(At(p, -2.15f, 0, -2.2f), 0u);
        EXPECT_EQ(At(p, 0, 2.15f, -2.2f), 0u);
        EXPECT_EQ(At(p, 2.5f, 0, -2.289f), 0x808080u);
        EXPECT_EQ(QK.PolygonCountLast, 96);  // the cube's 12 triangles and the hull's, 4 each

        // Without the flag: no rim.
        m->Outline = 0;
        p = FrameTake();
        EXPECT_EQ(At(p, 2.15f, 0, -2.2f), 0x808080u);
        m->Outline = 1;
        // A reset keeps it.
        ASSERT_EQ(QK.DeviceReset(), S_OK);
        QK.CameraUpdate();
        p = FrameTake();
        EXPECT_EQ(At(p, 2.15f, 0, -2.2f), 0u);
    });
}

}  // namespace

namespace {

FAKE_D3D* LossFake;
IDirect3D9* WINAPI LossCreate(UINT) { return LossFake; }

// A device loss in the frame loop: after the reset the volume, the toon ramp
// and the outline draw the same picture, with the same resources alive and
// nothing of theirs in the default pool to stop the reset.
TEST_F(Shadow, DeviceLossKeepsShadowsToonAndOutline) {
    ASSERT_NO_FATAL_FAILURE(ToonRampWrite());
    FAKE_D3D fake;
    fake.Adapters = {FakeAdapterTypical()};
    fake.DeviceWrap = true;
    LossFake = &fake;
    QK.Direct3DCreate = LossCreate;
    QK.Setting.StencilShadow = 1;
    QK.Setting.ToonUse = 1;
    struct SEEN {
        PICTURE Picture;
        FAKE_LIVE Live;
        uint32 Shadowed = 0, Lit = 0, Rim = 0;
    } before, after;
    FAKE_LIVE atReset;
    int resets = -1, refused = -1;
    auto look = [](SEEN& s) {
        s.Picture = Harness::PictureRead();
        s.Live = LossFake->Device->Live();
        s.Shadowed = At(s.Picture, 3, 0, 0);
        s.Lit = At(s.Picture, 5, 0, 0);
        s.Rim = At(s.Picture, -4 - 0.8f - 0.1f, 3, -0.9f);  // left of the cube, inside the hull
    };
    Harness::Hooks().Setup = [] {
        QK.FadeLevelSet(1);
        QK.FadeValue = 1;  // no fade-in
        QK.FadeSpeed = 0;
        QK.BackColorSet(128, 128, 128);
        VolumeScene();
        QKP_DESC cube = Cube(0.8f, color4{200, 100, 50, 255});
        cube.Outline = 1;
        cube.OutlineWidth = 4;
        ASSERT_NE(Load(2, cube, "losscube.QKP"), nullptr);
        QK.ObjectPositionSet(QK.Objects[2].get(), -4, 3, 0);
    };
    // Pictures are taken between the loop's frames; the loop resets the
    // device on its own once the loss is over.
    int phase = 0, calm = 0;
    int resetsBefore = 0;
    Harness::Hooks().Update = [&](int tick) {
        if (tick > 3000) PostMessageA(QK.MainWindow, WM_CLOSE, 0, 0);
        // As a host does every tick: a reset leaves the view at identity.
        QK.CameraPositionSet(0, 0, -15);
        QK.CameraTargetSet(0, 0, 0);
        if (phase == 0 && tick == 5) {
            QK.FrameRender();
            look(before);
            resetsBefore = LossFake->Device->Resets;
            LossFake->Device->LoseNow(3);
            phase = 1;
        } else if (phase == 1 && LossFake->Device->Resets > resetsBefore && !QK.DeviceLost && ++calm == 3) {
            QK.FrameRender();
            look(after);
            atReset = LossFake->Device->LiveAtReset;
            resets = LossFake->Device->Resets - resetsBefore;
            refused = LossFake->Device->ResetsRefused;
            phase = 2;
            PostMessageA(QK.MainWindow, WM_CLOSE, 0, 0);
        }
    };
    ASSERT_EQ(Harness::EntryBoot(0), 0);
    ASSERT_EQ(phase, 2);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(atReset.DefaultPool, 0);
    EXPECT_TRUE(before.Live == after.Live) << "before " << FakeLiveText(before.Live) << "\nafter  " << FakeLiveText(after.Live);
    ASSERT_FALSE(before.Picture.Pixels.empty());
    EXPECT_EQ(before.Picture.Pixels, after.Picture.Pixels);
    // The picture is the one wanted, not only the same one: the volume
    // darkens by the tint against its lit neighbour, the hull shows its rim.
    EXPECT_NEAR(static_cast<double>(after.Shadowed & 0xff), (after.Lit & 0xff) * 0.8, 1.5);
    EXPECT_GT(after.Lit & 0xff, 0u);
    EXPECT_EQ(after.Rim, 0u);
}

}  // namespace

namespace {

// Render mode 4 is drawn through Bone.fx (or, in shader mode, inside another
// effect's passes) and its materials still take the toon stage: the ramp on
// stage 1 for each material, as the other render modes have it. Its own suite
// name: Bone.fx needs the compiled effects of the shader group's run.
class BoneEffectToon : public ::testing::Test {
protected:
    void SetUp() override { Harness::LibReset(); }
};

TEST_F(BoneEffectToon, ModeFourMaterialsTakeTheRamp) {
    Harness::Hooks().Setup = [] {
        std::strcpy(QK.DataDir, QKL_DATA_DIR);
        ASSERT_TRUE(FileBytesWrite("toonbar.QKP", QKP_Write(QKP_SampleBar())));
        MODEL3* m = QK.Model3_Load(0, "toonbar.QKP");
        ASSERT_NE(m, nullptr);
        ASSERT_NE(QK.ObjectInit(0), nullptr);
        m->Animated = 1;
        ASSERT_TRUE(SUCCEEDED(D3DXCreateTexture(QK.Device, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &QK.FixedEffects.ToonRamp)));
        QK.ToonShading = 1;
        for (uint8 shaderMode : {0, 1}) {
            QK.Setting.ShaderMode = shaderMode;
            for (int32 mode : {0, 4}) {
                QK.Model3_RenderModeSet(m, mode);
                QK.DeformUpdate();
                ASSERT_TRUE(SUCCEEDED(QK.Device->BeginScene()));
                QK.Device->SetTexture(1, nullptr);
                QK.Model3_Draw(0);
                IDirect3DBaseTexture9* stage1 = nullptr;
                EXPECT_TRUE(SUCCEEDED(QK.Device->GetTexture(1, &stage1)));
                QK.Device->EndScene();
                EXPECT_EQ(stage1, QK.FixedEffects.ToonRamp) << "render mode " << mode << ", shader mode " << int(shaderMode);
                if (stage1) stage1->Release();
            }
        }
        QK.Setting.ShaderMode = 0;
        ASSERT_NE(QK.Effects[EffectBone].Effect, nullptr);
    };
    ASSERT_EQ(Harness::EntryBoot(1), 0);
}

}  // namespace
