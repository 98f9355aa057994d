// The plain value types of the vector library (vectors, matrices, quaternions, texture
// coordinates, the viewport rectangle, the view-clipping input) and its read-only constants.
//
// They are unpadded so that arrays of them go to OpenGL as they stand; the sizes are checked
// below. Matrices use row vectors multiplied on the left (v' = v * M): element (i, j) is the
// (4i + j)-th single, the translation is row 3, and the memory order is exactly OpenGL's
// column-major order, so a TMat4f is handed to glLoadMatrixf unchanged.
#pragma once

#include <cstdint>

namespace tovaro {

// A point or direction of singles.
struct TVec3f {
    float x, y, z;
    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
    float* data() { return &x; }
    const float* data() const { return &x; }
};

// A homogeneous point (w = 1) or direction (w = 0), or an RGBA colour, of singles.
struct TVec4f {
    float x, y, z, w;
    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
    float* data() { return &x; }
    const float* data() const { return &x; }
};

// A TVec3f in doubles, for computations that need the precision.
struct TVec3d {
    double x, y, z;
    double& operator[](int i) { return (&x)[i]; }
    double operator[](int i) const { return (&x)[i]; }
    double* data() { return &x; }
    const double* data() const { return &x; }
};

// A TVec4f in doubles.
struct TVec4d {
    double x, y, z, w;
    double& operator[](int i) { return (&x)[i]; }
    double operator[](int i) const { return (&x)[i]; }
    double* data() { return &x; }
    const double* data() const { return &x; }
};

// A 3x3 matrix of three rows (rotation and scale without translation).
struct TMat3f {
    TVec3f m[3];  // rows
    TVec3f& operator[](int i) { return m[i]; }
    const TVec3f& operator[](int i) const { return m[i]; }
    float* data() { return &m[0].x; }
    const float* data() const { return &m[0].x; }
};

// A 4x4 transformation matrix, row-vector convention (see above); hands to OpenGL unchanged.
struct TMat4f {
    TVec4f m[4];  // rows; row 3 is the translation
    TVec4f& operator[](int i) { return m[i]; }
    const TVec4f& operator[](int i) const { return m[i]; }
    float* data() { return &m[0].x; }
    const float* data() const { return &m[0].x; }
};

// Imaginary part first, then the real part, as stored.
struct TQuatf {
    TVec3f imag;
    float real;
};

// A texture coordinate.
struct TTexCoord2f {
    float s, t;
};

// Viewport of buffers and cameras.
struct TRectangle {
    int32_t left, top, width, height;
};

// The view-clipping part of the render-context record: what the visibility tests need to know of
// the camera. The record embeds it; the tests read nothing else.
struct TRenderContextClippingInfo {
    TVec4f origin;               // camera position, xyz used
    TVec4f clippingDirection;    // camera direction, unit length, w = 0
    float viewPortRadius;        // spread of the view per unit of depth
    float farClippingDistance;   // near-plane distance + depth of view
};

// Process-wide read-only constants of the vector library.
inline constexpr TVec3f XVector{1, 0, 0};
inline constexpr TVec3f YVector{0, 1, 0};
inline constexpr TVec3f ZVector{0, 0, 1};
inline constexpr TVec4f OriginPoint{0, 0, 0, 1};
inline constexpr TMat4f IdentityMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
inline constexpr TQuatf IdentityQuaternion{{0, 0, 0}, 1};

// Thresholds are singles on purpose: 1e-40 is subnormal as a single (about 9.99995e-41), and the
// tests that use it compare against that value, not against 1e-40.
inline constexpr float TinyThreshold = 1e-40f;   // determinants and squared lengths
inline constexpr float SmallThreshold = 1e-30f;  // quaternion magnitudes, dot products, gimbal test

inline constexpr float DegToRadFactor = 0.017453292f;                    // pi/180 as a single
inline constexpr long double DegToRadFactorX = 0.017453292519943295769L;  // pi/180 extended
inline constexpr float RadToDegFactor = 57.29578f;                       // 180/pi as a single
inline constexpr float InvThreeSixty = 1.0f / 360.0f;
inline constexpr float OneEighty = 180.0f;
inline constexpr float ThreeSixty = 360.0f;

static_assert(sizeof(TVec3f) == 12 && sizeof(TVec4f) == 16, "vector types must be unpadded");
static_assert(sizeof(TVec3d) == 24 && sizeof(TVec4d) == 32, "vector types must be unpadded");
static_assert(sizeof(TMat3f) == 36 && sizeof(TMat4f) == 64, "matrix types must be unpadded");
static_assert(sizeof(TQuatf) == 16 && sizeof(TTexCoord2f) == 8, "quaternion and texcoord must be unpadded");
static_assert(sizeof(TRectangle) == 16, "rectangle must be unpadded");
static_assert(sizeof(TRenderContextClippingInfo) == 40, "clipping info must be unpadded");

}  // namespace tovaro
