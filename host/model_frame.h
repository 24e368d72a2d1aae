// The hosts' framing of a model of any size: scaled so that its longest side
// is 16 units and centred 10 units over the origin, where the demo's camera
// looks, above the meadow.
#pragma once
#include "core/win32/qk.h"

inline void ModelFrame(QKL::OBJECT* object, const QKL::MODEL3& model) {
    QKL::vec3 lo{}, hi{};
    if (!object || !QKL::Model3_Bounds(model, lo, hi)) return;
    float extent = hi.x - lo.x;
    if (hi.y - lo.y > extent) extent = hi.y - lo.y;
    if (hi.z - lo.z > extent) extent = hi.z - lo.z;
    const float scale = extent > 0 ? 16.0f / extent : 1.0f;
    QK.ObjectScaleSet(object, scale, scale, scale);
    QK.ObjectPositionSet(object, -scale * (lo.x + hi.x) / 2, 10 - scale * (lo.y + hi.y) / 2, -scale * (lo.z + hi.z) / 2);
}
