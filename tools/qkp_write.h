// Builds QKP files (2004002, 2005000, 2006000) from a description in code.
// Not part of the library, which never writes: tests make their fixtures with
// it and the demo's data generator its models.
#pragma once
#include <string>
#include <vector>

#include "model/model3.h"

namespace QKL {

struct QKP_FACE_DESC {
    std::vector<CORNER> Corners;  // written as given, so more than 4 makes a broken file
    int32 Material = 0;
};

struct QKP_TEXTURE_DESC {
    int32 HasFile = 0;
    std::string FileName;
};

struct QKP_MATERIAL_DESC {
    std::string Name = "マテリアル";
    int32 Texture = 0;
    color4 Color{200, 200, 200, 255};
    int32 DrawMode = DrawSmooth;
    uint8 Flag8 = 0;
    float Param1 = 0, Param2 = 0, Param3 = 1, Param4 = 1;
    int32 DoubleSided = 0;
    int32 Param5 = 4;
    int32 MirrorX = 0;
    int32 SpecularEnable = 0;
    int32 Specular[3] = {64, 64, 64};
};

struct QKP_MOTION_DESC {
    int32 Used = 1;
    std::vector<std::vector<MATERIAL_KEY>> MaterialKeys;  // per material; missing ones are written empty
    std::string Name = "モーション";
    int32 FrameCount = 60;
};

struct QKP_BONE_DESC {
    std::string Name = "ボーン";
    int32 Parent = 0;
    BONE_POSE Pose{{0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}};
    std::vector<std::vector<BONE_KEY>> Tracks;  // per motion; missing ones are written empty
    std::vector<int32> KeyCounts2004;           // 2004002 only: the key counts written per motion
};

struct QKP_DESC {
    int32 Version = 2006000;
    std::vector<vec3> Positions;
    std::vector<vec3> Normals;
    std::vector<color4> Colors;
    std::vector<vec2> Uvs;
    std::vector<VERTEX_SKIN> Skin;  // one per position; missing entries are written as zeros
    std::vector<QKP_FACE_DESC> Faces;
    std::vector<QKP_TEXTURE_DESC> Textures{QKP_TEXTURE_DESC{}};
    int16 DisplacementTexture = 0;
    float DisplacementScale = 1.0f;
    std::vector<QKP_MATERIAL_DESC> Materials{QKP_MATERIAL_DESC{}};
    int32 Lighting = 1, UseVertexColors = 0, Outline = 0;
    float OutlineWidth = 1.0f;
    int16 SubdivisionLevel = 4;
    std::vector<QKP_MOTION_DESC> Motions{QKP_MOTION_DESC{}};  // not written for 2004002
    std::vector<QKP_BONE_DESC> Bones;
};

std::vector<uint8> QKP_Write(const QKP_DESC& desc);

// Writes bytes to a file; false when it cannot be written.
bool FileBytesWrite(const char* path, const std::vector<uint8>& bytes);

// Sample models: a unit cube of 6 quads, and a two-bone bar whose second
// bone turns through one motion.
QKP_DESC QKP_SampleCube();
QKP_DESC QKP_SampleBar();
// A sphere of one material with outward normals and UVs along longitude (u)
// and latitude (v), each repeated, clockwise seen from outside, and two
// bones. The pole rings repeat the pole, which is kept out of the first three
// corners (they give the face normal).
QKP_DESC QKP_SampleSphere(float radius, int32 segments, int32 rings, float uRepeat, float vRepeat, color4 colour);

}  // namespace QKL
