// Builds QKB files (2004000, 2004020) and QKA files (2003000, 2004000,
// 2004050) from a description in code. Not part of the library, which never
// writes: tests make their fixtures with it, the demo's data generator its
// 2D animations. Counts are written as the lists hold them, so a list longer
// than the library's arrays makes a file the library refuses.
#pragma once
#include <string>
#include <vector>

#include "anim2d/qka.h"
#include "anim2d/qkb.h"

namespace QKL {

struct MOTION2D_DESC {
    int32 Used = 1;
    std::string Name = "モーション";
    int32 FrameCount = 60;
};

struct QKB_FACE_DESC {
    int32 Used = 1;
    std::vector<CORNER2D> Corners;  // written as given: more than 4 makes a broken file
    int32 Material = 0;
};

struct QKB_TEXTURE_DESC {
    int32 HasFile = 0;
    std::string FileName;
};

struct QKB_MATERIAL_DESC {
    std::string Name = "マテリアル";
    int32 Texture = 0;
    color4 Color{255, 255, 255, 255};
    int32 DrawMode = 4;
    uint8 Flag8 = 0;
    float Param1 = 0, Param2 = 0, Param3 = 1, Param4 = 1;
    int32 Param5 = 0;
};

struct QKB_BONE_DESC {
    std::string Name = "ボーン";
    int32 Parent = 0;
    BONE_POSE2D Pose{{0, 0}, 0, {1, 1}};
    std::vector<std::vector<BONE_KEY2D>> Tracks;  // per motion; missing ones are written empty
};

struct QKB_DESC {
    std::string Tag = "QKB";
    int32 Version = 2004020;
    std::vector<vec2> Positions;
    std::vector<color4> Colors;
    std::vector<vec2> Uvs;
    std::vector<VERTEX_SKIN2D> Skin;  // one per position; missing entries follow bone 0
    std::vector<QKB_FACE_DESC> Faces;
    std::vector<QKB_TEXTURE_DESC> Textures;
    std::vector<QKB_MATERIAL_DESC> Materials{QKB_MATERIAL_DESC{}};
    int32 Lighting = 1, UseVertexColors = 0, Outline = 0;
    float OutlineWidth = 1.0f;
    std::vector<MOTION2D_DESC> Motions{MOTION2D_DESC{}};
    std::vector<QKB_BONE_DESC> Bones;
};

std::vector<uint8> QKB_Write(const QKB_DESC& desc);

struct QKA_IMAGE_DESC {
    std::string FileName;
    int32 PivotX = 0, PivotY = 0;  // each group is padded to the name's length with other values
};

struct QKA_PART_DESC {
    int32 Used = 1;
    std::string Name = "パーツ";  // 2004050 only
    int32 Parent = 0;
    std::vector<std::vector<PART_KEY>> Tracks;  // per motion; missing ones are written empty
};

// 2003000 writes the images after an unnamed first one, motion 0's frame
// count, and the frames and images of Parts[0]'s first track (image + 1).
struct QKA_DESC {
    std::string Tag = "QKA";
    int32 Version = 2004050;
    std::vector<QKA_IMAGE_DESC> Images;
    std::vector<MOTION2D_DESC> Motions{MOTION2D_DESC{}};
    std::vector<QKA_PART_DESC> Parts;  // parts 1, 2, ...: part 0 is never stored
};

std::vector<uint8> QKA_Write(const QKA_DESC& desc);

PART_KEY PartKey(int32 frame, float x, float y, float angle = 0, float scaleX = 1, float scaleY = 1, int32 image = 0);

// Samples: a horizontal strip of two bones whose second bone turns to 90
// degrees at frame 30 of 60; a parent and child pair of sprites (images a
// and b) whose parent moves and turns.
QKB_DESC QKB_SampleStrip(const std::string& texture);
QKA_DESC QKA_SamplePair(const std::string& parentImage, const std::string& childImage);

}  // namespace QKL
