// Render modes 5 and 6 on the real device, through the compiled effects:
// nothing in the loading frame, then a shaded picture that changes as the
// model swings (mode 5) or the light circles (mode 6); a missing ground
// shows its "Load Error" box; a reset reloads mode 5's resources.
#include <gtest/gtest.h>

#include <direct.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>

#include "tests/win/fake_d3d9.h"
#include "tests/win/harness.h"
#include "tools/qkp_write.h"

#include <d3dx9.h>

namespace {

using namespace QKL;
using Harness::FrameTake;
using Harness::TgaWrite;
using Harness::PICTURE;

// Round bumps: the tangent-space normal leans away from each cell's centre.
uint32 BumpNormal(int32 x, int32 y) {
    const float u = static_cast<float>(x % 16) - 7.5f, v = static_cast<float>(y % 16) - 7.5f;
    const float nx = u / 10, ny = v / 10, nz = 1;
    const float l = std::sqrt(nx * nx + ny * ny + nz * nz);
    auto pack = [](float c) { return static_cast<uint32>((c * 0.5f + 0.5f) * 255); };
    return 0xff000000u | pack(nx / l) << 16 | pack(ny / l) << 8 | pack(nz / l);
}

const char GroundX[] = "xof 0303txt 0032\n"
                       "Material Ground { 1.0;1.0;1.0;1.0;; 10.0; 0.2;0.2;0.2;; 0.0;0.0;0.0;; }\n"
                       "Mesh GroundMesh {\n 4;\n -20.0;0.0;20.0;, 20.0;0.0;20.0;, 20.0;0.0;-20.0;, -20.0;0.0;-20.0;;\n"
                       " 2;\n 3;0,1,2;, 3;0,2,3;;\n"
                       " MeshNormals { 1; 0.0;1.0;0.0;; 2; 3;0,0,0;, 3;0,0,0;; }\n"
                       " MeshTextureCoords { 4; 0.0;0.0;, 4.0;0.0;, 4.0;4.0;, 0.0;4.0;; }\n"
                       " MeshMaterialList { 1; 2; 0, 0;; {Ground} }\n}\n";

// The compiled effects beside the test's own data: DataDir is the test's folder.
void DataWrite(bool ground, const std::function<uint32(int32, int32)>& normal = BumpNormal) {
    _mkdir("System");
    _mkdir("System/HLSL");
    _mkdir("Bump");
    for (const char* name : {"BumpMap.fxo", "BumpGround.fxo"}) {
        const std::string from = std::string(QKL_DATA_DIR) + "/System/HLSL/" + name;
        ASSERT_TRUE(CopyFileA(from.c_str(), (std::string("System/HLSL/") + name).c_str(), FALSE)) << from;
    }
    ASSERT_NO_FATAL_FAILURE(TgaWrite("Bump/QK_NormalMap.jpg", 64, 64, normal));
    for (const char* name : {"BumpGround/BumpGround.jpg", "BumpGround/BumpGroundNormal.tga", "BumpGround/BumpGround.x"})
        DeleteFileA(name);  // an earlier test's ground
    if (!ground) return;
    _mkdir("BumpGround");
    ASSERT_NO_FATAL_FAILURE(TgaWrite("BumpGround/BumpGround.jpg", 32, 32, [](int32, int32) { return 0xffc0c0c0u; }));
    ASSERT_NO_FATAL_FAILURE(TgaWrite("BumpGround/BumpGroundNormal.tga", 64, 64, BumpNormal));
    ASSERT_TRUE(FileBytesWrite("BumpGround/BumpGround.x", std::vector<uint8>(GroundX, GroundX + sizeof GroundX - 1)));
}

// A square of half-size 8 facing the camera (drawn at a quarter: 2), white-textured.
QKP_DESC Square() {
    QKP_DESC d;
    d.Positions = {{-8, -8, 0}, {-8, 8, 0}, {8, 8, 0}, {8, -8, 0}};
    d.Normals = {{0, 0, -1}};
    d.Uvs = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    d.Faces = {QKP_FACE_DESC{{{0, 0, 0, 0}, {1, 0, 0, 1}, {2, 0, 0, 2}, {3, 0, 0, 3}}, 0}};
    d.Materials[0].Color = color4{255, 255, 255, 255};
    d.Bones.resize(2);
    return d;
}

// Distinct colours within a box around the centre.
size_t Shades(const PICTURE& p, uint32 half) {
    std::set<uint32> seen;
    for (uint32 y = p.Height / 2 - half; y < p.Height / 2 + half; ++y)
        for (uint32 x = p.Width / 2 - half; x < p.Width / 2 + half; ++x) seen.insert(p.At(x, y));
    return seen.size();
}

size_t Differ(const PICTURE& a, const PICTURE& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.Pixels.size(); ++i) n += ((a.Pixels[i] ^ b.Pixels[i]) & 0xffffff) != 0;
    return n;
}

class Bump : public ::testing::Test {
protected:
    void SetUp() override { Harness::LibReset(); }
    static void Boot(const std::function<void(MODEL3&)>& checks) {
        ASSERT_TRUE(FileBytesWrite("bumpsquare.QKP", QKP_Write(Square())));
        Harness::Hooks().Setup = [&] {
            std::strcpy(QK.DataDir, ".");
            MODEL3* m = QK.Model3_Load(0, "bumpsquare.QKP");
            ASSERT_NE(m, nullptr);
            ASSERT_NE(QK.ObjectInit(0), nullptr);
            ASSERT_NO_FATAL_FAILURE(TgaWrite("white.tga", 8, 8, [](int32, int32) { return 0xffffffffu; }));
            IDirect3DTexture9* white = nullptr;
            ASSERT_TRUE(SUCCEEDED(D3DXCreateTextureFromFileA(QK.Device, "white.tga", &white)));
            QK.ModelRender[0]->Textures[1] = white;
            m->TextureCount = 2;
            m->Materials[0].Texture = 1;
            QK.CameraPositionSet(0, 0, -15);
            QK.CameraTargetSet(0, 0, 0);
            QK.FadeLevelSet(1);
            checks(*m);
        };
        ASSERT_EQ(Harness::EntryBoot(1), 0);
    }
};

TEST_F(Bump, ModeFiveDrawsSlotZeroNormalMappedAndSwinging) {
    ASSERT_NO_FATAL_FAILURE(DataWrite(false));
    Boot([](MODEL3& m) {
        QK.Model3_RenderModeSet(&m, 5);
        const PICTURE loading = FrameTake();
        EXPECT_EQ(loading.At(loading.Width / 2, loading.Height / 2), 0u);  // the loading frame draws nothing
        ASSERT_NE(QK.Bump.Map.NormalMap, nullptr);
        const PICTURE first = FrameTake();
        Harness::BackBufferSave("bump-mode5");
        EXPECT_NE(first.At(first.Width / 2 + 20, first.Height / 2 + 20), 0u);
        EXPECT_GT(Shades(first, 60), 10u);  // the bumps shade it unevenly
        // A quarter of the 16-unit square: about 4 units of the 12.4 the view
        // is high, well inside a third of the height.
        EXPECT_EQ(first.At(first.Width / 2, first.Height / 2 - first.Height / 4), 0u);
        const int32 polygons = QK.PolygonCountLast;
        EXPECT_EQ(polygons, 8);
        for (int i = 0; i < 5; ++i) FrameTake();
        const PICTURE later = FrameTake();
        EXPECT_GT(Differ(first, later), 500u);  // swung about Y

        // A reset releases the effect: the next frame loads again and draws nothing.
        IDirect3DTexture9* before = QK.Bump.Map.NormalMap;
        before->AddRef();
        ASSERT_EQ(QK.DeviceReset(), S_OK);
        QK.CameraUpdate();
        const PICTURE reloading = FrameTake();
        EXPECT_EQ(reloading.At(reloading.Width / 2, reloading.Height / 2), 0u);
        EXPECT_NE(QK.Bump.Map.NormalMap, before);
        EXPECT_EQ(before->Release(), 0u);  // the old normal map was let go
        const PICTURE after = FrameTake();
        EXPECT_GT(Shades(after, 60), 10u);
    });
}

TEST_F(Bump, ModeFiveWithoutSlotZeroDrawsNothing) {
    ASSERT_NO_FATAL_FAILURE(DataWrite(false));
    Boot([](MODEL3& m) {
        // The model in slot 1 asks for mode 5; slot 0 is empty.
        ASSERT_TRUE(QK.Model3_Copy(0, 1));
        QK.Objects[0]->Model = 1;
        QK.Model3_RenderModeSet(QK.Models[1].get(), 5);
        QK.Model3_Free(0);
        (void)m;
        FrameTake();
        const PICTURE p = FrameTake();
        EXPECT_EQ(p.At(p.Width / 2, p.Height / 2), 0u);
    });
}

TEST_F(Bump, ModeSixDrawsTheGroundUnderACirclingLight) {
    ASSERT_NO_FATAL_FAILURE(DataWrite(true));
    Boot([](MODEL3& m) {
        QK.Model3_RenderModeSet(&m, 6);
        QK.CameraPositionSet(0, 15, -24);
        QK.CameraTargetSet(0, 0, 0);
        const PICTURE loading = FrameTake();
        EXPECT_EQ(loading.At(loading.Width / 2, loading.Height / 2), 0u);
        ASSERT_EQ(QK.Bump.Ground.Loaded, 1);
        const PICTURE first = FrameTake();
        Harness::BackBufferSave("bump-mode6");
        EXPECT_NE(first.At(first.Width / 2, first.Height / 2), 0u);
        EXPECT_GT(Shades(first, 100), 10u);
        for (int i = 0; i < 10; ++i) FrameTake();
        const PICTURE later = FrameTake();
        EXPECT_GT(Differ(first, later), 1000u);  // the light moved on
        EXPECT_TRUE(Harness::MessageBoxes().empty());
    });
}

TEST_F(Bump, MissingGroundShowsLoadErrorEachFrame) {
    ASSERT_NO_FATAL_FAILURE(DataWrite(false));
    Boot([](MODEL3& m) {
        // The boxes' own message loops would close the window at frame 1.
        Harness::CloseAfterFrames = 0;
        QK.Model3_RenderModeSet(&m, 6);
        FrameTake();
        FrameTake();
        QK.Model3_RenderModeSet(&m, 0);
        Harness::CloseAfterFrames = Harness::Frames + 1;
        ASSERT_EQ(Harness::MessageBoxes().size(), 2u);
        EXPECT_EQ(Harness::MessageBoxes()[0].Caption, "Load Error");
        EXPECT_EQ(Harness::MessageBoxes()[0].Text, ".\\BumpGround\\BumpGround.jpg");
        EXPECT_EQ(QK.Bump.Ground.Loaded, 0);
    });
}

// A tangent-space normal packed as the normal map holds it, and read back
// as the effect reads it (texel x 2 - 1).
uint8 Pack(float c) { return static_cast<uint8>((c * 0.5f + 0.5f) * 255); }
float Unpack(uint8 b) { return static_cast<float>(b) / 255 * 2 - 1; }
uint32 Packed(float x, float y, float z) { return 0xff000000u | uint32{Pack(x)} << 16 | uint32{Pack(y)} << 8 | Pack(z); }

D3DXVECTOR3 Unit(const D3DXVECTOR3& v) {
    D3DXVECTOR3 u;
    D3DXVec3Normalize(&u, &v);
    return u;
}

// What BumpMap.fx gives a white texel, worked out here from the frame the
// library hands it: the face normal turned -90 degrees about Y as the
// tangent (made orthogonal to the normal), the light (0, -1, 1) brought into
// the swinging model's space, the normal map's texel, the ambient floor 0.5.
struct BUMP_EXPECTED {
    D3DXVECTOR3 LightDir;  // vLightDir as the effect should receive it
    int Grey = 0;
};
BUMP_EXPECTED BumpExpected(float time, const D3DXVECTOR3& faceNormal, const D3DXVECTOR3& normal, const D3DXVECTOR3& texel) {
    const float a = std::sin(time * 3) * 0.5f;
    D3DXMATRIX w, inverse, turn;
    D3DXMatrixRotationY(&w, a);
    D3DXMatrixInverse(&inverse, nullptr, &w);
    D3DXVECTOR4 l4;
    const D3DXVECTOR4 down(0, -1, 1, 0);
    D3DXVec4Transform(&l4, &down, &inverse);
    BUMP_EXPECTED e;
    e.LightDir = Unit(D3DXVECTOR3(l4.x, l4.y, l4.z));
    D3DXMatrixRotationY(&turn, -1.5707963f);
    D3DXVECTOR3 t;
    D3DXVec3TransformNormal(&t, &faceNormal, &turn);
    const D3DXVECTOR3 n = Unit(normal);
    t = Unit(t - D3DXVec3Dot(&t, &n) * n);
    D3DXVECTOR3 b;
    D3DXVec3Cross(&b, &n, &t);
    const D3DXVECTOR3 towards = -e.LightDir;
    const D3DXVECTOR3 ts = Unit(D3DXVECTOR3(D3DXVec3Dot(&towards, &t), D3DXVec3Dot(&towards, &b), D3DXVec3Dot(&towards, &n)));
    float d = D3DXVec3Dot(&texel, &ts);
    d = d < 0 ? 0 : d > 1 ? 1 : d;
    const float s = d + 0.5f < 1 ? d + 0.5f : 1;
    e.Grey = static_cast<int>(255 * 0.7f * s + 0.5f);
    return e;
}

// A flat face and a normal map tilted the same everywhere: the picture's
// centre is exactly what the effect makes of the tangent and the light the
// library gives it, at a moment when the model has swung half a radian
// (so a light left in world space shows). The square has no texture: it is
// drawn white, not black.
TEST_F(Bump, ModeFiveShadesAFlatFaceFromItsTangentAndTheModelSpaceLight) {
    ASSERT_NO_FATAL_FAILURE(DataWrite(false, [](int32, int32) { return Packed(0.6f, 0.48f, 0.64f); }));
    ASSERT_TRUE(FileBytesWrite("bumpflat.QKP", QKP_Write(Square())));
    Harness::Hooks().Setup = [] {
        std::strcpy(QK.DataDir, ".");
        MODEL3* m = QK.Model3_Load(0, "bumpflat.QKP");
        ASSERT_NE(m, nullptr);
        ASSERT_NE(QK.ObjectInit(0), nullptr);
        QK.CameraPositionSet(0, 0, -15);
        QK.CameraTargetSet(0, 0, 0);
        QK.FadeLevelSet(1);
        QK.Model3_RenderModeSet(m, 5);
        FrameTake();  // the loading frame
        ASSERT_TRUE(QK.Bump.Map.Ready);
        const D3DXVECTOR3 texel(Unpack(Pack(0.6f)), Unpack(Pack(0.48f)), Unpack(Pack(0.64f)));
        const vec3 fn = m->Faces[0].FaceNormal;
        // Times at which the model has swung -0.5, 0 and +0.5 radians.
        for (float time : {-0.5235988f, 0.0f, 0.5235988f}) {
            QK.Bump.Map.Time = time - 0.01f;
            const PICTURE p = FrameTake();
            ASSERT_NEAR(QK.Bump.Map.Time, time, 1e-6f);
            const BUMP_EXPECTED e = BumpExpected(QK.Bump.Map.Time, D3DXVECTOR3(fn.x, fn.y, fn.z), D3DXVECTOR3(0, 0, -1), texel);
            D3DXVECTOR4 received;
            ASSERT_TRUE(SUCCEEDED(QK.Effects[EffectBumpMap].Effect->GetVector(QK.Bump.Map.LightDir, &received)));
            EXPECT_NEAR(received.x, e.LightDir.x, 1e-4f) << "time " << time;
            EXPECT_NEAR(received.y, e.LightDir.y, 1e-4f) << "time " << time;
            EXPECT_NEAR(received.z, e.LightDir.z, 1e-4f) << "time " << time;
            EXPECT_EQ(received.w, -0.5f);
            const uint32 c = p.At(p.Width / 2, p.Height / 2);
            EXPECT_NEAR(static_cast<int>(c & 0xff), e.Grey, 2) << "time " << time;
            EXPECT_EQ(c >> 16, c & 0xff) << "time " << time;  // grey: white times the shading
        }
    };
    ASSERT_EQ(Harness::EntryBoot(1), 0);
}

// A sphere of radius 8 (drawn at 2) with its UVs along longitude and
// latitude, and a normal map of stripes that lean only across the rows
// (along the binormal): where the frame has no binormal, as the tangent the
// library computes gives on level faces, the stripes vanish.
QKP_DESC BumpSphere(int32 segments, int32 rings) {
    return QKP_SampleSphere(8, segments, rings, 4, 8, color4{255, 255, 255, 255});
}

// Spread of the blue channel in a box of half-size h around a point.
int Spread(const PICTURE& p, POINT at, int h) {
    int lo = 255, hi = 0;
    for (int y = at.y - h; y <= at.y + h; ++y)
        for (int x = at.x - h; x <= at.x + h; ++x) {
            const int v = static_cast<int>(p.At(static_cast<uint32>(x), static_cast<uint32>(y)) & 0xff);
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
    return hi - lo;
}

TEST_F(Bump, ModeFiveShowsReliefOnTheTopOfASphereAsOnItsSide) {
    ASSERT_NO_FATAL_FAILURE(DataWrite(false, [](int32, int32 y) {
        return y / 4 % 2 ? Packed(0, 0.6f, 0.8f) : Packed(0, -0.6f, 0.8f);
    }));
    ASSERT_TRUE(FileBytesWrite("bumpsphere.QKP", QKP_Write(BumpSphere(32, 32))));
    Harness::Hooks().Setup = [] {
        std::strcpy(QK.DataDir, ".");
        MODEL3* m = QK.Model3_Load(0, "bumpsphere.QKP");
        ASSERT_NE(m, nullptr);
        ASSERT_NE(QK.ObjectInit(0), nullptr);
        QK.CameraPositionSet(0, 9, -9);
        QK.CameraTargetSet(0, 0, 0);
        QK.FadeLevelSet(1);
        QK.Model3_RenderModeSet(m, 5);
        FrameTake();  // the loading frame
        QK.Bump.Map.Time = -0.01f;  // unturned
        const PICTURE p = FrameTake();
        Harness::BackBufferSave("bump-sphere");
        // The top (level faces) and the front (upright ones), both lit.
        const POINT top = Harness::WorldToScreen(0, 2, 0), side = Harness::WorldToScreen(0, 0, -2);
        const int topSpread = Spread(p, top, 4), sideSpread = Spread(p, side, 4);
        EXPECT_GT(sideSpread, 30) << "top " << topSpread;
        EXPECT_GT(topSpread, 30) << "side " << sideSpread;
        EXPECT_NE(p.At(static_cast<uint32>(top.x), static_cast<uint32>(top.y)), 0u);
    };
    ASSERT_EQ(Harness::EntryBoot(1), 0);
}

FAKE_D3D* LossFake;
IDirect3D9* WINAPI LossCreate(UINT) { return LossFake; }

// A device loss with both modes on screen: mode 5 loads again after the
// reset (its old normal map and declaration let go first), the ground stays
// as it was, and the same resources are alive afterwards as before.
TEST_F(Bump, DeviceLossReloadsModeFiveAndKeepsTheGround) {
    ASSERT_NO_FATAL_FAILURE(DataWrite(true));
    FAKE_D3D fake;
    fake.Adapters = {FakeAdapterTypical()};
    fake.DeviceWrap = true;
    LossFake = &fake;
    QK.Direct3DCreate = LossCreate;
    FAKE_LIVE liveBefore, liveAfter, atReset;
    ID3DXMesh* groundBefore = nullptr;
    uint32 centreAfter = 0;
    int phase = 0, calm = 0, resetsBefore = 0, resets = -1;
    uint8 readyAfter = 0, groundLoadedAfter = 0;
    ID3DXMesh* groundAfter = nullptr;
    Harness::Hooks().Update = [&](int tick) {
        if (tick > 3000) PostMessageA(QK.MainWindow, WM_CLOSE, 0, 0);
        QK.CameraPositionSet(0, 0, -15);
        QK.CameraTargetSet(0, 0, 0);
        if (phase == 0 && tick == 5) {
            liveBefore = LossFake->Device->Live();
            groundBefore = QK.Bump.Ground.Meshes[0].Mesh;
            resetsBefore = LossFake->Device->Resets;
            LossFake->Device->LoseNow(3);
            phase = 1;
        } else if (phase == 1 && LossFake->Device->Resets > resetsBefore && !QK.DeviceLost && ++calm == 3) {
            QK.FrameRender();  // (the reloading frame, if the loop has not drawn it yet)
            QK.FrameRender();
            const PICTURE p = Harness::PictureRead();
            groundLoadedAfter = QK.Bump.Ground.Loaded;
            groundAfter = QK.Bump.Ground.Meshes[0].Mesh;
            centreAfter = p.At(p.Width / 2 + 20, p.Height / 2 + 20);
            liveAfter = LossFake->Device->Live();
            atReset = LossFake->Device->LiveAtReset;
            resets = LossFake->Device->Resets - resetsBefore;
            readyAfter = QK.Bump.Map.Ready;
            phase = 2;
            PostMessageA(QK.MainWindow, WM_CLOSE, 0, 0);
        }
    };
    Harness::Hooks().Setup = [] {
        std::strcpy(QK.DataDir, ".");
        QK.FadeLevelSet(1);
        QK.FadeValue = 1;
        QK.FadeSpeed = 0;
        MODEL3* m = QK.Model3_Load(0, "bumpsquare.QKP");
        ASSERT_NE(m, nullptr);
        ASSERT_NE(QK.ObjectInit(0), nullptr);
        QK.Model3_RenderModeSet(m, 5);
        ASSERT_NO_FATAL_FAILURE(TgaWrite("white.tga", 8, 8, [](int32, int32) { return 0xffffffffu; }));
        IDirect3DTexture9* white = nullptr;
        ASSERT_TRUE(SUCCEEDED(D3DXCreateTextureFromFileA(QK.Device, "white.tga", &white)));
        QK.ModelRender[0]->Textures[1] = white;
        m->TextureCount = 2;
        m->Materials[0].Texture = 1;
        MODEL3* ground = QK.Model3_Load(1, "bumpsquare.QKP");
        ASSERT_NE(ground, nullptr);
        ASSERT_NE(QK.ObjectInit(1), nullptr);
        QK.ObjectPositionSet(QK.Objects[1].get(), 0, -6, 0);
        QK.Model3_RenderModeSet(ground, 6);
    };
    ASSERT_TRUE(FileBytesWrite("bumpsquare.QKP", QKP_Write(Square())));
    ASSERT_EQ(Harness::EntryBoot(0), 0);
    ASSERT_EQ(phase, 2);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(atReset.DefaultPool, 0);
    EXPECT_EQ(readyAfter, 1);
    EXPECT_NE(centreAfter, 0u);
    EXPECT_EQ(groundLoadedAfter, 1);
    EXPECT_NE(groundBefore, nullptr);
    EXPECT_EQ(groundBefore, groundAfter);
    EXPECT_TRUE(liveBefore == liveAfter) << "before " << FakeLiveText(liveBefore) << "\nafter  " << FakeLiveText(liveAfter);
    EXPECT_TRUE(Harness::MessageBoxes().empty());
}

}  // namespace
