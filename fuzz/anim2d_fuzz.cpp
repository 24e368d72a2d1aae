// Fuzz entries for the two 2D animation readers: any bytes are read into a
// new record, which must keep its counts within its arrays, and then stepped
// through a few frames of key search, sampling, matrices and deformation
// (the per-frame work that indexes with what the file said).
#include <cstdlib>
#include <memory>

#include "anim2d/qka.h"
#include "anim2d/qkb.h"
#include "fuzz/fuzz_check.h"

extern "C" int QKL_FuzzQkb(const uint8_t* data, size_t size) {
    using namespace QKL;
    std::unique_ptr<QKB> record(new QKB());
    MODEL_READ_REPORT report;
    if (QKB_Parse(*record, data, size, report) != Anim2D_Read) return 0;
    QKB& r = *record;
    bool fits = r.TextureCount <= TextureMax && r.MaterialCount <= MaterialMax && r.MotionCount <= MotionMax &&
                r.BoneCount <= BoneMax && r.Positions.size() == r.PositionCount && r.VertexSkin.size() == r.PositionCount &&
                static_cast<int32>(r.Faces.size()) == r.FaceCount;
    for (const FACE2D& f : r.Faces) {
        fits = fits && f.CornerCount <= CornerMax;
        for (int32 c = 0; fits && c < f.CornerCount; ++c)
            fits = (f.Corners[c].Position < r.PositionCount || r.PositionCount == 0) &&
                   (f.Corners[c].Uv < r.UvCount || r.UvCount == 0);
    }
    for (int32 j = 0; fits && j < r.BoneCount; ++j)
        for (const BONE_TRACK2D& t : r.Bones[j].Tracks) fits = fits && t.KeyCount == static_cast<int32>(t.Keys.size());
    QKL_FUZZ_CHECK(fits);
    static MATRIX bind[BoneMax], pose[BoneMax];
    for (int32 frame : {0, 1, 59}) {
        r.Frame = frame;
        QKB_KeySegmentsFind(r);
        QKB_BonesSample(r);
        QKB_PoseMatricesBuild(r, pose);
        QKB_BindMatricesBuild(r, bind);
        QKB_Deform(r, bind, pose);
    }
    return 0;
}

extern "C" int QKL_FuzzQka(const uint8_t* data, size_t size) {
    using namespace QKL;
    std::unique_ptr<QKA> record(new QKA());
    MODEL_READ_REPORT report;
    if (QKA_Parse(*record, data, size, report) != Anim2D_Read) return 0;
    QKA& r = *record;
    bool fits = r.ImageCount >= 0 && r.ImageCount <= QKA_ImageMax && r.MotionCount >= 0 && r.MotionCount <= MotionMax &&
                r.PartCount >= 0 && r.PartCount <= QKA_PartMax;
    for (const PART& part : r.Parts)
        for (const PART_TRACK& t : part.Tracks) fits = fits && t.KeyCount == static_cast<int32>(t.Keys.size());
    QKL_FUZZ_CHECK(fits);
    static MATRIX local[QKA_PartMax + 1], world[QKA_PartMax + 1];
    for (int32 frame : {0, 1, 59}) {
        r.Frame = frame;
        QKA_KeySegmentsFind(r);
        QKA_PartsSample(r);
        QKA_MatricesBuild(r, false, local, world);
    }
    return 0;
}
