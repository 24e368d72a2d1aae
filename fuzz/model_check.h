// What every reader must leave in a record it read, whatever the bytes:
// counts within the arrays, corners within their lists, materials within 128.
#pragma once
#include "model/model3.h"

namespace QKL {

inline bool ModelRecordFits(const MODEL3& m) {
    bool fits = m.PositionCount <= m.PositionCapacity && m.NormalCount <= m.NormalCapacity &&
                m.ColorCount <= m.ColorCapacity && m.UvCount <= m.UvCapacity && m.FaceCount <= m.FaceCapacity &&
                m.TextureCount >= 0 && m.TextureCount <= TextureMax && m.MaterialCount >= 1 &&
                m.MaterialCount <= MaterialMax;
    for (int32 f = 0; fits && f < m.FaceCount; ++f) {
        const FACE& face = m.Faces[f];
        fits = face.CornerCount <= CornerMax && face.Material >= 0 && face.Material < m.MaterialCount;
        for (int32 k = 0; fits && k < face.CornerCount; ++k) {
            const CORNER& c = face.Corners[k];
            fits = c.Position >= 0 && c.Position < m.PositionCount && c.Color >= 0 &&
                   (c.Color < m.ColorCount || c.Color == 0) && c.Uv >= 0 && (c.Uv < m.UvCount || c.Uv == 0);
        }
    }
    for (int32 i = 0; fits && i < m.MaterialCount; ++i)
        fits = m.Materials[i].Texture >= 0 && m.Materials[i].Texture < TextureMax;
    return fits;
}

}  // namespace QKL
