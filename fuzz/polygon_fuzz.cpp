// Fuzz entry for the polygon split: any corner positions (the bytes as
// floats, twelve bytes a corner) must give triangles of the polygon's own
// corners, no more than it has corners less two, and, where clipping
// finished, none of them flat or turned against the polygon's normal.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "import/polygon_split.h"

namespace {

using namespace QKL;

}  // namespace

extern "C" int QKL_FuzzPolygon(const uint8_t* data, size_t size) {
    const std::size_t count = size / sizeof(vec3);
    if (count > 600) return 0;  // the split's cost grows with the square of the count
    std::vector<vec3> points(count);
    if (count) std::memcpy(points.data(), data, count * sizeof(vec3));
    POLYGON_SPLITTER splitter;
    const POLYGON_SPLIT how = splitter.Split(points.data(), static_cast<int32>(count));
    const std::vector<int32>& t = splitter.Triangles();
    bool fits = t.size() % 3 == 0 && (how == POLYGON_SPLIT::Refused ? t.empty() && count < 3
                                                                     : t.size() <= 3 * (count - 2));
    for (int32 k : t) fits = fits && k >= 0 && static_cast<std::size_t>(k) < count;
    if (fits && how == POLYGON_SPLIT::Clipped && count > 3) {
        // Seen along the largest axis of the Newell normal (about corner 0,
        // as the split takes it), every triangle turns the polygon's way.
        double n[3] = {0, 0, 0};
        const vec3 o = points[0];
        for (std::size_t i = 0; i < count; ++i) {
            const vec3& a = points[i];
            const vec3& b = points[(i + 1) % count];
            const double ax = double(a.x) - o.x, ay = double(a.y) - o.y, az = double(a.z) - o.z;
            const double bx = double(b.x) - o.x, by = double(b.y) - o.y, bz = double(b.z) - o.z;
            n[0] += (ay - by) * (az + bz);
            n[1] += (az - bz) * (ax + bx);
            n[2] += (ax - bx) * (ay + by);
        }
        const int axis = std::fabs(n[0]) >= std::fabs(n[1]) && std::fabs(n[0]) >= std::fabs(n[2]) ? 0
                         : std::fabs(n[1]) >= std::fabs(n[2])                                   ? 1
                                                                                                 : 2;
        for (std::size_t i = 0; fits && i < t.size(); i += 3) {
            const vec3 &a = points[t[i]], &b = points[t[i + 1]], &c = points[t[i + 2]];
            const double u[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
            const double v[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
            const double cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            fits = cross[axis] * n[axis] > 0;
        }
    }
    if (!fits) std::abort();
    return 0;
}
