// The model record of a model slot: geometry, textures, materials, motions,
// bones and the runtime state of the current motion. Fixed capacities below;
// nothing grows past them, and every reader checks what it reads against them.
#pragma once
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "anim/math3d.h"
#include "core/qk_types.h"

namespace QKL {

inline constexpr int32 ModelSlots = 256;
inline constexpr int32 TextureMax = 128;
inline constexpr int32 MaterialMax = 128;
inline constexpr int32 MotionMax = 100;
inline constexpr int32 BoneMax = 128;
inline constexpr int32 CornerMax = 4;
inline constexpr int32 MaterialKeyMax = 16;
inline constexpr int32 NameSize = 256;
inline constexpr int32 PreallocatedBoneKeys = 16;  // keys per track in a preallocated record

// Arrays of plain values come zero-filled from calloc: large blocks arrive
// as fresh zero pages that cost nothing until they are touched.
struct FREE_DELETER {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using PLAIN_ARRAY = std::unique_ptr<T[], FREE_DELETER>;

template <class T>
PLAIN_ARRAY<T> PlainArrayAllocate(std::size_t count) {
    static_assert(std::is_trivial<T>::value, "only plain values live in calloc'd blocks");
    void* block = std::calloc(count ? count : 1, sizeof(T));
    if (!block) throw std::bad_alloc();
    return PLAIN_ARRAY<T>(static_cast<T*>(block));
}

// The same without the exception: null when the memory cannot be had, for
// what a frame can do without (it takes the slower road instead).
template <class T>
PLAIN_ARRAY<T> PlainArrayTryAllocate(std::size_t count) {
    static_assert(std::is_trivial<T>::value, "only plain values live in malloc'd blocks");
    return PLAIN_ARRAY<T>(static_cast<T*>(std::malloc((count ? count : 1) * sizeof(T))));
}

// For a block whose every byte the caller writes at once (a reader filling
// it from a file): no zero-filling pass first.
template <class T>
PLAIN_ARRAY<T> PlainArrayAllocateUnfilled(std::size_t count) {
    static_assert(std::is_trivial<T>::value, "only plain values live in malloc'd blocks");
    void* block = std::malloc((count ? count : 1) * sizeof(T));
    if (!block) throw std::bad_alloc();
    return PLAIN_ARRAY<T>(static_cast<T*>(block));
}

// Gives back the end of a block, keeping its first count entries.
template <class T>
void PlainArrayShrink(PLAIN_ARRAY<T>& array, std::size_t count) {
    if (!array) return;
    // Shrinking in place cannot fail on the allocators used here; if it does,
    // the larger block is kept, which is just as valid.
    if (void* block = std::realloc(array.get(), (count ? count : 1) * sizeof(T))) {
        array.release();
        array.reset(static_cast<T*>(block));
    }
}

enum ARRAY_FILL { ArrayZeroed, ArrayFilledByCaller };

struct color4 {
    float r, g, b, a;  // 0..255 unless stated
};

struct VERTEX_SKIN {
    uint16 BoneA;
    uint16 BoneB;
    float WeightA;     // BoneB takes 1 - WeightA
    int32 AutoAssign;  // 1: the loader assigns BoneA to the nearest bone
};

struct CORNER {
    int32 Position, Normal, Color, Uv;  // indices into the lists of those names
};

// A polygon; a fan of corner 0, k, k+1. Fewer than 3 corners: skipped by every consumer.
struct FACE {
    uint8 CornerCount;
    CORNER Corners[CornerMax];
    int32 Material;
    vec3 FaceNormal;
};

struct TEXTURE_REF {
    int32 HasFile = 0;     // 1: FileName names an image to load
    std::string FileName;
    int32 Width = 0;       // size of the loaded image
    int32 Height = 0;
};

// Draw modes of a material.
enum : int32 { DrawHidden = 0, DrawPoints = 1, DrawWire = 2, DrawFlat = 3, DrawSmooth = 4, DrawCurved = 5 };

struct MATERIAL {
    char Name[NameSize];
    int32 Texture;  // texture reference, 0 = none
    color4 Color;
    int32 DrawMode;
    uint8 Flag8;    // stored and copied only
    float Param1, Param2, Param3, Param4;  // stored and copied only
    int32 DoubleSided;
    int32 Param5;   // stored and copied only
    int32 MirrorX;
    int32 SpecularEnable;
    int32 Specular[3];
};

struct MATERIAL_KEY {
    int32 Frame;
    int16 Reserved;
    int16 Texture;     // texture reference used while this key is current
    float Values[4];   // stored and copied only
};

struct MATERIAL_TRACK {
    MATERIAL_KEY Keys[MaterialKeyMax];
    int32 KeyCount;
    int32 KeyIndex;  // written by key location
    float KeyT;
};

struct MOTION {
    int32 Used;  // 1: present in the file
    std::unique_ptr<MATERIAL_TRACK> MaterialTracks[MaterialMax];
    char Name[NameSize];
    int32 FrameCount;
};

struct BONE_POSE {
    vec3 Translation;
    quat Rotation;
    vec3 Scale;
};

struct BONE_KEY {
    int32 Frame;
    vec3 Translation;
    quat Rotation;
    vec3 Scale;
};

struct BONE_TRACK {
    int32 KeyCount = 0;
    PLAIN_ARRAY<BONE_KEY> Keys;
    int32 KeyCapacity = 0;
};

struct BONE {
    char Name[NameSize];
    int32 Parent;
    std::unique_ptr<BONE_TRACK[]> Tracks;  // BoneTrackCapacity entries, one per motion
    // The pose sampled for the current frame.
    vec3 KeyOffset;
    vec3 Position;
    quat Rotation;
    vec3 Scale;
    int32 KeyIndex;
    float KeyT;
};

// Render modes: how the record is turned into vertex data.
enum : int32 { RenderCPU = 0, RenderBuffers = 1, RenderWelded = 2, RenderBoneGroups = 3, RenderWeldedSkin = 4,
               RenderBumpMap = 5, RenderBumpGround = 6, RenderDisplacement = 7, RenderModes = 8 };

struct MODEL3 {
    int32 Version = 2006000;
    std::string FileName = "新規.QKP";

    int32 PositionCount = 0;
    int32 NormalCount = 0;
    int32 ColorCount = 0;
    int32 UvCount = 0;
    PLAIN_ARRAY<vec3> Positions;
    PLAIN_ARRAY<vec3> Normals;
    PLAIN_ARRAY<color4> Colors;
    PLAIN_ARRAY<vec2> Uvs;
    PLAIN_ARRAY<VERTEX_SKIN> VertexSkin;
    int32 FaceCount = 0;
    PLAIN_ARRAY<FACE> Faces;
    // Entries allocated behind each array above (PositionCapacity covers
    // Positions, VertexSkin, DeformedPositions and DeformedNormals).
    int32 PositionCapacity = 0;
    int32 NormalCapacity = 0;
    int32 ColorCapacity = 0;
    int32 UvCapacity = 0;
    int32 FaceCapacity = 0;

    int16 TextureCount = 1;
    TEXTURE_REF Textures[TextureMax];
    int16 DisplacementTexture = 0;
    float DisplacementScale = 1.0f;
    int32 MaterialCount = 1;
    MATERIAL Materials[MaterialMax];
    int16 SubdivisionLevel = 4;
    float ColorScale[4] = {255, 255, 255, 255};
    int32 MotionCount = 1;
    MOTION Motions[MotionMax];
    int32 BoneTrackCapacity = 0;
    int32 Lighting = 1;
    int32 UseVertexColors = 0;
    int32 Outline = 0;
    float OutlineWidth = 1.0f;
    int32 BoneCount = 2;
    BONE_POSE BonePose[BoneMax];
    BONE Bones[BoneMax];
    int32 EffectMode = 0;
    float EffectOffset = -0.01f;
    float EffectScale = 1.0f;
    vec3 EffectDirection{0, 1, 0};
    int32 Slot = 0;
    uint8 Visible = 1;
    int32 NormalUpdate = 1;
    int32 NormalMode = 0;
    int32 RenderMode = 0;
    int32 BuffersDirty = 0;
    int32 Animated = 0;
    vec3 BoneCentres[BoneMax] = {};
    int32 BoneCentreCounts[BoneMax] = {};
    PLAIN_ARRAY<vec3> DeformedPositions;
    PLAIN_ARRAY<vec3> DeformedNormals;
    int32 SourceKind = 2;
    int32 Frame = 0;
    float FrameAccumulator = 0;
    int32 Motion = 0;
    uint8 MotionFinished = 0;

    MODEL3();  // the defaults of a new record, arrays empty
    MODEL3(const MODEL3&) = delete;
    MODEL3& operator=(const MODEL3&) = delete;
};

// A new record with the defaults; with preallocate, every per-vertex and
// per-face array at the library's maxima and every track and key block.
std::unique_ptr<MODEL3> Model3_Create(bool preallocate, int32 polygonLimit, int32 vertexMax);

// The copy of one record into another (the destination exists). With resize 0
// the destination's arrays must already hold the source's counts; a copy that
// would not fit is refused (false) before anything is written.
bool Model3_CopyRecord(const MODEL3& source, MODEL3& destination, int32 resize);

// The normal list rebuilt from the averaged position normals (DeformedNormals):
// each distinct vector once, in order of first use, every corner's Normal
// index pointing at its position's. False when there are no averaged normals.
bool Model3_NormalListRebuild(MODEL3& model);

// The box around the model's positions (lo and hi per axis); false, with the
// box left as it was, when it has none.
bool Model3_Bounds(const MODEL3& model, vec3& lo, vec3& hi);

// Model3_MotionSet, Model3_FaceDelete: operations on a record.
bool Model3_MotionSet(MODEL3* model, int32 motion);
bool Model3_FaceDelete(MODEL3* model, int32 face);

// Makes room for count entries: a missing array is allocated with exactly
// that many, zero-filled; an existing one must already be large enough.
// With ArrayFilledByCaller a new array is left unfilled: the caller writes
// all count + 1 entries.
template <class T>
bool ArrayEnsure(PLAIN_ARRAY<T>& array, int32& capacity, int32 count, ARRAY_FILL fill = ArrayZeroed) {
    if (count < 0) return false;
    if (!array) {
        const std::size_t n = static_cast<std::size_t>(count) + 1;  // +1: never a zero-sized block
        array = fill == ArrayZeroed ? PlainArrayAllocate<T>(n) : PlainArrayAllocateUnfilled<T>(n);
        capacity = count;
        return true;
    }
    return count <= capacity;
}

// The four per-position arrays (positions, skin, deformed positions and
// normals) share PositionCapacity. With ArrayFilledByCaller, positions and
// skin are left for the caller to fill, and with normalsFill the same, the
// deformed normals (count + 1 entries); the deformed positions are always zeroed.
bool Model3_PositionsEnsure(MODEL3& model, int32 count, ARRAY_FILL fill = ArrayZeroed,
                            ARRAY_FILL normalsFill = ArrayZeroed);

// The material track of a motion and material, created empty when missing.
MATERIAL_TRACK& Model3_MaterialTrackEnsure(MODEL3& model, int32 motion, int32 material);

}  // namespace QKL
