#include "anim/object.h"

namespace QKL {

void ObjectWorldBuild(const OBJECT& o, OBJECT_WORLD& world) {
    if (world.QuaternionMode == 0) {
        MatrixEulerCompose(&world.World, o.Position[0], o.Position[1], o.Position[2], o.Angle[0], o.Angle[1],
                           o.Angle[2], o.Scale[0], o.Scale[1], o.Scale[2]);
        return;
    }
    // A copy is normalised: the member keeps what the host wrote.
    quat q{o.Quaternion[0], o.Quaternion[1], o.Quaternion[2], o.Quaternion[3]};
    QuaternionNormalize(&q);
    MatrixQuaternionCompose(&world.World, o.Position[0], o.Position[1], o.Position[2], q.x, q.y, q.z, q.w,
                            o.Scale[0], o.Scale[1], o.Scale[2]);
}

}  // namespace QKL
