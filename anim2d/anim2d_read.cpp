/*
 * Reads the motion table and words the count refusals for the readers of both animation formats.
 * Anim2D_MotionsRead tells a file that ended from one that was refused, and only a refusal leaves
 * a text in the report.
 */
#include "anim2d/anim2d_read.h"

#include <cstdio>
#include "core/texts.h"

namespace QKL {

bool Anim2D_CountRefuse(MODEL_READ_REPORT& report, const char* what, int32 count, int32 limit) {
    char text[160];
    if (count < 0) std::snprintf(text, sizeof text, TextLocal("%s %d は負の数です"), what, static_cast<int>(count));
    else std::snprintf(text, sizeof text, TextLocal("%s %d は上限 %d を超えています"), what, static_cast<int>(count), static_cast<int>(limit));
    report.Refusal = text;
    return false;
}

void Anim2D_MotionsDefault(MOTION2D* motions) {
    for (int32 m = 0; m < MotionMax; ++m) motions[m].FrameCount = 60;
    motions[0].Used = 1;
    std::snprintf(motions[0].Name, sizeof motions[0].Name, "%s", "モーション名");
}

ANIM2D_SECTION Anim2D_MotionsRead(BYTE_CURSOR& in, MOTION2D* motions, int32& motionCount, MODEL_READ_REPORT& report) {
    int32 count = 0;
    if (!in.Read(count)) return Anim2D_SectionEnded;
    if (count < 0 || count > MotionMax) {
        Anim2D_CountRefuse(report, TextLocal("モーション数"), count, MotionMax);
        return Anim2D_SectionRefused;
    }
    // Stored only after the range check: a missing or refused count leaves the caller's value
    // alone, and the loop stays inside the MotionMax entries.
    motionCount = count;
    for (int32 m = 0; m < motionCount; ++m) {
        MOTION2D& motion = motions[m];
        in.Read(motion.Used);
        if (motion.Used == 1) {
            in.Name(motion.Name);
            in.Read(motion.FrameCount);
        }
    }
    return Anim2D_SectionRead;
}

}  // namespace QKL
