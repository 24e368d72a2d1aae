#include "import/polygon_split.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace QKL {

namespace {

// Twice the signed area of (a, b, p): positive when p lies left of a -> b.
inline double Orient(double ax, double ay, double bx, double by, double px, double py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

inline double Length(double x, double y) { return std::sqrt(x * x + y * y); }

// A full round of the ring without an ear rebuilds every corner's flag, in
// case one went stale (a ring that touches itself can break the rule that
// keeps them exact); this many times at most, then the ring counts as stuck.
constexpr int32 RescanMax = 8;

}  // namespace

POLYGON_SPLIT POLYGON_SPLITTER::Split(const vec3* points, int32 count) {
    Out.clear();
    if (!points || count < 3) return POLYGON_SPLIT::Refused;
    if (count == 3) {
        Out = {0, 1, 2};
        return POLYGON_SPLIT::Clipped;
    }
    if (count <= PolygonClipCornerMax && Clip(points, count)) return POLYGON_SPLIT::Clipped;
    Fan(count);
    return POLYGON_SPLIT::Fanned;
}

POLYGON_SPLIT POLYGON_SPLITTER::Split(const int32* corners, int32 count, const vec3* positions, int32 positionCount) {
    Out.clear();
    if (!corners || !positions || count < 3) return POLYGON_SPLIT::Refused;
    Gathered.resize(static_cast<std::size_t>(count));
    for (int32 k = 0; k < count; ++k) {
        if (corners[k] < 0 || corners[k] >= positionCount) return POLYGON_SPLIT::Refused;
        Gathered[static_cast<std::size_t>(k)] = positions[corners[k]];
    }
    return Split(Gathered.data(), count);
}

void POLYGON_SPLITTER::Fan(int32 count) {
    Out.clear();
    for (int32 k = 1; k + 1 < count; ++k) {
        Out.push_back(0);
        Out.push_back(k);
        Out.push_back(k + 1);
    }
}

bool POLYGON_SPLITTER::Clip(const vec3* p, int32 count) {
    // The Newell normal, about corner 0 so that far-off models lose fewer
    // digits; and the largest coordinate, whose float spacing says how near
    // two lines or points may be before they count as one.
    const double ox = p[0].x, oy = p[0].y, oz = p[0].z;
    double nx = 0, ny = 0, nz = 0, magnitude = 0;
    for (int32 i = 0; i < count; ++i) {
        const vec3& a = p[i];
        const vec3& b = p[i + 1 < count ? i + 1 : 0];
        const double ax = a.x - ox, ay = a.y - oy, az = a.z - oz;
        const double bx = b.x - ox, by = b.y - oy, bz = b.z - oz;
        nx += (ay - by) * (az + bz);
        ny += (az - bz) * (ax + bx);
        nz += (ax - bx) * (ay + by);
        magnitude = std::fmax(magnitude, std::fmax(std::fabs(a.x), std::fmax(std::fabs(a.y), std::fabs(a.z))));
    }
    if (!std::isfinite(nx) || !std::isfinite(ny) || !std::isfinite(nz) || !std::isfinite(magnitude)) return false;
    const double slack = 2.0 * magnitude * (1.0 / 8388608.0);  // two float steps at that size

    // Seen along the normal's largest axis: the other two axes, swapped when
    // the normal points down that axis, so the outline turns counter-clockwise.
    const int32 axis = std::fabs(nx) >= std::fabs(ny) && std::fabs(nx) >= std::fabs(nz) ? 0
                       : std::fabs(ny) >= std::fabs(nz)                                ? 1
                                                                                        : 2;
    const double along = axis == 0 ? nx : axis == 1 ? ny : nz;
    const bool swap = along < 0;
    Corner.clear();
    X.clear();
    Y.clear();
    for (int32 i = 0; i < count; ++i) {
        const double ax = p[i].x - ox, ay = p[i].y - oy, az = p[i].z - oz;
        double u = axis == 0 ? ay : axis == 1 ? az : ax;
        double v = axis == 0 ? az : axis == 1 ? ax : ay;
        if (swap) std::swap(u, v);
        // A corner repeated right after itself adds an edge of no length.
        if (!X.empty() && X.back() == u && Y.back() == v) continue;
        Corner.push_back(i);
        X.push_back(u);
        Y.push_back(v);
    }
    while (X.size() > 1 && X.back() == X.front() && Y.back() == Y.front()) {
        Corner.pop_back();
        X.pop_back();
        Y.pop_back();
    }
    const int32 m = static_cast<int32>(Corner.size());
    if (m < 3) return false;
    double perimeter = 0;
    for (int32 i = 0; i < m; ++i) {
        const int32 j = i + 1 < m ? i + 1 : 0;
        perimeter += Length(X[j] - X[i], Y[j] - Y[i]);
    }
    const double area = std::fabs(along);  // twice the area, as the plane sees it
    if (area <= 2.0 * slack * perimeter) return false;  // no area: no plane to split in

    auto same = [&](int32 a, int32 b) { return X[a] == X[b] && Y[a] == Y[b]; };
    // -1, 0 or 1: which side of a -> b the point p lies on, 0 within the slack.
    auto side = [&](int32 a, int32 b, int32 q) {
        const double o = Orient(X[a], Y[a], X[b], Y[b], X[q], Y[q]);
        const double tolerance = slack * Length(X[b] - X[a], Y[b] - Y[a]);
        return o > tolerance ? 1 : o < -tolerance ? -1 : 0;
    };

    // Edges that cross (not merely touch or run along each other, as the two
    // sides of a bridge to a hole do) leave no outline to clip. The edges
    // are swept in order of their left end, so each meets only those whose
    // span of x overlaps its own.
    Order.resize(static_cast<std::size_t>(m));
    for (int32 i = 0; i < m; ++i) Order[i] = i;
    auto left = [&](int32 e) { return std::fmin(X[e], X[e + 1 < m ? e + 1 : 0]); };
    std::sort(Order.begin(), Order.end(), [&](int32 e, int32 f) { return left(e) < left(f); });
    for (int32 oi = 0; oi < m; ++oi) {
        const int32 a = Order[oi], b = a + 1 < m ? a + 1 : 0;
        const double hiX = std::fmax(X[a], X[b]);
        const double loY = std::fmin(Y[a], Y[b]), hiY = std::fmax(Y[a], Y[b]);
        for (int32 oj = oi + 1; oj < m; ++oj) {
            const int32 c = Order[oj], d = c + 1 < m ? c + 1 : 0;
            if (left(c) > hiX) break;
            if (d == a || c == b) continue;  // neighbours share a corner
            if (std::fmax(Y[c], Y[d]) < loY || std::fmin(Y[c], Y[d]) > hiY) continue;
            if (same(a, c) || same(a, d) || same(b, c) || same(b, d)) continue;
            if (side(a, b, c) * side(a, b, d) < 0 && side(c, d, a) * side(c, d, b) < 0) return false;
        }
    }

    Prev.resize(static_cast<std::size_t>(m));
    Next.resize(static_cast<std::size_t>(m));
    Turn.resize(static_cast<std::size_t>(m));
    Ear.resize(static_cast<std::size_t>(m));
    for (int32 i = 0; i < m; ++i) {
        Prev[i] = i > 0 ? i - 1 : m - 1;
        Next[i] = i + 1 < m ? i + 1 : 0;
    }
    // 1 where the outline turns left at corner i (a tip a triangle can have),
    // -1 where it turns right, 0 on a straight run (or a spike back along
    // itself), which would make a triangle of no area.
    auto turnOf = [&](int32 i) -> int8 {
        const int32 a = Prev[i], c = Next[i];
        const double o = Orient(X[a], Y[a], X[i], Y[i], X[c], Y[c]);
        const double e1 = Length(X[i] - X[a], Y[i] - Y[a]), e2 = Length(X[c] - X[i], Y[c] - Y[i]);
        const double tolerance = 1e-6 * e1 * e2 + slack * (e1 + e2);
        return o > tolerance ? 1 : o < -tolerance ? -1 : 0;
    };
    // The corners that do not turn left, the only ones that can lie inside
    // an ear's triangle (a convex corner inside one means a reflex one is
    // too). A corner joins when it stops turning left and is never taken
    // off: one that turns left again, or is clipped, is passed over.
    Blocker.clear();
    Listed.assign(static_cast<std::size_t>(m), 0);
    Live.assign(static_cast<std::size_t>(m), 1);
    auto turnSet = [&](int32 i) {
        Turn[i] = turnOf(i);
        if (Turn[i] != 1 && !Listed[i]) {
            Listed[i] = 1;
            Blocker.push_back(i);
        }
    };
    // Corner i is an ear when it turns left and no other corner of the ring
    // lies in or on its triangle (within the slack: a corner on the cut
    // would be left out of every triangle); corners at the triangle's own
    // points (the other visit of a bridge's end) do not count.
    auto isEar = [&](int32 i) -> bool {
        if (Turn[i] != 1) return false;
        const int32 a = Prev[i], c = Next[i];
        const double ax = X[a], ay = Y[a], bx = X[i], by = Y[i], cx = X[c], cy = Y[c];
        const double loX = std::fmin(ax, std::fmin(bx, cx)) - slack, hiX = std::fmax(ax, std::fmax(bx, cx)) + slack;
        const double loY = std::fmin(ay, std::fmin(by, cy)) - slack, hiY = std::fmax(ay, std::fmax(by, cy)) + slack;
        const double ab = -slack * Length(bx - ax, by - ay), bc = -slack * Length(cx - bx, cy - by),
                     ca = -slack * Length(ax - cx, ay - cy);
        for (const int32 j : Blocker) {
            if (!Live[j] || Turn[j] == 1 || j == a || j == i || j == c) continue;
            const double px = X[j], py = Y[j];
            if (px < loX || px > hiX || py < loY || py > hiY) continue;
            if (same(j, a) || same(j, i) || same(j, c)) continue;
            if (Orient(ax, ay, bx, by, px, py) >= ab && Orient(bx, by, cx, cy, px, py) >= bc &&
                Orient(cx, cy, ax, ay, px, py) >= ca)
                return false;
        }
        return true;
    };
    for (int32 i = 0; i < m; ++i) turnSet(i);
    for (int32 i = 0; i < m; ++i) Ear[i] = isEar(i);

    Out.reserve(3 * static_cast<std::size_t>(m));
    int32 remaining = m, i = 0, idle = 0, rescans = 0;
    while (remaining > 3) {
        if (Ear[i] && isEar(i)) {
            const int32 a = Prev[i];
            int32 c = Next[i];
            Out.push_back(Corner[a]);
            Out.push_back(Corner[i]);
            Out.push_back(Corner[c]);
            Next[a] = c;
            Prev[c] = a;
            Live[i] = 0;
            --remaining;
            // The last triangle between the two sides of a bridge brings its
            // end point next to itself: one of the two goes.
            if (same(a, c)) {
                Live[c] = 0;
                Next[a] = Next[c];
                Prev[Next[c]] = a;
                --remaining;
                c = Next[a];
            }
            if (remaining < 3) break;
            turnSet(a);
            turnSet(c);
            Ear[a] = isEar(a);
            Ear[c] = isEar(c);
            i = c;
            idle = 0;
            continue;
        }
        Ear[i] = 0;
        i = Next[i];
        if (++idle < remaining) continue;
        if (rescans++ == RescanMax) break;
        bool any = false;
        int32 j = i;
        for (int32 k = 0; k < remaining; ++k, j = Next[j]) turnSet(j);
        for (int32 k = 0; k < remaining; ++k, j = Next[j]) {
            Ear[j] = isEar(j);
            any = any || Ear[j];
        }
        if (!any) break;
        idle = 0;
    }
    if (remaining == 3) {
        // The last triangle: dropped when it has no area (a straight run
        // left over), a failure when it turns the wrong way.
        const int32 b = Next[i];
        const int8 turn = turnOf(b);
        if (turn < 0) return false;
        if (turn > 0) {
            Out.push_back(Corner[Prev[b]]);
            Out.push_back(Corner[b]);
            Out.push_back(Corner[Next[b]]);
        }
    } else if (remaining > 3) {
        // Stuck: what is left must be straight runs of no area, or the
        // clipping did not finish.
        double left = 0, around = 0;
        int32 j = i;
        for (int32 k = 0; k < remaining; ++k, j = Next[j]) {
            const int32 n = Next[j];
            left += Orient(0, 0, X[j], Y[j], X[n], Y[n]);
            around += Length(X[n] - X[j], Y[n] - Y[j]);
        }
        if (std::fabs(left) > 1e-6 * area + 2.0 * slack * around) return false;
    }
    return true;
}

POLYGON_SPLIT PolygonTriangulate(const int32* corners, int32 count, const vec3* positions, int32 positionCount,
                                 std::vector<int32>& triangles) {
    POLYGON_SPLITTER splitter;
    const POLYGON_SPLIT how = splitter.Split(corners, count, positions, positionCount);
    triangles = splitter.Triangles();
    return how;
}

}  // namespace QKL
