// Rotation quaternions: magnitude, normalisation, product, conversion to a matrix, construction
// from an axis and angle or from three angles in a chosen order, spherical interpolation, and the
// interpolation of rotation-angle triples built on them.
//
// Quaternions are plain TQuatf values (imaginary x, y, z, then the real part) owned by whoever
// holds them. Matrices from quaternions turn by +angle under v * M, unlike Mat4FromAxisAngle.
#pragma once

#include <cstdint>

#include <tovaro/base/VectorGeometry.h>

namespace tovaro {

// Order in which three per-axis rotations are composed; the names and order are stored.
enum TRotationOrder : uint8_t { rotXYZ, rotXZY, rotYXZ, rotYZX, rotZXY, rotZYX };

// sqrt(x² + y² + z² + w²) rounded to single.
float QuatMagnitude(const TQuatf& q);
// A quaternion whose magnitude is not above SmallThreshold becomes the identity.
void QuatNormalize(TQuatf& q);
// Hamilton product a * b.
TQuatf QuatProduct(const TQuatf& a, const TQuatf& b);
// Rotation matrix of a normalised copy of q.
TMat4f QuatToMat4(const TQuatf& q);
// A zero axis gives NaN components.
TQuatf QuatFromAxisAngleDeg(const TVec3f& axis, double angleDeg);
// S1 * (S2 * S3), slots filled by the order. A middle angle of exactly +-90 is taken as the
// slerp midpoint of +-0.001 degrees either side, away from the gimbal lock. An order outside the
// enumeration is an assertion failure.
TQuatf QuatFromEulerDeg(float x, float y, float z, TRotationOrder order);
// Along the shorter arc; nearly equal rotations fall back to linear weights. Worked in double
// throughout and rounded once: for t in [0, 1] theta and the sine and cosine of t theta come from
// short polynomials (errors near 1e-10, far below single precision), otherwise from the library's
// functions, and the weighted sum is normalised directly instead of after a rounding to single.
TQuatf QuatSlerp(const TQuatf& a, const TQuatf& b, double t);
namespace portable {
// QuatSlerp as plain scalar code: what processors without packed arithmetic run, and what the
// packed form is held to bit for bit.
TQuatf QuatSlerp(const TQuatf& a, const TQuatf& b, double t);
}  // namespace portable
// Interpolates two (x, y, z) angle triples in radians through quaternions (rotZYX) and reads
// the result back by decomposition; equal triples come back unchanged.
TVec3f EulerAnglesLerp(const TVec3f& start, const TVec3f& stop, double t);

}  // namespace tovaro
