// Fuzz entry for the QKP reader: any bytes, read as the version they name (or
// one of the three by their first byte), must leave a record whose counts fit
// its arrays and whose corners point inside their lists.
#include <cstdlib>
#include <memory>

#include "fuzz/fuzz_check.h"
#include "model/qkp_read.h"

extern "C" int QKL_FuzzQkp(const uint8_t* data, size_t size) {
    using namespace QKL;
    static const int32 versions[3] = {2004002, 2005000, 2006000};
    int32 version = QKP_VersionPeek(data, size);
    if (version != 2004002 && version != 2005000 && version != 2006000)
        version = versions[size > 0 ? data[0] % 3 : 0];
    // Small maxima keep each run's allocations small.
    const QKP_LIMITS limits{4000, 1000};
    std::unique_ptr<MODEL3> model = Model3_Create(false, limits.PolygonLimit, limits.VertexMax);
    MODEL_READ_REPORT report;
    if (QKP_Parse(*model, version, data, size, limits, report) != QKP_Read) return 0;

    const MODEL3& m = *model;
    bool fits = m.PositionCount <= m.PositionCapacity && m.NormalCount <= m.NormalCapacity &&
                m.ColorCount <= m.ColorCapacity && m.UvCount <= m.UvCapacity && m.FaceCount <= m.FaceCapacity &&
                m.TextureCount <= TextureMax && m.MaterialCount <= MaterialMax && m.MotionCount <= MotionMax &&
                m.BoneCount <= BoneMax;
    for (int32 f = 0; fits && f < m.FaceCount; ++f) {
        const FACE& face = m.Faces[f];
        fits = face.CornerCount <= CornerMax && face.Material >= 0 && face.Material < MaterialMax;
        // The reader's rule: every corner index lies inside its own list, or
        // is 0 when that list is empty.
        auto inside = [](int32 index, int32 count) { return index == 0 || (index > 0 && index < count); };
        for (int32 k = 0; fits && k < face.CornerCount; ++k) {
            const CORNER& c = face.Corners[k];
            fits = inside(c.Position, m.PositionCount) && inside(c.Normal, m.NormalCount) &&
                   inside(c.Color, m.ColorCount) && inside(c.Uv, m.UvCount);
        }
    }
    // References kept as read stay inside the record's arrays.
    for (int32 i = 0; fits && i < m.MaterialCount; ++i) {
        fits = m.Materials[i].Texture >= 0 && m.Materials[i].Texture < TextureMax;
        for (int32 mo = 0; fits && mo < m.MotionCount; ++mo) {
            const MATERIAL_TRACK* track = m.Motions[mo].MaterialTracks[i].get();
            for (int32 k = 0; fits && track && k < track->KeyCount; ++k)
                fits = k < MaterialKeyMax && track->Keys[k].Texture >= 0 && track->Keys[k].Texture < TextureMax;
        }
    }
    for (int32 b = 0; fits && b < m.BoneCount; ++b) {
        fits = m.Bones[b].Parent >= 0 && m.Bones[b].Parent < BoneMax;
        if (!fits || !m.Bones[b].Tracks) continue;
        fits = m.BoneTrackCapacity >= m.MotionCount;
        for (int32 t = 0; fits && t < m.MotionCount; ++t)
            fits = m.Bones[b].Tracks[t].KeyCount <= m.Bones[b].Tracks[t].KeyCapacity;
    }
    QKL_FUZZ_CHECK(fits);
    return 0;
}
