// The 2D frame animation record and its file readers: a hierarchy of sprite
// parts, each a textured quad placed by keyframed 2D transforms relative to
// its parent, with keyframed visibility, image choice and colour.
// Versions 2004000 and 2004050 share one layout (2004050 adds part names and
// keeps the stored pivots); 2003000 is one part with image keys only.
//
// What is refused and what is clamped:
//   refused, with the reason in the report: a count below zero; more than 32
//     images, 100 motions or 32 parts.
//   clamped: names of 256 bytes or more keep their first 255 bytes; of a
//     pivot group only the first value is kept; a track whose keys run past
//     the end of the file keeps the keys that are there.
//   left to the update and the drawing: a parent outside the parts, or one
//     that leads back to the part, makes the part a root; a key image outside
//     the images skips the part.
//   short files: whatever was not read keeps its default; nothing is refused.
#pragma once
#include <cstddef>
#include <vector>

#include "anim/math3d.h"
#include "anim2d/qkb.h"

namespace QKL {

inline constexpr int32 QKA_SlotCount = 8;
inline constexpr int32 QKA_ImageMax = 32;
inline constexpr int32 QKA_PartMax = 32;
// A new record gives tracks to its first 8 parts only, each with room for 8 keys.
inline constexpr int32 QKA_PartsPreset = 8;
inline constexpr int32 QKA_PresetKeyRoom = 8;
inline constexpr int32 QKA_VersionOldest = 2003000;
inline constexpr int32 QKA_VersionNewest = 2004050;

struct PART_KEY {  // 48 bytes in the file
    int32 Frame;
    int32 Shown;
    vec2 Translation;
    float Angle;  // degrees
    vec2 Scale;
    int32 Image;
    int32 Color[4];  // r, g, b, a on 0..255
};
static_assert(sizeof(PART_KEY) == 48, "keys are read as they are stored");

// A key that shows image 0 untouched at frame 0.
PART_KEY PartKeyDefault();

struct PART_TRACK {
    int32 KeyCount = 0;
    std::vector<PART_KEY> Keys;
    int32 KeyCapacity = 0;
};

struct PART {
    // The state sampled for the current frame.
    int32 Shown = 0;
    vec2 Translation{0, 0};
    float Angle = 0;
    vec2 Scale{1, 1};
    int32 Image = 0;
    int32 Color[4] = {255, 255, 255, 255};
    std::vector<PART_TRACK> Tracks;  // one per motion; parts never stored keep the new record's
    int32 KeyIndex = 0;
    float KeyT = 0;
};

struct QKA {
    int32 Version = 2004050;
    int32 ImageCount = 0;
    char ImageFiles[QKA_ImageMax][NameSize] = {};
    int32 PivotX[QKA_ImageMax] = {};
    int32 PivotY[QKA_ImageMax] = {};
    int32 PartCount = 2;
    int32 PartParent[QKA_PartMax] = {};
    char PartNames[QKA_PartMax][NameSize] = {};
    int32 MotionCount = 1;
    MOTION2D Motions[MotionMax] = {};
    int32 TrackCapacity = MotionMax;
    PART Parts[QKA_PartMax];
    int32 Slot = 0;
    int32 Visible = 1;
    int32 Frame = 0;
    float FrameAccumulator = 0;
    char FileName[NameSize] = {};
    int32 Motion = 0;
    vec2 Position{0, 0};  // screen offset of the whole animation

    QKA();  // the defaults of a new record
    QKA(const QKA&) = delete;
    QKA& operator=(const QKA&) = delete;
};

// Reads a whole QKA file (tag and version included) of version 2003000,
// 2004000 or 2004050 into a new record.
ANIM2D_READ_RESULT QKA_Parse(QKA& record, const uint8* data, std::size_t size, MODEL_READ_REPORT& report);

// The key segment of every part below PartCount on the current motion's track.
void QKA_KeySegmentsFind(QKA& record);

// Samples every part below PartCount from its key segment.
void QKA_PartsSample(QKA& record);

// The parent each part is placed under: its own parent when that is a part
// other than 0 and following parents from it never comes back to the part;
// 0 (the screen) otherwise.
void QKA_ParentsResolve(const QKA& record, int32 parents[QKA_PartMax]);

// Local and world matrices of every part below PartCount (33 entries each);
// identityLocal gives every part the identity (the slot's image 0 has no
// information yet).
void QKA_MatricesBuild(const QKA& record, bool identityLocal, MATRIX* local, MATRIX* world);

}  // namespace QKL
