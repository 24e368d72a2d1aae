// Polygons of any corner count into triangles, for every importer that meets
// them: by ear clipping in the polygon's own plane, so that concave outlines
// (letters, rings joined to their hole by a bridge, caps with notches) keep
// their shape. A fan from corner 0, the split a convex polygon allows, covers
// area outside a concave one and turns part of it inside out.
//
// The plane is the one of the polygon's Newell normal, and the corners are
// seen along that normal's largest axis, so orientation tests work on the
// coordinates as the file stored them. Corners repeated one after another are
// one corner; corners on a straight run are never the tip of a triangle (it
// would have no area) but are kept as corners of the triangles around them;
// a point the outline passes twice (a bridge to a hole) is allowed. What
// cannot be split that way falls back to the fan, which the caller logs: a
// polygon whose edges cross, one of no area, one of more than
// PolygonClipCornerMax corners (the split costs the square of the count).
#pragma once
#include <vector>

#include "anim/math3d.h"
#include "core/qk_types.h"

namespace QKL {

inline constexpr int32 PolygonClipCornerMax = 4096;

enum class POLYGON_SPLIT : uint8 {
    Clipped,  // ear clipping finished: the triangles cover the polygon, all facing its way
    Fanned,   // it could not (see above): the fan from corner 0
    Refused,  // fewer than 3 corners, or an index outside the positions: no triangles
};

// Keeps its working lists from one polygon to the next, so an importer that
// splits many polygons does not allocate for each.
class POLYGON_SPLITTER {
public:
    // The polygon whose corner k lies at points[k], count corners in order.
    POLYGON_SPLIT Split(const vec3* points, int32 count);
    // The polygon whose corner k is the position corners[k] of
    // positions[0 .. positionCount): an OBJ face, a list of position numbers.
    POLYGON_SPLIT Split(const int32* corners, int32 count, const vec3* positions, int32 positionCount);
    // The last split's triangles: three corner numbers (0 .. count - 1) each,
    // in the polygon's own turning order.
    const std::vector<int32>& Triangles() const { return Out; }

private:
    bool Clip(const vec3* points, int32 count);
    void Fan(int32 count);
    std::vector<int32> Out;
    std::vector<vec3> Gathered;
    // The ring being clipped, by ring slot: corner number, plane coordinates,
    // neighbours, and whether the corner turns the polygon's way.
    std::vector<int32> Corner, Prev, Next;
    std::vector<double> X, Y;
    std::vector<int8> Turn;
    std::vector<uint8> Ear, Live, Listed;
    std::vector<int32> Blocker, Order;
};

// One polygon's triangles, as POLYGON_SPLITTER::Split of corners and positions
// gives them (a splitter of its own, for a caller with few polygons).
POLYGON_SPLIT PolygonTriangulate(const int32* corners, int32 count, const vec3* positions, int32 positionCount,
                                 std::vector<int32>& triangles);

}  // namespace QKL
