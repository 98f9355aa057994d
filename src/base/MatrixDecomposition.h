// Decomposition of a 4x4 matrix into scale, shear, rotation, translation and perspective.
//
// The result is a plain array owned by the caller. Only the rotation (parts 6..8) is read by the
// engine; the scale entries are squared row lengths and the shears are divided by them.
#pragma once

#include <array>

#include "base/VectorGeometry.h"

namespace tovaro {

// 0..2 scale x, y, z; 3 shear xy; 4 shear xz; 5 shear yz; 6..8 rotation about x, y, z
// (radians); 9..11 translation x, y, z; 12..15 perspective x, y, z, w.
using TDecomposition = std::array<float, 16>;

// False for a singular or degenerate matrix (parts is then partly written).
bool Mat4Decompose(const TMat4f& m, TDecomposition& parts);

}  // namespace tovaro
