// The plain value types of the vector library: vectors, matrices, quaternions, texture
// coordinates and the viewport rectangle.
//
// They are unpadded so that arrays of them go to OpenGL as they stand; the sizes are checked
// below. Matrices use row vectors multiplied on the left (v' = v * M): element (i, j) is the
// (4i + j)-th single, the translation is row 3, and the memory order is exactly OpenGL's
// column-major order, so a TMat4f is handed to glLoadMatrixf unchanged.
#pragma once

#include <cstdint>

namespace tovaro {

struct TVec3f {
    float x, y, z;
    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
    float* data() { return &x; }
    const float* data() const { return &x; }
};

struct TVec4f {
    float x, y, z, w;
    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
    float* data() { return &x; }
    const float* data() const { return &x; }
};

struct TVec3d {
    double x, y, z;
    double& operator[](int i) { return (&x)[i]; }
    double operator[](int i) const { return (&x)[i]; }
    double* data() { return &x; }
    const double* data() const { return &x; }
};

struct TVec4d {
    double x, y, z, w;
    double& operator[](int i) { return (&x)[i]; }
    double operator[](int i) const { return (&x)[i]; }
    double* data() { return &x; }
    const double* data() const { return &x; }
};

struct TMat3f {
    TVec3f m[3];  // rows
    TVec3f& operator[](int i) { return m[i]; }
    const TVec3f& operator[](int i) const { return m[i]; }
    float* data() { return &m[0].x; }
    const float* data() const { return &m[0].x; }
};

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

struct TTexCoord2f {
    float s, t;
};

// Viewport of buffers and cameras.
struct TRectangle {
    int32_t left, top, width, height;
};

static_assert(sizeof(TVec3f) == 12 && sizeof(TVec4f) == 16, "vector types must be unpadded");
static_assert(sizeof(TVec3d) == 24 && sizeof(TVec4d) == 32, "vector types must be unpadded");
static_assert(sizeof(TMat3f) == 36 && sizeof(TMat4f) == 64, "matrix types must be unpadded");
static_assert(sizeof(TQuatf) == 16 && sizeof(TTexCoord2f) == 8, "quaternion and texcoord must be unpadded");
static_assert(sizeof(TRectangle) == 16, "rectangle must be unpadded");

}  // namespace tovaro
