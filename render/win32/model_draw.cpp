// Drawing the models of the visible objects: CPU-assembled triangles for
// render modes 0 and 7, the device buffers for modes 1 and 2, points and
// lines for faces of one or two corners.
#include <d3dx9.h>

#include "core/win32/qk.h"
#include "render/model_assemble.h"
#include "render/win32/vertex_formats.h"

namespace QKL {

namespace {

VERTEX3D PrimitiveVertex(float x, float y, float z, int32 r, int32 g, int32 b, int32 a, float u, float v) {
    const uint32 diffuse =
        ColorBytesPack(static_cast<uint32>(a), static_cast<uint32>(r), static_cast<uint32>(g), static_cast<uint32>(b));
    return VERTEX3D{x, y, z, 0, 0, 0, diffuse, 0, u, v};
}

}  // namespace

void LIB::ObjectDrawAll() {
    for (int32 i = 0; i < ObjectSlots; ++i) {
        const OBJECT* object = Objects[i].get();
        if (!object || !object->Visible || !ObjectWorlds[i]) continue;
        const int32 m = object->Model;
        if (!SlotValid(m, ModelSlots) || !Models[m]) continue;
        const D3DMATRIX* world = reinterpret_cast<const D3DMATRIX*>(&ObjectWorlds[i]->World);
        Device->SetTransform(D3DTS_WORLD, world);
        if (Models[m]->RenderMode == RenderWeldedSkin && Effects[EffectBone].Effect)
            Effects[EffectBone].Effect->SetMatrix(Effects[EffectBone].Handles[FxBoneWorld],
                                                  reinterpret_cast<const D3DXMATRIX*>(world));
        DrawWorld = world;
        Model3_Draw(m);
        DrawWorld = nullptr;
    }
}

void LIB::DrawModeSet(int32 mode) {
    switch (mode) {
        case DrawPoints: Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_POINT); break;
        case DrawWire: Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME); break;
        case DrawFlat:
            Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
            Device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
            return;
        case DrawSmooth:
        case DrawCurved: Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID); break;
        default: return;
    }
    Device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
}

// One entry per render mode. A mode with a material step runs the material
// loop (texture, toon stage, specular, the step, points and lines); a mode
// with its own path draws the model whole. Prepare sets what the material
// steps share.
struct LIB::RENDER_MODE_ENTRY {
    void (LIB::*Prepare)(int32 n);
    void (LIB::*MaterialDraw)(int32 n, int32 material);
    void (LIB::*Draw)(int32 n);
};

const LIB::RENDER_MODE_ENTRY LIB::RenderModeTable[RenderModes] = {
    /* 0 RenderCPU          */ {nullptr, &LIB::MaterialAssembleDraw, nullptr},
    /* 1 RenderBuffers      */ {nullptr, &LIB::MaterialBufferDraw, nullptr},
    /* 2 RenderWelded       */ {nullptr, &LIB::MaterialWeldedDraw, nullptr},
    /* 3 RenderBoneGroups   */ {nullptr, nullptr, &LIB::BoneGroupsDraw},
    /* 4 RenderWeldedSkin   */ {nullptr, nullptr, &LIB::BoneEffectDraw},
    /* 5 RenderBumpMap      */ {nullptr, nullptr, &LIB::BumpMapModeDraw},
    /* 6 RenderBumpGround   */ {nullptr, nullptr, &LIB::BumpGroundModeDraw},
    /* 7 RenderDisplacement */ {nullptr, &LIB::MaterialAssembleDraw, nullptr},
};

void LIB::Model3_Draw(int32 n) {
    if (!SlotValid(n, ModelSlots) || !Models[n] || !ModelRender[n]) return;
    const MODEL3& model = *Models[n];
    if (!model.Visible || model.FaceCount == 0) return;
    MODEL3_RENDER& render = *ModelRender[n];
    Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    Device->SetRenderState(D3DRS_LIGHTING, !ToonShading && model.Lighting == 1);
    const int32 mode = model.RenderMode;
    if (mode >= 0 && mode < RenderModes) {
        const RENDER_MODE_ENTRY& entry = RenderModeTable[mode];
        if (entry.Prepare) (this->*entry.Prepare)(n);
        if (entry.MaterialDraw) {
            const int32 materials = model.MaterialCount < MaterialMax ? model.MaterialCount : MaterialMax;
            for (int32 i = 0; i < materials; ++i) {
                const MATERIAL& material = model.Materials[i];
                if (material.DrawMode == DrawHidden) continue;
                IDirect3DTexture9* texture = MaterialTexture(model, render, i);
                Device->SetTexture(0, EffectPassOpen ? EffectTexture(texture) : texture);
                if (ToonShading) ToonStageSet();
                Device->SetRenderState(D3DRS_SPECULARENABLE, material.SpecularEnable);
                (this->*entry.MaterialDraw)(n, i);
                PointsLinesDraw(model, i);
            }
        }
        if (entry.Draw) (this->*entry.Draw)(n);
    }
    Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    Device->SetTexture(0, nullptr);
}

// The points and lines drawn after each material, and any draw from user
// memory, leave another vertex format and no stream 0 behind: every buffer
// draw sets its own, not only after the first material's.
void LIB::MaterialBufferDraw(int32 n, int32 i) {
    const MODEL3_RENDER& render = *ModelRender[n];
    if (render.PrimitiveCounts[i] <= 0 || !render.VertexBuffers[i]) return;
    DrawModeSet(Models[n]->Materials[i].DrawMode);
    Device->SetFVF(FVF_VERTEX_NORMAL);
    Device->SetStreamSource(0, render.VertexBuffers[i], 0, sizeof(VERTEX_NORMAL));
    Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(render.PrimitiveCounts[i] / 3));
}

void LIB::MaterialWeldedDraw(int32 n, int32 i) {
    const MODEL3_RENDER& render = *ModelRender[n];
    if (render.PrimitiveCounts[i] <= 0 || !render.IndexBuffers[i] || !render.VertexBuffers[0] || !WeldedMesh[n]) return;
    DrawModeSet(Models[n]->Materials[i].DrawMode);
    Device->SetFVF(FVF_VERTEX_NORMAL);
    Device->SetStreamSource(0, render.VertexBuffers[0], 0, sizeof(VERTEX_NORMAL));
    Device->SetIndices(render.IndexBuffers[i]);
    Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(WeldedMesh[n]->VertexCount), 0,
                                 static_cast<UINT>(render.PrimitiveCounts[i] / 3));
}

IDirect3DTexture9* LIB::MaterialTexture(const MODEL3& model, const MODEL3_RENDER& render, int32 i) const {
    // A key of the current motion's material track names the texture; a
    // missing track counts as one without keys.
    const MATERIAL_TRACK* track =
        model.Motion >= 0 && model.Motion < MotionMax ? model.Motions[model.Motion].MaterialTracks[i].get() : nullptr;
    if (track && track->KeyCount > 0) {
        const int32 key = track->KeyIndex >= 0 && track->KeyIndex < MaterialKeyMax ? track->KeyIndex : 0;
        const int32 texture = track->Keys[key].Texture;
        return texture >= 0 && texture < TextureMax ? render.Textures[texture] : nullptr;
    }
    const int32 texture = model.Materials[i].Texture;
    return texture > 0 && texture < TextureMax ? render.Textures[texture] : nullptr;
}

// Render mode 3: each bone group blended by the device between its two bone
// matrices, then the faces left to the processor from the skinned arrays.
void LIB::BoneGroupsDraw(int32 n) {
    const MODEL3& model = *Models[n];
    MODEL3_RENDER& render = *ModelRender[n];
    const BONE_GROUPS* groups = BoneGroups[n].get();
    const MODEL3_MATRICES* matrices = ModelMatrices[n].get();
    if (!groups || !matrices) return;
    // The world of the object that shows this model: object n when it does,
    // as ObjectInit arranges, else the first object that shows it.
    MATRIX world;
    MatrixIdentity(&world);
    const OBJECT_WORLD* shown = nullptr;
    if (Objects[n] && Objects[n]->Model == n) shown = ObjectWorlds[n].get();
    for (int32 i = 0; !shown && i < ObjectSlots; ++i)
        if (Objects[i] && Objects[i]->Model == n) shown = ObjectWorlds[i].get();
    if (shown) world = shown->World;

    // Each bone's skin matrix, then the object's world, once per bone; a
    // group's bone outside the bone count takes bone 0, as in the skin pass.
    const int32 bones = model.BoneCount < BoneMax ? model.BoneCount : BoneMax;
    MATRIX placed[BoneMax];
    for (int32 j = 0; j < (bones > 0 ? bones : 1); ++j) MatrixMultiply(&placed[j], matrices->SkinMatrices[j], world);
    auto skinMatrix = [&](int32 bone) -> const MATRIX& { return placed[bone < bones ? bone : 0]; };
    Device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
    Device->SetFVF(FVF_VERTEX_WEIGHT_NORMAL);
    const int32 materials = model.MaterialCount < MaterialMax ? model.MaterialCount : MaterialMax;
    for (int32 i = 0; i < materials; ++i) {
        // A hidden material is hidden here too, and a wireframe one is wire.
        if (model.Materials[i].DrawMode == DrawHidden) continue;
        DrawModeSet(model.Materials[i].DrawMode);
        const int32 texture = model.Materials[i].Texture;
        Device->SetTexture(0, texture > 0 && texture < TextureMax ? render.Textures[texture] : nullptr);
        for (int32 g = 0; g < groups->GroupCounts[i]; ++g) {
            const BONE_GROUP& group = groups->Groups[i][g];
            if (group.IndexCount <= 0 || !render.GroupVertexBuffers[i][g] || !render.GroupIndexBuffers[i][g]) continue;
            const MATRIX& a = skinMatrix(group.BoneA);
            const MATRIX& b = skinMatrix(group.BoneB);
            Device->SetTransform(D3DTS_WORLDMATRIX(0), reinterpret_cast<const D3DMATRIX*>(&a));
            Device->SetTransform(D3DTS_WORLDMATRIX(1), reinterpret_cast<const D3DMATRIX*>(&b));
            Device->SetStreamSource(0, render.GroupVertexBuffers[i][g], 0, sizeof(VERTEX_WEIGHT_NORMAL));
            Device->SetIndices(render.GroupIndexBuffers[i][g]);
            Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(group.VertexCount), 0,
                                         static_cast<UINT>(group.IndexCount / 3));
        }
    }
    Device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    Device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&world));
    for (int32 i = 0; i < materials; ++i) {
        const MATERIAL& material = model.Materials[i];
        if (material.DrawMode == DrawHidden) continue;
        Device->SetTexture(0, material.Texture > 0 && material.Texture < TextureMax ? render.Textures[material.Texture] : nullptr);
        if (ToonShading) ToonStageSet();
        Device->SetRenderState(D3DRS_SPECULARENABLE, material.SpecularEnable);
        MaterialAssembleDraw(n, i, groups->FaceCpu.get());
        PointsLinesDraw(model, i);
    }
}

// Render mode 4: the device skins one vertex buffer through Bone.fx; inside
// another effect's passes (shader mode) the buffer is drawn once per
// material without it, in the bind pose.
void LIB::BoneEffectDraw(int32 n) {
    const MODEL3& model = *Models[n];
    MODEL3_RENDER& render = *ModelRender[n];
    const MODEL3_MATRICES* matrices = ModelMatrices[n].get();
    ID3DXEffect* bone = EffectLoad(EffectBone);
    if (!bone || !matrices || !ShaderMesh[n] || !render.VertexBuffers[0]) return;
    Device->SetSoftwareVertexProcessing(TRUE);

    // The skin matrices of the pose; matWorld holds no more than its array,
    // and Bone.fx has vertices on later bones follow the last bone it holds
    // (logged once per model).
    int32 count = model.BoneCount < BoneMax ? model.BoneCount : BoneMax;
    if (count > BoneEffectMatrices) {
        if (!render.BoneLimitLogged) LogPrint("Bone.fx: %d bones, the first %d are used", count, BoneEffectMatrices);
        render.BoneLimitLogged = 1;
        count = BoneEffectMatrices;
    }
    const D3DXHANDLE* h = Effects[EffectBone].Handles;
    bone->SetMatrixArray(h[FxBoneMatrices], reinterpret_cast<const D3DXMATRIX*>(matrices->SkinMatrices),
                         static_cast<UINT>(count));

    Device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE);
    Device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
    Device->SetFVF(FVF_VERTEX_WEIGHT_BONES);
    Device->SetStreamSource(0, render.VertexBuffers[0], 0, sizeof(VERTEX_WEIGHT_BONES));
    bone->SetTechnique(h[FxTechniqueBoneRender]);
    fTime += 0.01f;
    bone->SetFloat(h[FxBoneTime], fTime);
    D3DXMATRIX world, view, projection;
    TransformsRead(&world, &view, &projection);
    const D3DXMATRIX viewProjection = world * view * projection;
    bone->SetMatrix(h[FxBoneViewProj], &viewProjection);
    BoneLightSet(bone, h, world, !ToonShading && model.Lighting == 1);

    const int32 materials = model.MaterialCount < MaterialMax ? model.MaterialCount : MaterialMax;
    const UINT vertices = static_cast<UINT>(ShaderMesh[n]->VertexCount);
    for (int32 i = 0; i < materials; ++i) {
        const MATERIAL& material = model.Materials[i];
        if (material.DrawMode == DrawHidden || render.PrimitiveCounts[i] <= 0 || !render.IndexBuffers[i]) continue;
        Device->SetTexture(0, EffectTexture(MaterialTexture(model, render, i)));
        if (ToonShading) ToonStageSet();
        Device->SetRenderState(D3DRS_SPECULARENABLE, material.SpecularEnable);
        DrawModeSet(material.DrawMode);
        // The last material's points and lines left their own format and no stream.
        Device->SetFVF(FVF_VERTEX_WEIGHT_BONES);
        Device->SetStreamSource(0, render.VertexBuffers[0], 0, sizeof(VERTEX_WEIGHT_BONES));
        Device->SetIndices(render.IndexBuffers[i]);
        const UINT triangles = static_cast<UINT>(render.PrimitiveCounts[i] / 3);
        if (Setting.ShaderMode == 1) {
            Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertices, 0, triangles);
            PointsLinesDraw(model, i);
            continue;
        }
        UINT passes = 0;
        bone->Begin(&passes, 0);
        for (UINT p = 0; p < passes; ++p) {
            bone->BeginPass(p);
            Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertices, 0, triangles);
            bone->EndPass();
        }
        bone->End();
        // Faces of one or two corners, as in the other modes.
        PointsLinesDraw(model, i);
    }
    Device->SetVertexShader(nullptr);
    Device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
    Device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    Device->SetSoftwareVertexProcessing(FALSE);
}

// Bone.fx's light: what the fixed pipeline makes of the frame's point light
// and material (diffuse from the vertex colour, ambient from the material's
// white), with the light's position in the model's space, where the effect
// skins; unlit, the vertex colour as it is.
void LIB::BoneLightSet(ID3DXEffect* bone, const D3DXHANDLE* h, const D3DXMATRIX& world, bool lit) {
    D3DXVECTOR4 position(0, 0, 0, 1), colour(0, 0, 0, 0), ambient(0, 0, 0, 0), unlit(1, 1, 1, 0);
    D3DXMATRIX inverse;
    if (lit) {
        // A flattened world has no inverse; its light stays where it is.
        const D3DXVECTOR3 light(LightPosition.x, LightPosition.y, LightPosition.z);
        D3DXVECTOR3 local = light;
        if (D3DXMatrixInverse(&inverse, nullptr, &world)) D3DXVec3TransformCoord(&local, &light, &inverse);
        position = D3DXVECTOR4(local.x, local.y, local.z, 1);
        colour = D3DXVECTOR4(LightColor.x, LightColor.y, LightColor.z, 0);
        ambient = D3DXVECTOR4(Ambient.x, Ambient.y, Ambient.z, 0);
        unlit = D3DXVECTOR4(0, 0, 0, 0);
    }
    bone->SetVector(h[FxBoneLight], &position);
    bone->SetVector(h[FxBoneLightColor], &colour);
    bone->SetVector(h[FxBoneAmbient], &ambient);
    bone->SetVector(h[FxBoneUnlit], &unlit);
}

// The device's world, view and projection; a pure device cannot be asked,
// and then they come from what the library set.
void LIB::TransformsRead(D3DXMATRIX* world, D3DXMATRIX* view, D3DXMATRIX* projection) {
    if (FAILED(Device->GetTransform(D3DTS_WORLD, world))) {
        if (DrawWorld) *world = *reinterpret_cast<const D3DXMATRIX*>(DrawWorld);
        else D3DXMatrixIdentity(world);
    }
    if (FAILED(Device->GetTransform(D3DTS_VIEW, view))) {
        const D3DXVECTOR3 eye(CameraPosition.x, CameraPosition.y, CameraPosition.z);
        const D3DXVECTOR3 at(CameraTarget.x, CameraTarget.y, CameraTarget.z);
        const D3DXVECTOR3 up(CameraUp.x, CameraUp.y, CameraUp.z);
        D3DXMatrixLookAtLH(view, &eye, &at, &up);
    }
    if (FAILED(Device->GetTransform(D3DTS_PROJECTION, projection)))
        *projection = *reinterpret_cast<const D3DXMATRIX*>(&Projection);
}

void LIB::MaterialAssembleDraw(int32 n, int32 i) { MaterialAssembleDraw(n, i, nullptr); }


// The vertices of one CPU assembly: as many as the scratch array holds,
// which is never less than the most one face makes, so every face fits.
int32 LIB::AssemblyCapacity() const {
    const int32 capacity = 6 * PolygonLimit;
    return capacity < FaceVerticesMax ? FaceVerticesMax : capacity;
}

// Assembled triangles from user memory, in parts the device takes: some
// cards take 65,535 triangles a draw where one material can make twice that,
// and a small limit may be less than one face with all its sheets.
void LIB::AssembledDraw(const VERTEX3D* vertices, int32 count) {
    const UINT most = GPU_Info.PrimitiveCount > 0 ? GPU_Info.PrimitiveCount : ~0u;
    Device->SetFVF(FVF_VERTEX3D);
    for (UINT done = 0, triangles = static_cast<UINT>(count / 3); done < triangles;) {
        const UINT part = triangles - done < most ? triangles - done : most;
        Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, part, vertices + 3 * done, sizeof(VERTEX3D));
        done += part;
    }
}

void LIB::MaterialAssembleDraw(int32 n, int32 i, const uint8* faceFlags) {
    const MODEL3& model = *Models[n];
    const bool displaced = model.RenderMode == RenderDisplacement;
    const MODEL3* source = displaced ? DisplacedModel[n].get() : &model;
    if (!source || !ScratchVertices || i >= source->MaterialCount) return;
    if (!faceFlags && StaticMaterialDraw(n, i)) return;
    ASSEMBLY assembly{source, !displaced && model.Animated != 0, n == 252, i};
    assembly.FaceFlags = faceFlags;
    assembly.Lists = MaterialFaces[n].get();
    const int32 capacity = AssemblyCapacity();
    // A material larger than the scratch array is drawn in several parts.
    while (assembly.NextFace < source->FaceCount) {
        const int32 count = MaterialAssemble(assembly, ScratchVertices.get(), capacity);
        if (count <= 0) break;
        DrawModeSet(source->Materials[i].DrawMode);
        if (source->Materials[i].DrawMode == DrawCurved && CurvedSurfaceDraw(ScratchVertices.get(), count, model.SubdivisionLevel))
            continue;
        AssembledDraw(ScratchVertices.get(), count);
    }
    PolygonCount += assembly.PolygonCount;
}

void LIB::PointsLinesDraw(const MODEL3& model, int32 i) {
    // The slot's face list fits only the model it was made from.
    const MATERIAL_FACES* lists = SlotValid(model.Slot, ModelSlots) ? MaterialFaces[model.Slot].get() : nullptr;
    MaterialFacesVisit(model, lists, i, [&](const FACE& face) {
        if (face.CornerCount < 1 || face.CornerCount > 2) return;
        VERTEX3D v[2];
        for (int32 k = 0; k < face.CornerCount; ++k) {
            const CORNER& c = face.Corners[k];
            const vec3 p = CornerPosition(model, c);
            v[k] = VERTEX3D{p.x, p.y, p.z, 0, 0, 0, CornerDiffuse(model, model.Materials[i], c, model.UseVertexColors == 1), 0,
                            model.Uvs[c.Uv].x, model.Uvs[c.Uv].y};
        }
        Device->SetRenderState(D3DRS_LIGHTING, FALSE);
        Device->SetFVF(FVF_VERTEX3D);
        Device->DrawPrimitiveUP(face.CornerCount == 1 ? D3DPT_POINTLIST : D3DPT_LINELIST, 1, v, sizeof(VERTEX3D));
        Device->SetRenderState(D3DRS_LIGHTING, TRUE);
        PolygonCount += face.CornerCount;
    });
}

void LIB::Point3D_Draw(float x, float y, float z, int32 r, int32 g, int32 b, int32 a, float u, float v) {
    const VERTEX3D vertex = PrimitiveVertex(x, y, z, r, g, b, a, u, v);
    Device->SetRenderState(D3DRS_LIGHTING, FALSE);
    Device->SetFVF(FVF_VERTEX3D);
    Device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &vertex, sizeof vertex);
    Device->SetRenderState(D3DRS_LIGHTING, TRUE);
}

void LIB::Line3D_Draw(const VERTEX3D& a, const VERTEX3D& b) {
    const VERTEX3D v[2] = {a, b};
    Device->SetRenderState(D3DRS_LIGHTING, FALSE);
    Device->SetFVF(FVF_VERTEX3D);
    Device->DrawPrimitiveUP(D3DPT_LINELIST, 1, v, sizeof(VERTEX3D));
    Device->SetRenderState(D3DRS_LIGHTING, TRUE);
}

void LIB::Triangle3D_Draw(const VERTEX3D& a, const VERTEX3D& b, const VERTEX3D& c) {
    const VERTEX3D v[3] = {a, b, c};
    Device->SetFVF(FVF_VERTEX3D);
    Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(VERTEX3D));
}

void LIB::Quad3D_Draw(const VERTEX3D& a, const VERTEX3D& b, const VERTEX3D& c, const VERTEX3D& d) {
    Triangle3D_Draw(a, b, c);
    Triangle3D_Draw(a, c, d);
}

}  // namespace QKL
