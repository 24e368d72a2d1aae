// Shader mode on the real device: the compiled effect files read back as
// their source declares them, the reflection frame, the float-target probe
// and the box for a missing effect.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "display/win32/back_buffer.h"
#include "tests/win/harness.h"
#include "tools/fx/fx_effect.h"
#include "tools/qkp_write.h"

namespace {

using namespace QKL;
using Harness::PICTURE;

const char* const EffectNames[] = {"Bone", "BumpGround", "BumpMap", "HLSL_2D", "Reflection"};

std::string HlslPath(const char* name, const char* extension) {
    return std::string(QKL_DATA_DIR) + "/System/HLSL/" + name + "." + extension;
}

// A white box on a green ground: what the reflection needs to show.
QKP_DESC Ground() {
    QKP_DESC d;
    d.Positions = {{-6, -1.05f, -6}, {6, -1.05f, -6}, {6, -1.05f, 6}, {-6, -1.05f, 6}};
    d.Skin.assign(4, VERTEX_SKIN{0, 0, 1, 0});
    d.Uvs = {{0, 0}};
    d.Normals = {{0, 1, 0}};
    d.Faces.push_back(QKP_FACE_DESC{{CORNER{0, 0, 0, 0}, CORNER{3, 0, 0, 0}, CORNER{2, 0, 0, 0}, CORNER{1, 0, 0, 0}}, 0});
    d.Materials[0].Color = color4{30, 220, 30, 255};
    d.Bones = {QKP_BONE_DESC{"親ボーン", 0, {}, {}, {}}};
    return d;
}

QKP_DESC Figure() {
    QKP_DESC d = QKP_SampleCube();
    d.Materials[0].Color = color4{255, 255, 255, 255};
    // One normal per face, in the order of the sample's faces.
    d.Normals = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    for (size_t f = 0; f < d.Faces.size(); ++f)
        for (CORNER& c : d.Faces[f].Corners) c.Normal = static_cast<int32>(f);
    return d;
}

class Shader : public ::testing::Test {
protected:
    void SetUp() override { Harness::LibReset(); }

    // Inside HostSetup: the two models, the camera, shader mode on.
    static void SceneBuild(bool ground) {
        std::strcpy(QK.DataDir, QKL_DATA_DIR);
        ASSERT_TRUE(FileBytesWrite("figure.QKP", QKP_Write(Figure())));
        ASSERT_TRUE(FileBytesWrite("ground.QKP", QKP_Write(Ground())));
        QK.Model3_RenderModeSet(QK.Model3_Load(0, "figure.QKP"), 2);
        ASSERT_NE(QK.ObjectInit(0), nullptr);
        if (ground) {
            QK.Model3_RenderModeSet(QK.Model3_Load(1, "ground.QKP"), 2);
            ASSERT_NE(QK.ObjectInit(1), nullptr);
        }
        QK.Model3_BuffersBuild();
        QK.ObjectWorldUpdate(0);
        QK.ObjectWorldUpdate(1);
        QK.CameraPositionSet(0, 3, -6);
        QK.CameraTargetSet(0, 0, 0);
        QK.Setting.ShaderMode = 1;
    }

    // One shader-mode frame over a back buffer first painted magenta.
    static PICTURE FrameTake() {
        QK.Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xffff00ff, 1.0f, 0);
        QK.FrameRender();
        return Harness::PictureRead();
    }
};

size_t Count(const PICTURE& p, uint32 colour) {
    size_t n = 0;
    for (uint32 v : p.Pixels) n += (v & 0xffffff) == colour;
    return n;
}

TEST_F(Shader, CompiledEffectsReadBackAsDeclared) {
    Harness::Hooks().Setup = [] {
        for (const char* name : EffectNames) {
            SCOPED_TRACE(name);
            std::ifstream in(HlslPath(name, "fx"), std::ios::binary);
            const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            FX_EFFECT declared;
            FX_ERROR error;
            ASSERT_TRUE(FX_Parse(source, name, &declared, &error)) << error.Message();

            ID3DXEffect* effect = nullptr;
            ASSERT_EQ(D3DXCreateEffectFromFileA(QK.Device, HlslPath(name, "fxo").c_str(), nullptr, nullptr, 0, nullptr,
                                                &effect, nullptr),
                      D3D_OK);
            D3DXEFFECT_DESC desc;
            ASSERT_EQ(effect->GetDesc(&desc), D3D_OK);
            EXPECT_EQ(desc.Parameters, declared.Parameters.size());
            EXPECT_EQ(desc.Techniques, declared.Techniques.size());
            for (const FX_PARAMETER& p : declared.Parameters) {
                D3DXHANDLE handle = effect->GetParameterByName(nullptr, p.Name.c_str());
                ASSERT_NE(handle, nullptr) << p.Name;
                D3DXPARAMETER_DESC pd;
                ASSERT_EQ(effect->GetParameterDesc(handle, &pd), D3D_OK);
                EXPECT_EQ(pd.Class, static_cast<D3DXPARAMETER_CLASS>(p.Type.Class)) << p.Name;
                EXPECT_EQ(pd.Type, static_cast<D3DXPARAMETER_TYPE>(p.Type.Type)) << p.Name;
                EXPECT_EQ(pd.Rows, p.Type.Rows) << p.Name;
                EXPECT_EQ(pd.Columns, p.Type.Columns) << p.Name;
                EXPECT_EQ(pd.Elements, p.Type.Elements) << p.Name;
                EXPECT_EQ(pd.Annotations, p.Annotations.size()) << p.Name;
            }
            for (const FX_TECHNIQUE& t : declared.Techniques) {
                D3DXHANDLE handle = effect->GetTechniqueByName(t.Name.c_str());
                ASSERT_NE(handle, nullptr) << t.Name;
                D3DXTECHNIQUE_DESC td;
                ASSERT_EQ(effect->GetTechniqueDesc(handle, &td), D3D_OK);
                EXPECT_EQ(td.Passes, t.Passes.size()) << t.Name;
                for (UINT k = 0; k < td.Passes; ++k) {
                    D3DXPASS_DESC pass;
                    ASSERT_EQ(effect->GetPassDesc(effect->GetPass(handle, k), &pass), D3D_OK);
                    EXPECT_NE(pass.pPixelShaderFunction, nullptr) << t.Name;  // every pass has its pixel shader
                }
            }
            effect->Release();
        }
    };
    ASSERT_EQ(Harness::EntryBoot(1), 0);
}

// What the library sets in each effect, written down independently of the
// effect files: every technique it selects by name and every parameter it
// sets, with the kind it sets it as. A misspelt or mistyped name in a file
// is a parameter the library's call silently misses.
enum PARAMETER_KIND { Scalar, Vector4, Matrix, MatrixArray, Texture2D, TextureCube };
struct PARAMETER_WANTED {
    const char* Name;
    PARAMETER_KIND Kind;
};
struct EFFECT_WANTED {
    const char* Name;
    std::vector<const char*> Techniques;  // empty: its first technique, whatever its name
    std::vector<PARAMETER_WANTED> Parameters;
};
const EFFECT_WANTED EffectsWanted[] = {
    {"HLSL_2D", {}, {{"g_fTime", Scalar}}},
    {"Bone", {"BoneRender"}, {{"matWorld", MatrixArray}, {"mViewProj", Matrix}, {"fTime", Scalar}, {"g_mWorld", Matrix}}},
    {"Reflection",
     {"Basic", "Reflection"},
     {{"World", Matrix}, {"WView", Matrix}, {"WVProj", Matrix}, {"Light", Vector4}, {"Ambient", Vector4},
      {"Diffuse", Vector4}, {"EnvTex", TextureCube}, {"Reflectivity", Scalar}}},
    {"BumpMap",
     {"BumpMapDraw"},
     {{"mWVP", Matrix}, {"vLightDir", Vector4}, {"vColor", Vector4}, {"vEyePos", Vector4}, {"DecaleTex", Texture2D},
      {"NormalMap", Texture2D}}},
    {"BumpGround",
     {"RenderScene"},
     {{"g_fTime", Scalar}, {"g_mWorldViewProjection", Matrix}, {"g_mWorld", Matrix}, {"g_mWorldInv", Matrix},
      {"vLightDir", Vector4}, {"vLightInv", Vector4}, {"vEyePos", Vector4}, {"g_txScene", Texture2D},
      {"g_tex_nor", Texture2D}}},
};

TEST_F(Shader, EffectsDeclareEveryNameTheLibrarySets) {
    Harness::Hooks().Setup = [] {
        for (const EFFECT_WANTED& wanted : EffectsWanted) {
            SCOPED_TRACE(wanted.Name);
            ID3DXEffect* effect = nullptr;
            ASSERT_EQ(D3DXCreateEffectFromFileA(QK.Device, HlslPath(wanted.Name, "fxo").c_str(), nullptr, nullptr, 0,
                                                nullptr, &effect, nullptr),
                      D3D_OK);
            D3DXEFFECT_DESC desc;
            ASSERT_EQ(effect->GetDesc(&desc), D3D_OK);
            EXPECT_GE(desc.Techniques, 1u);
            for (const char* name : wanted.Techniques) EXPECT_NE(effect->GetTechniqueByName(name), nullptr) << name;
            for (const PARAMETER_WANTED& p : wanted.Parameters) {
                D3DXHANDLE handle = effect->GetParameterByName(nullptr, p.Name);
                ASSERT_NE(handle, nullptr) << p.Name;
                D3DXPARAMETER_DESC pd;
                ASSERT_EQ(effect->GetParameterDesc(handle, &pd), D3D_OK);
                const bool matrix = pd.Class == D3DXPC_MATRIX_ROWS || pd.Class == D3DXPC_MATRIX_COLUMNS;
                switch (p.Kind) {
                    case Scalar:
                        EXPECT_TRUE(pd.Class == D3DXPC_SCALAR && pd.Type == D3DXPT_FLOAT && pd.Elements == 0) << p.Name;
                        break;
                    case Vector4:
                        EXPECT_TRUE(pd.Class == D3DXPC_VECTOR && pd.Type == D3DXPT_FLOAT && pd.Rows == 1 &&
                                    pd.Columns == 4 && pd.Elements == 0)
                            << p.Name;
                        break;
                    case Matrix:
                        EXPECT_TRUE(matrix && pd.Type == D3DXPT_FLOAT && pd.Rows == 4 && pd.Columns == 4 &&
                                    pd.Elements == 0)
                            << p.Name;
                        break;
                    case MatrixArray:
                        // One matrix per bone, at most 128 bones.
                        EXPECT_TRUE(matrix && pd.Type == D3DXPT_FLOAT && pd.Rows == 4 && pd.Columns == 4 &&
                                    pd.Elements >= 1 && pd.Elements <= 128)
                            << p.Name << " " << pd.Elements;
                        break;
                    case Texture2D:
                        EXPECT_TRUE(pd.Class == D3DXPC_OBJECT && (pd.Type == D3DXPT_TEXTURE || pd.Type == D3DXPT_TEXTURE2D))
                            << p.Name;
                        break;
                    case TextureCube:
                        EXPECT_TRUE(pd.Class == D3DXPC_OBJECT && pd.Type == D3DXPT_TEXTURECUBE) << p.Name;
                        break;
                }
            }
            effect->Release();
        }
    };
    ASSERT_EQ(Harness::EntryBoot(1), 0);
}

TEST_F(Shader, FrameShowsTheFigureReflectingTheGround) {
    Harness::Hooks().Setup = [] {
        SceneBuild(true);
        QK.TextColorSet(255, 255, 255, 255);
        QK.TextPrint(5, 5, "60FPS");
        const PICTURE withGround = FrameTake();
        Harness::BackBufferSave("shader-frame");
        EXPECT_EQ(QK.Setting.ShaderMode, 1);
        EXPECT_GE(Harness::LogFind("Shader 初期化"), 0);
        EXPECT_GE(Harness::LogFind("Shader TexSize 1024×1024"), 0);
        // The post effect covers the whole back buffer: no magenta is left.
        EXPECT_EQ(Count(withGround, 0xff00ff), 0u);
        // The text is drawn over it, where the post effect left black.
        size_t white = 0;
        for (uint32 y = 5; y < 30; ++y)
            for (uint32 x = 5; x < 60; ++x) white += (withGround.At(x, y) & 0xff) > 200;
        EXPECT_GT(white, 10u);
        // The ground is green below the figure.
        const uint32 ground = withGround.At(withGround.Width / 2, withGround.Height - 40);
        EXPECT_GT((ground >> 8) & 0xff, 2 * ((ground >> 16) & 0xff)) << std::hex << ground;

        // Hiding the ground empties the cube: the figure loses the green it reflected.
        const uint32 x = withGround.Width / 2, y = withGround.Height / 2;
        const uint32 figure = withGround.At(x, y);
        QK.Objects[1]->Visible = 0;
        const uint32 alone = FrameTake().At(x, y);
        const int greenGain = static_cast<int>((figure >> 8) & 0xff) - static_cast<int>((alone >> 8) & 0xff);
        const int redGain = static_cast<int>((figure >> 16) & 0xff) - static_cast<int>((alone >> 16) & 0xff);
        EXPECT_GT(greenGain, 15) << std::hex << figure << " " << alone;
        EXPECT_LT(std::abs(redGain), greenGain / 2) << std::hex << figure << " " << alone;
    };
    ASSERT_EQ(Harness::EntryBoot(1), 0);
}

// A pixel is covered when any channel is above the black the frames clear to.
bool Lit(uint32 pixel) {
    return ((pixel >> 16) & 0xff) > 24 || ((pixel >> 8) & 0xff) > 24 || (pixel & 0xff) > 24;
}

// Pixels covered in the shader frame and not in the normal frame, or the
// other way round. The shader frame shows the 1024 x 1024 target through the
// post quad, whose texture coordinates run from 0 to 1 over the back buffer:
// each of its pixels is compared with the normal frame's pixel at the same
// place.
size_t CoverageDiffer(const PICTURE& normal, const PICTURE& shader, size_t* covered) {
    size_t differ = 0;
    *covered = 0;
    const float w = static_cast<float>(shader.Width), h = static_cast<float>(shader.Height);
    for (uint32 y = 0; y < shader.Height; ++y)
        for (uint32 x = 0; x < shader.Width; ++x) {
            const float fx = (x + 0.5f) / w, fy = (y + 0.5f) / h;
            const float u = fx, v = fy;
            const uint32 sx = static_cast<uint32>(u * normal.Width), sy = static_cast<uint32>(v * normal.Height);
            const bool inNormal = Lit(normal.At(sx, sy));
            *covered += inNormal;
            differ += inNormal != Lit(shader.At(x, y));
        }
    return differ;
}

// The reflection effect places every vertex by the object's World and then
// by WVProj, as the normal frame places it by the world matrix: with the
// objects moved off the origin, the first shader frame (reflection angle 0)
// covers the pixels the normal frame covers. The tolerance, 2 % of the
// covered pixels, is for the edges: the 1024 x 1024 target is filtered onto
// the back buffer, which blurs every outline by a pixel or so.
TEST_F(Shader, ObjectsCoverThePixelsOfTheNormalFrame) {
    Harness::Hooks().Setup = [] {
        SceneBuild(true);
        QK.ObjectPositionSet(QK.Objects[0].get(), 1.5f, 0.6f, 0.5f);
        QK.ObjectPositionSet(QK.Objects[1].get(), 0, -0.8f, 0);
        QK.ObjectWorldUpdate(0);
        QK.ObjectWorldUpdate(1);
        QK.BackColorSet(0, 0, 0);
        QK.FadeLevelSet(1);
        QK.Setting.ShaderMode = 0;
        QK.FrameRender();
        const PICTURE normal = Harness::PictureRead();
        Harness::BackBufferSave("shader-coverage-normal");
        QK.Setting.ShaderMode = 1;
        QK.ReflectionAngle = -0.0075f;  // the frame's step brings it to 0: no turn
        const PICTURE shader = FrameTake();
        Harness::BackBufferSave("shader-coverage-shader");
        EXPECT_EQ(QK.ReflectionAngle, 0.0f);
        size_t covered = 0;
        const size_t differ = CoverageDiffer(normal, shader, &covered);
        ASSERT_GT(covered, normal.Pixels.size() / 10);
        EXPECT_LE(differ, covered / 50) << differ << " of " << covered;
        std::printf("[ coverage ] %u of %u covered pixels differ\n", unsigned(differ), unsigned(covered));
    };
    ASSERT_EQ(Harness::EntryBoot(1), 0);
}

TEST_F(Shader, WithoutObjectZeroOnlyTheOverlayIsDrawn) {
    Harness::Hooks().Setup = [] {
        std::strcpy(QK.DataDir, QKL_DATA_DIR);
        QK.Setting.ShaderMode = 1;
        QK.TextColorSet(255, 255, 255, 255);
        QK.TextPrint(5, 5, "60FPS");
        const PICTURE p = FrameTake();
        EXPECT_GT(Count(p, 0xff00ff), p.Pixels.size() * 95 / 100);  // uncleared
        EXPECT_LT(Count(p, 0xff00ff), p.Pixels.size());             // but the text is there
        EXPECT_EQ(QK.ReflectionAngle, 0.0f);
    };
    ASSERT_EQ(Harness::EntryBoot(1), 0);
}

// Makes the device's CreateTexture fail for the given formats, as a device
// without them would, by patching its interface table for the test.
class TEXTURE_FORMATS_REFUSED {
public:
    TEXTURE_FORMATS_REFUSED(IDirect3DDevice9* device, std::vector<D3DFORMAT> formats) {
        Refused() = std::move(formats);
        Slot = reinterpret_cast<void**>(*reinterpret_cast<void***>(device)) + CreateTextureSlot;
        DWORD old;
        VirtualProtect(Slot, sizeof(void*), PAGE_EXECUTE_READWRITE, &old);
        Original() = reinterpret_cast<CREATE_TEXTURE>(*Slot);
        *Slot = reinterpret_cast<void*>(&Refusing);
    }
    ~TEXTURE_FORMATS_REFUSED() { *Slot = reinterpret_cast<void*>(Original()); }

private:
    using CREATE_TEXTURE = HRESULT(WINAPI*)(IDirect3DDevice9*, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                            IDirect3DTexture9**, HANDLE*);
    static constexpr int CreateTextureSlot = 23;  // IUnknown's 3, then TestCooperativeLevel ... CreateTexture
    void** Slot;
    static std::vector<D3DFORMAT>& Refused() {
        static std::vector<D3DFORMAT> formats;
        return formats;
    }
    static CREATE_TEXTURE& Original() {
        static CREATE_TEXTURE original;
        return original;
    }
    static HRESULT WINAPI Refusing(IDirect3DDevice9* device, UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format,
                                   D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) {
        for (D3DFORMAT f : Refused())
            if (f == format) return D3DERR_NOTAVAILABLE;
        return Original()(device, w, h, levels, usage, format, pool, texture, shared);
    }
};

TEST_F(Shader, FloatTargetProbeFallsBackToHalfFloatThenGivesUp) {
    struct CASE {
        std::vector<D3DFORMAT> Refused;
        bool Works;
    };
    for (const CASE& c : {CASE{{D3DFMT_R32F}, true}, CASE{{D3DFMT_R32F, D3DFMT_R16F}, false}}) {
        SCOPED_TRACE(c.Refused.size());
        Harness::LibReset();
        Harness::Hooks().Setup = [&] {
            SceneBuild(true);
            {
                TEXTURE_FORMATS_REFUSED refuse(QK.Device, c.Refused);
                FrameTake();
            }
            const int r32 = Harness::LogFind("ShadowMap D3DFMT_R32F");
            const int r16 = Harness::LogFind("ShadowMap D3DFMT_R16F");
            const int none = Harness::LogFind("ShadowMap 未対応");
            const int off = Harness::LogFind("ShadowMap 未対応のため、シェーダーモードを使用できません。");
            EXPECT_GE(r32, 0);
            EXPECT_GT(r16, r32);
            EXPECT_EQ(none >= 0, !c.Works);
            EXPECT_EQ(off >= 0, !c.Works);
            if (!c.Works) {
                EXPECT_GT(off, none);
            }
            EXPECT_EQ(QK.Setting.ShaderMode, c.Works ? 1 : 0);
        };
        ASSERT_EQ(Harness::EntryBoot(1), 0);
    }
}

TEST_F(Shader, MissingEffectShowsItsBoxOncePerReset) {
    Harness::Hooks().Setup = [] {
        // The boxes run message loops: no closing of the window until the end.
        Harness::CloseAfterFrames = 0;
        SceneBuild(true);
        std::strcpy(QK.DataDir, "Z:/nonexistent");
        auto errorBoxes = [] {
            size_t n = 0;
            for (const Harness::MESSAGE_BOX& box : Harness::MessageBoxes()) n += box.Caption == "ERROR";
            return n;
        };
        FrameTake();
        FrameTake();
        // The reflection and the post effect each once; the figure draws nothing more.
        ASSERT_EQ(errorBoxes(), 2u);
        const Harness::MESSAGE_BOX& box = Harness::MessageBoxes().back();
        EXPECT_EQ(box.Text, "Z:/nonexistent/System/HLSL/HLSL_2D.fxo");
        EXPECT_EQ(box.Buttons, std::vector<int>{IDOK});
        QK.DeviceReset();
        FrameTake();
        EXPECT_EQ(errorBoxes(), 4u);
        Harness::CloseAfterFrames = Harness::Frames + 1;
    };
    ASSERT_EQ(Harness::EntryBoot(1), 0);
}

// Leaving shader mode gives back what only the mode drew with: its targets
// and its two effects, and the storage the driver keeps for released
// targets (under Wine about 34 MiB for the 1024 x 1024 targets and the cube
// map, which only a reset returns). The first frame without the mode is the
// frame of a run that never entered it, pixel for pixel, and the mode comes
// back with all it needs.
TEST_F(Shader, LeavingTheModeGivesItsTargetsBackAndDrawsTheSameFrame) {
    Harness::Hooks().Setup = [] {
        SceneBuild(true);
        QK.BackColorSet(0, 0, 0);
        QK.FadeLevelSet(1);
        QK.Setting.ShaderMode = 0;
        for (int i = 0; i < 3; ++i) QK.FrameRender();
        const PICTURE never = Harness::PictureRead();
        const double before = Harness::CommitMiB();
        QK.Setting.ShaderMode = 1;
        FrameTake();
        const PICTURE shader = FrameTake();
        ASSERT_NE(QK.EnvironmentCube, nullptr);
        ASSERT_NE(QK.Effects[EffectReflection].Effect, nullptr);
        const double inside = Harness::CommitMiB();

        QK.Setting.ShaderMode = 0;
        QK.FrameRender();
        const PICTURE left = Harness::PictureRead();
        const double after = Harness::CommitMiB();
        EXPECT_EQ(Harness::PixelsDiffer(never, left), 0u);
        EXPECT_EQ(QK.EnvironmentCube, nullptr);
        EXPECT_EQ(QK.ShaderDepth, nullptr);
        EXPECT_EQ(QK.ShadowMapSurface, nullptr);
        for (IDirect3DTexture9* t : QK.ShaderTextures) EXPECT_EQ(t, nullptr);
        EXPECT_EQ(QK.Effects[EffectPost2D].Effect, nullptr);
        EXPECT_EQ(QK.Effects[EffectReflection].Effect, nullptr);
        EXPECT_EQ(QK.ShaderResourcesDirty, 1);
        EXPECT_LT(after - before, 12.0) << before << " MiB before the mode, " << inside << " in it, " << after
                                         << " after";
        std::printf("[ commit ] %.1f MiB before shader mode, %.1f in it, %.1f after\n", before, inside, after);

        // Back in the mode: made again, and drawn as before.
        QK.Setting.ShaderMode = 1;
        const PICTURE again = FrameTake();
        EXPECT_NE(QK.EnvironmentCube, nullptr);
        EXPECT_EQ(QK.Setting.ShaderMode, 1);
        EXPECT_LT(Count(again, 0xff00ff), again.Pixels.size() / 100);
        EXPECT_LT(Count(shader, 0xff00ff), shader.Pixels.size() / 100);
    };
    ASSERT_EQ(Harness::EntryBoot(1), 0);
}

}  // namespace
