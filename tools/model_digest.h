// Digests of what a reader put into a model record, for the inspector and
// the regression tables of real files.
#pragma once
#include <string>

#include "model/model3.h"

namespace QKL {

// SHA-256 of the positions as their little-endian float bytes, in order.
std::string PositionsDigest(const MODEL3& m);

}  // namespace QKL
