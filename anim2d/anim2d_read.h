// What the QKB and QKA readers read the same way: the refusal of a count past
// its array, key tracks as far as the bytes go, and the motion table.
#pragma once
#include <cstddef>
#include <vector>

#include "anim2d/qkb.h"
#include "core/byte_cursor.h"

namespace QKL {

// The refusal text of a negative count or one past its limit; always false,
// so a reader returns it.
bool Anim2D_CountRefuse(MODEL_READ_REPORT& report, const char* what, int32 count, int32 limit);

// The motions of a new record: all 60 frames long, the first one used and named.
void Anim2D_MotionsDefault(MOTION2D* motions);

enum ANIM2D_SECTION { Anim2D_SectionRead, Anim2D_SectionEnded, Anim2D_SectionRefused };

// The motion table: its count (refused past MotionMax) and each used
// motion's name and frame count. Ended when the file stops before the count:
// what was read before it stands.
ANIM2D_SECTION Anim2D_MotionsRead(BYTE_CURSOR& in, MOTION2D* motions, int32& motionCount, MODEL_READ_REPORT& report);

// Keys of one track: as many of count as the bytes hold (a count that runs
// past the end is a short file, not an allocation of the count).
template <class KEY>
void Anim2D_KeysRead(BYTE_CURSOR& in, int32 count, std::vector<KEY>& keys, int32& keyCount, MODEL_READ_REPORT& report) {
    keys.clear();
    keyCount = 0;
    if (count <= 0) return;
    const std::size_t fit = in.Left() / sizeof(KEY);
    const std::size_t taken = static_cast<std::size_t>(count) < fit ? static_cast<std::size_t>(count) : fit;
    keys.resize(taken);
    if (taken) in.Bytes(keys.data(), taken * sizeof(KEY));
    keyCount = static_cast<int32>(taken);
    if (taken < static_cast<std::size_t>(count)) {
        report.Short = true;
        in.Skip(in.Left() + 1);  // marks the cursor short: nothing after the track is there
    }
}

}  // namespace QKL
