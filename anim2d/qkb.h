// The 2D bone animation record and its file reader (versions 2004000 and
// 2004020, one layout): a flat textured mesh on the 1280 x 720 screen whose
// positions follow a skeleton of keyframed 2D bones.
//
// What is refused and what is clamped:
//   refused, with the reason in the report: a count below zero; more than 128
//     textures, 128 materials, 100 motions or 128 bones; a face of more than
//     4 corners.
//   clamped: names of 256 bytes or more keep their first 255 bytes; a bone
//     track whose keys run past the end of the file keeps the keys that are
//     there; corner indices outside their list become 0 (and a list that is
//     empty leaves the face undrawable, which the drawing checks).
//   short files: whatever was not read keeps its default; nothing is refused.
#pragma once
#include <cstddef>
#include <vector>

#include "anim/math3d.h"
#include "model/model3.h"
#include "model/model_read.h"

namespace QKL {

inline constexpr int32 QKB_SlotCount = 32;
inline constexpr int32 QKB_VersionOldest = 2004000;
inline constexpr int32 QKB_VersionNewest = 2004020;

struct MOTION2D {
    int32 Used;
    char Name[NameSize];
    int32 FrameCount;
};

struct VERTEX_SKIN2D {
    uint16 BoneA;
    uint16 BoneB;
    float WeightA;     // bone B takes 1 - WeightA, only while 0 < WeightA < 1
    int32 AutoAssign;  // stored only
};

struct CORNER2D {
    uint16 Position, Color, Uv;
};

struct FACE2D {
    int32 Used;  // only faces with 1 are drawn
    uint8 CornerCount;
    CORNER2D Corners[CornerMax];
    int32 Material;
};

struct TEXTURE_REF2D {
    int32 HasFile;
    char FileName[NameSize];
    int32 Width, Height;  // of the loaded image
};

struct MATERIAL2D {
    char Name[NameSize];
    int32 Texture;  // index into the slot's textures
    color4 Color;
    int32 DrawMode;  // 0: not drawn
    uint8 Flag8;     // stored only, as are the next five
    float Param1, Param2, Param3, Param4;
    int32 Param5;
};

struct BONE_POSE2D {
    vec2 Translation;
    float Angle;  // degrees
    vec2 Scale;
};

struct BONE_KEY2D {  // 24 bytes in the file
    int32 Frame;
    vec2 Translation;
    float Angle;
    vec2 Scale;
};
static_assert(sizeof(BONE_KEY2D) == 24, "keys are read as they are stored");

struct BONE_TRACK2D {
    int32 KeyCount = 0;
    std::vector<BONE_KEY2D> Keys;
    int32 KeyCapacity = 0;
};

struct BONE2D {
    char Name[NameSize] = {};
    int32 Parent = 0;
    std::vector<BONE_TRACK2D> Tracks;  // BoneTrackCapacity entries, one per motion
    // The pose sampled for the current frame: translation x, y, angle, scale x, y.
    float Sampled[5] = {};
    int32 KeyIndex = 0;
    float KeyT = 0;
};

struct QKB {
    int32 Version = 2006000;
    char FileName[NameSize] = "新規.QKB";
    uint16 PositionCount = 0;
    uint16 ColorCount = 0;
    uint16 UvCount = 0;
    std::vector<vec2> Positions;
    std::vector<color4> Colors;
    std::vector<vec2> Uvs;
    std::vector<VERTEX_SKIN2D> VertexSkin;
    int32 FaceCount = 0;
    std::vector<FACE2D> Faces;
    int32 TextureCount = 0;
    TEXTURE_REF2D Textures[TextureMax] = {};
    int32 MaterialCount = 0;
    MATERIAL2D Materials[MaterialMax] = {};
    float ColorScale[4] = {255, 255, 255, 255};
    int32 MotionCount = 1;
    MOTION2D Motions[MotionMax] = {};
    int32 BoneTrackCapacity = 0;
    int32 Lighting = 1;         // stored only
    int32 UseVertexColors = 0;  // 1: corners take Colors scaled by ColorScale, else the material colour
    int32 Outline = 0;          // stored only
    float OutlineWidth = 1.0f;  // stored only
    int32 BoneCount = 2;
    BONE2D Bones[BoneMax];
    BONE_POSE2D BonePose[BoneMax] = {};
    std::vector<vec2> DeformedPositions;
    int32 SourceKind = 2;
    int32 Frame = 0;
    float FrameAccumulator = 0;
    int32 Motion = 0;
    vec2 Position{0, 0};  // screen offset added to every drawn vertex

    QKB();  // the defaults of a new record
    QKB(const QKB&) = delete;
    QKB& operator=(const QKB&) = delete;
};

enum ANIM2D_READ_RESULT { Anim2D_Read = 1, Anim2D_Refused = -1 };

// The version word at offset 3, or 0 when the bytes are shorter than 7; tag
// gets the first three bytes (empty when shorter than 3).
int32 Anim2D_HeaderPeek(const uint8* data, std::size_t size, char tag[4]);

// Reads a whole QKB file (tag and version included) into a new record.
ANIM2D_READ_RESULT QKB_Parse(QKB& record, const uint8* data, std::size_t size, MODEL_READ_REPORT& report);

// The key segment of every bone below BoneCount on the current motion's track.
void QKB_KeySegmentsFind(QKB& record);

// Samples every bone (Sampled) from its key segment.
void QKB_BonesSample(QKB& record);

// The pose matrices (rest translation plus the sampled keys) and the bind
// matrices (the rest pose), each chained to its parents; 128 entries each,
// bones at and past BoneCount left as they are.
void QKB_PoseMatricesBuild(const QKB& record, MATRIX* pose);
void QKB_BindMatricesBuild(const QKB& record, MATRIX* bind);

// The deformed positions from the bind and pose matrices.
void QKB_Deform(QKB& record, const MATRIX* bind, const MATRIX* pose);

}  // namespace QKL
