// Render modes 5 and 6. Mode 5 draws model slot 0 at a quarter of its size,
// swinging about Y, with a tangent per vertex through BumpMap.fx; mode 6
// draws the mesh BumpGround\BumpGround.x through BumpGround.fx under a light
// circling in time. Neither draws the model it is given.
#include <d3dx9.h>

#include <cmath>
#include <cstdio>

#include "core/win32/qk.h"

namespace QKL {

namespace {

// Takes the pointer by reference and nulls it, so releasing the same member twice does nothing the
// second time.
template <class T>
void Release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// The offsets follow BUMP_VERTEX: three vectors of 12 bytes, then the texture coordinate at 36,
// ending at 44. A change to either must be made in both.
const D3DVERTEXELEMENT9 BumpElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 0},
    {0, 36, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

// The first three components of v, normalised, with w.
D3DXVECTOR4 Direction(const D3DXVECTOR4& v, float w) {
    D3DXVECTOR3 d(v.x, v.y, v.z);
    D3DXVec3Normalize(&d, &d);
    return D3DXVECTOR4(d.x, d.y, d.z, w);
}

}  // namespace

void LIB::BumpMapModeDraw(int32) {
    // The result of the load can be ignored: a failure leaves Ready at 0, so the next frame comes
    // back here.
    if (Effects[EffectBumpMap].LoadFlag == 1 || !Bump.Map.Ready) {
        BumpMapLoad();
        return;  // nothing is drawn in the frame that loads
    }
    BumpMapDraw();
}

void LIB::BumpGroundModeDraw(int32) {
    // Asked for on every draw, even while the ground itself is not loaded yet; a null effect skips
    // only the drawing.
    ID3DXEffect* effect = EffectLoad(EffectBumpGround);
    if (!Bump.Ground.Loaded) {
        BumpGroundLoad();
        return;
    }
    if (effect) BumpGroundDraw(effect);
}

// Clears Ready and, through BumpGroundRelease, Loaded, so the next draw of either mode creates its
// resources again. The Time counters are kept, so the motion goes on from where it was.
void LIB::BumpResourcesRelease() {
    BUMP_MAP& map = Bump.Map;
    Release(map.NormalMap);
    Release(map.Declaration);
    map.Ready = 0;
    BumpGroundRelease();
}

bool LIB::BumpMapLoad() {
    BUMP_MAP& map = Bump.Map;
    // Cleared before anything can fail and set again only at the end, so each early return leaves
    // the resources marked as missing.
    map.Ready = 0;
    ID3DXEffect* effect = EffectLoad(EffectBumpMap);
    if (!effect) return false;
    // The resources of an earlier load (before a reset) go first.
    Release(map.NormalMap);
    Release(map.Declaration);
    char path[512];
    std::snprintf(path, sizeof path, "%s\\Bump\\QK_NormalMap.jpg", DataDir);
    if (FAILED(D3DXCreateTextureFromFileA(Device, path, &map.NormalMap))) {
        map.NormalMap = nullptr;
        return false;  // tried again next frame
    }
    if (FAILED(Device->CreateVertexDeclaration(BumpElements, &map.Declaration))) {
        map.Declaration = nullptr;
        return false;
    }
    // Handles belong to the effect they were taken from, so they are fetched again on each load.
    map.Technique = effect->GetTechniqueByName("BumpMapDraw");
    map.WVP = effect->GetParameterByName(nullptr, "mWVP");
    map.LightDir = effect->GetParameterByName(nullptr, "vLightDir");
    map.Color = effect->GetParameterByName(nullptr, "vColor");
    map.EyePos = effect->GetParameterByName(nullptr, "vEyePos");
    map.DecaleTex = effect->GetParameterByName(nullptr, "DecaleTex");
    map.NormalMapParameter = effect->GetParameterByName(nullptr, "NormalMap");
    map.Ready = 1;
    return true;
}

void LIB::BumpMapDraw() {
    BUMP_MAP& map = Bump.Map;
    ID3DXEffect* effect = Effects[EffectBumpMap].Effect;
    // Tested before Begin, so an early return cannot leave the effect open.
    if (!effect || !Models[0] || !ModelRender[0] || !map.Declaration) return;
    const MODEL3& model = *Models[0];
    const MODEL3_RENDER& render = *ModelRender[0];

    D3DXMATRIX world, view, projection;
    TransformsRead(&world, &view, &projection);
    effect->SetTechnique(map.Technique);
    UINT passes = 0;
    effect->Begin(&passes, 0);
    effect->BeginPass(0);
    Device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);

    // Time advances per draw, not per second. The angle stays within 0.5 radians either way, and
    // one full swing takes 2 pi / 0.03, about 209 draws.
    map.Time += 0.01f;
    const float a = std::sin(map.Time * 3) * 0.5f;
    D3DXMATRIX w, inverse, wv;
    D3DXMatrixRotationY(&w, a);
    // Row-vector order: the swing first, then view and projection. The swing takes the place of
    // the device's world matrix.
    const D3DXMATRIX wvp = w * view * projection;
    effect->SetMatrix(map.WVP, &wvp);
    // The light is carried into model space by the inverse swing, so the vertex normals need no
    // turning. With w = 0 it is a direction; at angle 0 it becomes (0, -0.707, 0.707), and
    // Direction then puts -0.5 in w.
    D3DXMatrixInverse(&inverse, nullptr, &w);
    D3DXVECTOR4 light;
    const D3DXVECTOR4 down(0, -1, 1, 0);
    D3DXVec4Transform(&light, &down, &inverse);
    const D3DXVECTOR4 lightDir = Direction(light, -0.5f);
    effect->SetVector(map.LightDir, &lightDir);
    wv = w * view;
    // The camera is the origin of view space, so the inverse of swing and view takes that origin
    // to the eye's position in model space.
    D3DXMatrixInverse(&inverse, nullptr, &wv);
    D3DXVECTOR4 eye;
    const D3DXVECTOR4 origin(0, 0, 0, 1);
    D3DXVec4Transform(&eye, &origin, &inverse);
    effect->SetVector(map.EyePos, &eye);
    effect->SetTexture(map.NormalMapParameter, map.NormalMap);
    // Must follow SetFVF: both calls set the vertex layout and the later one holds. An FVF code
    // has no field for a tangent.
    Device->SetVertexDeclaration(map.Declaration);
    const D3DXVECTOR4 colour(0.7f, 0.7f, 0.7f, 1);
    effect->SetVector(map.Color, &colour);
    // Parameters set after BeginPass reach the device only through this call.
    effect->CommitChanges();

    MATRIX turn;
    MatrixRotationY(&turn, -90);
    // About 45 KB of stack (1020 x 44 bytes), refilled after each flush.
    BUMP_VERTEX vertices[BumpVerticesMax];
    const int32 materials = model.MaterialCount < MaterialMax ? model.MaterialCount : MaterialMax;
    for (int32 i = 0; i < materials; ++i) {
        const MATERIAL& material = model.Materials[i];
        if (material.DrawMode == DrawHidden) continue;
        // The effect samples stage 0 whatever it holds: an untextured
        // material is drawn white (as by Bone.fx), not black.
        Device->SetTexture(0, EffectTexture(material.Texture >= 0 && material.Texture < TextureMax ? render.Textures[material.Texture] : nullptr));
        int32 count = 0;
        // Empties the array whether or not it draws: for a curved material the mode is set and the
        // gathered triangles are dropped. Count is a multiple of 3 here, since vertices are added
        // by whole triangles.
        auto flush = [&] {
            if (count == 0) return;
            DrawModeSet(material.DrawMode);
            if (material.DrawMode != DrawCurved)
                Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(count / 3), vertices, sizeof(BUMP_VERTEX));
            count = 0;
        };
        // The whole face list is walked once per material. Faces under three corners are skipped,
        // so the fan size below is at least one triangle.
        for (int32 f = 0; f < model.FaceCount; ++f) {
            const FACE& face = model.Faces[f];
            if (face.Material != i || face.CornerCount < 3) continue;
            // The array is drawn and refilled before a face that would not fit.
            if (BumpVerticesMax - count < 3 * (face.CornerCount - 2)) flush();
            // One tangent serves the whole face: its normal turned about Y.
            vec3 tangent;
            VectorTransform(&tangent, face.FaceNormal.x, face.FaceNormal.y, face.FaceNormal.z, turn);
            // The fan turns about corner 0: a quad gives triangles 0, 1, 2 and 0, 2, 3, six
            // vertices. An empty array holds 340 triangles, so a face may have at most 342
            // corners.
            for (int32 t = 0; t + 2 < face.CornerCount; ++t) {
                const int32 corners[3] = {0, t + 1, t + 2};
                for (int32 k : corners) {
                    const CORNER& c = face.Corners[k];
                    const vec3 p = model.Positions[c.Position];
                    // The face normal also stands in when the model has no normals, so Normals is
                    // not indexed while empty.
                    const vec3 n = material.DrawMode == DrawFlat || model.NormalCount == 0 ? face.FaceNormal : model.Normals[c.Normal];
                    // Only positions are scaled, here rather than in the matrix, so normals and
                    // tangents keep their length.
                    vertices[count++] = BUMP_VERTEX{p.x * 0.25f, p.y * 0.25f, p.z * 0.25f, n.x, n.y, n.z,
                                                    tangent.x, tangent.y, tangent.z, model.Uvs[c.Uv].x, model.Uvs[c.Uv].y};
                }
                PolygonCount += face.CornerCount;
            }
        }
        // The remainder must go out before the next material changes the texture and draw mode.
        flush();
    }
    effect->EndPass();
    effect->End();
}

// Loaded is set only after everything has succeeded. A failure shows its message and returns with
// the earlier resources still held; the next call releases them.
bool LIB::BumpGroundLoad() {
    BUMP_GROUND& ground = Bump.Ground;
    // What a failed attempt made goes before the next one.
    BumpGroundRelease();
    char path[512];
    std::snprintf(path, sizeof path, "%s\\%s", DataDir, "BumpGround\\BumpGround.jpg");
    if (FAILED(D3DXCreateTextureFromFileA(Device, path, &ground.ColorTexture))) {
        ground.ColorTexture = nullptr;
        MessageCaptionShow(path, "Load Error");
        return false;
    }
    std::snprintf(path, sizeof path, "%s\\%s", DataDir, "BumpGround\\BumpGroundNormal.tga");
    if (FAILED(D3DXCreateTextureFromFileA(Device, path, &ground.NormalTexture))) {
        ground.NormalTexture = nullptr;
        MessageCaptionShow(path, "Load Error");
        return false;
    }
    std::snprintf(path, sizeof path, "%s\\%s", DataDir, "BumpGround\\BumpGround.x");
    for (BUMP_GROUND_MESH& mesh : ground.Meshes) {
        ID3DXBuffer* materials = nullptr;
        DWORD count = 0;
        if (FAILED(D3DXLoadMeshFromXA(path, D3DXMESH_SYSTEMMEM, Device, nullptr, &materials, nullptr, &count, &mesh.Mesh))) {
            mesh.Mesh = nullptr;
            if (materials) materials->Release();
            MessageCaptionShow(path, "Load Error");
            return false;
        }
        const D3DXMATERIAL* list = materials ? static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer()) : nullptr;
        // Without a material list the count is taken as 0, and BumpGroundDraw, which loops over
        // Materials, then draws no subset.
        mesh.Materials.resize(list ? count : 0);
        mesh.Textures.assign(mesh.Materials.size(), nullptr);
        for (size_t m = 0; m < mesh.Materials.size(); ++m) {
            mesh.Materials[m] = list[m].MatD3D;
            // D3DX leaves the ambient colour of a loaded material unset.
            mesh.Materials[m].Ambient = mesh.Materials[m].Diffuse;
            const char* name = list[m].pTextureFilename;
            if (!name || !name[0]) continue;
            // The name is tried as written, then one directory up. A missing texture does not fail
            // the load; its entry stays null.
            if (FAILED(D3DXCreateTextureFromFileA(Device, name, &mesh.Textures[m]))) {
                char parent[512];
                std::snprintf(parent, sizeof parent, "..\\%s", name);
                if (FAILED(D3DXCreateTextureFromFileA(Device, parent, &mesh.Textures[m]))) mesh.Textures[m] = nullptr;
            }
        }
        // Only now, because list and the texture names point into this buffer.
        if (materials) materials->Release();
    }
    ground.Loaded = 1;
    return true;
}

void LIB::BumpGroundRelease() {
    BUMP_GROUND& ground = Bump.Ground;
    Release(ground.ColorTexture);
    Release(ground.NormalTexture);
    for (BUMP_GROUND_MESH& mesh : ground.Meshes) {
        Release(mesh.Mesh);
        // Has to come before the reset below: the vector holds plain pointers, and clearing it
        // would lose them unreleased.
        for (IDirect3DTexture9*& texture : mesh.Textures) Release(texture);
        mesh = BUMP_GROUND_MESH{};
    }
    ground.Loaded = 0;
}

void LIB::BumpGroundDraw(ID3DXEffect* effect) {
    BUMP_GROUND& ground = Bump.Ground;
    const BUMP_GROUND_MESH& mesh = ground.Meshes[0];
    if (!mesh.Mesh) return;
    D3DXMATRIX world, view, projection;
    TransformsRead(&world, &view, &projection);
    ground.Time += 0.01f;
    effect->SetFloat("g_fTime", ground.Time);
    effect->SetTechnique("RenderScene");
    const D3DXMATRIX wvp = world * view * projection;
    effect->SetMatrix("g_mWorldViewProjection", &wvp);
    D3DXMATRIX rotation, translation, g, inverse;
    D3DXMatrixRotationY(&rotation, 0);
    D3DXMatrixTranslation(&translation, 0, 19, -55);
    // The lighting below works with this fixed offset, while wvp above uses the device's world
    // matrix.
    g = rotation * translation;
    effect->SetMatrix("g_mWorld", &g);
    effect->SetMatrix("g_mWorldInv", &g);  // (the same matrix, as the effect expects)

    UINT passes = 0;
    effect->Begin(&passes, 0);
    for (UINT p = 0; p < passes; ++p) {
        effect->BeginPass(p);
        const float a = ground.Time * 5;
        // The light runs round a circle of radius 50 at z = -10, once in 2 pi / 0.05, about 126
        // draws; at time 0 it is (0, -50, -10).
        const D3DXVECTOR4 l(50 * std::sin(a), -50 * std::cos(a), -10, 0);
        D3DXVECTOR4 v;
        D3DXMatrixInverse(&inverse, nullptr, &g);
        D3DXVec4Transform(&v, &l, &inverse);
        const D3DXVECTOR4 lightDir = Direction(v, -0.3f);
        effect->SetVector("vLightDir", &lightDir);
        // With w = 0 the translation drops out and the rotation is 0, so this gives the same
        // direction as the inverse did. The two would part if g were rotated.
        D3DXVec4Transform(&v, &l, &g);
        const D3DXVECTOR4 lightInv = Direction(v, -0.3f);
        effect->SetVector("vLightInv", &lightInv);
        const D3DXMATRIX gv = g * view;
        D3DXMatrixInverse(&inverse, nullptr, &gv);
        const D3DXVECTOR4 origin(0, 0, 0, 1);
        D3DXVec4Transform(&v, &origin, &inverse);
        // Only x and y follow the camera; the depth of the eye is fixed.
        v.z = -10;
        effect->SetVector("vEyePos", &v);
        for (size_t s = 0; s < mesh.Materials.size(); ++s) {
            effect->SetTexture("g_txScene", ground.ColorTexture);
            effect->SetTexture("g_tex_nor", ground.NormalTexture);
            effect->CommitChanges();
            // D3DX numbers the subsets of a loaded mesh by material, so the material index selects
            // the subset.
            mesh.Mesh->DrawSubset(static_cast<DWORD>(s));
        }
        effect->EndPass();
    }
    effect->End();
}

}  // namespace QKL
