// Motion playback of the 3D models: the frame clock, the key segment of each
// track, the interpolated bone pose and the pose matrices.
#pragma once
#include "model/model3.h"
#include "model/model3_bones.h"

namespace QKL {

// The clock rule of one slot: the accumulator grows by step; every whole
// frame advances the counter, runs perFrame with the counter already
// advanced, and wraps it to 0 at frameCount. Returns the frames passed.
template <class PER_FRAME>
int32 ClockStep(int32& frame, float& accumulator, float step, int32 frameCount, uint8* finished, PER_FRAME perFrame) {
    accumulator = accumulator + step;
    int32 passed = 0;
    if (accumulator < 1.0f) return 0;
    while (accumulator >= 1.0f) {
        ++frame;
        accumulator -= 1.0f;
        ++passed;
        perFrame();
        if (frame < 0) frame = 0;
        if (frame >= frameCount) {
            frame = 0;
            if (finished) *finished = 1;
        }
    }
    return passed;
}

// The key segment (index, position in it) of a sorted key list at a frame,
// the last segment wrapping round to the first key. frameOf(i) gives key i's
// frame. A wrap segment of span 0 (last key exactly frameCount after the
// first) gives position 0.
template <class FRAME_OF>
void KeySegmentFind(int32 count, FRAME_OF frameOf, int32 frame, int32 frameCount, int32& index, float& t) {
    if (count <= 1) {
        index = 0;
        t = 0;
        return;
    }
    for (int32 i = 0; i < count; ++i)
        if (frameOf(i) <= frame) index = i;
    if (index < 0 || index >= count) index = 0;
    // Frames come from files: the differences are taken in 64 bits, so keys
    // far apart cannot overflow (the same values wherever 32 bits suffice).
    const int64 first = frameOf(0), last = frameOf(count - 1), at = frame, length = frameCount;
    if (index == count - 1 || at < first) {
        const int64 span = first - last + length;
        const int64 elapsed = at >= first ? at - last : length - last + at;
        t = span != 0 ? static_cast<float>(elapsed) / static_cast<float>(span) : 0.0f;
        index = count - 1;
        return;
    }
    const int64 span = static_cast<int64>(frameOf(index + 1)) - frameOf(index);
    t = span != 0 ? static_cast<float>(at - frameOf(index)) / static_cast<float>(span) : 0.0f;
}

// Finds the key segment of every bone and material track of the current motion.
void Model3_MotionKeyFind(MODEL3& model);

// Interpolates bone j in segment k at t and places it by forward kinematics.
void Model3_BoneSample(MODEL3& model, const MODEL3_MATRICES& matrices, int32 j, int32 k, float t);

// Samples the current frame of every bone and builds the pose matrices.
void Model3_PoseBuild(MODEL3& model, MODEL3_MATRICES& matrices);

// The bind position of bone j: the origin through its bind matrix.
inline const vec3& BindPosition(const MODEL3_MATRICES& matrices, int32 j) { return matrices.BindPositions[j]; }

// The skin matrices of the bones of the bone count, from the pose matrices.
void SkinMatricesBuild(const MODEL3& model, MODEL3_MATRICES& matrices);

}  // namespace QKL
