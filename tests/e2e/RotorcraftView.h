// Where parts of the rotorcraft appear in Tovaro's window, worked out here from the scene's stored
// values and the camera's documented projection, independently of the engine's scene classes
// (only its vector library is used): an object's local matrix has the rows Up x Direction, Up,
// Direction, Position; a point goes through the local matrices from its own object outwards; the
// camera looks from its position at DummyCube1 with up (0, 1, 0) through a symmetric frustum whose
// near plane is 2 f DPI / (25.4 m) for focal length f, 96 DPI and m the larger viewport side, and
// whose half-width and half-height there are w / 2m and h / 2m.
#pragma once

#include <cmath>
#include <initializer_list>

#include <tovaro/base/MatrixGeometry.h>
#include <tovaro/base/VectorGeometry.h>

namespace tovaro::e2e {

// The frame of a stored object: Direction, Position, Up (scale 1).
inline TMat4f LocalMatrix(const TVec4f& direction, const TVec4f& position, const TVec4f& up) {
    const TVec3f u{up.x, up.y, up.z}, d{direction.x, direction.y, direction.z};
    const TVec3f right = Vec3Cross(u, d);
    TMat4f m;
    m[0] = {right.x, right.y, right.z, 0};
    m[1] = {up.x, up.y, up.z, 0};
    m[2] = {direction.x, direction.y, direction.z, 0};
    m[3] = {position.x, position.y, position.z, 1};
    return m;
}

// A point of the innermost frame of chain (innermost first) in the scene.
inline TVec3f ToScene(const TVec3f& point, std::initializer_list<TMat4f> chain) {
    TVec4f p{point.x, point.y, point.z, 1};
    for (const TMat4f& m : chain) p = Mat4TransformVec4(p, m);
    return {p.x, p.y, p.z};
}

// The frames of the scene's objects, from its stored values.
struct TRotorcraftFrames {
    static constexpr TVec4f kZ{0, 0, 1, 0}, kY{0, 1, 0, 0};
    TMat4f dummyCube = LocalMatrix(kZ, {3, 3, 3, 1}, kY);
    TMat4f rotor = LocalMatrix(kZ, {0, 0.4f, 0.1f, 1}, kY);
    TMat4f rotor2 = LocalMatrix(kZ, {-0.06f, 0.15f, 2, 1}, {-1, -4.371139e-08f, 0, 0});
    TMat4f blade = LocalMatrix(kZ, {0, 0.05f, 0, 1}, {-0.25881907f, 0.9659258f, 0, 0});  // Pale1, Pale12
    TMat4f cone = LocalMatrix({0, -0.9961947f, 0.087155715f, 0}, {0, 0.092f, 1.25f, 1},
                              {0, 0.087155715f, 0.9961947f, 0});
    TMat4f patin1 = LocalMatrix({0, 1, -4.371139e-08f, 0}, {-0.3f, -0.4f, 0, 1}, {0, -4.371139e-08f, -1, 0});
    TMat4f patin2 = LocalMatrix({-0.8660254f, 0.49999997f, -1.2904783e-08f, 0}, {0.3f, -0.4f, 0, 1},
                                {5.5867027e-16f, -2.5809573e-08f, -1, 0});
    TMat4f frontStrut = LocalMatrix({-0.86602545f, -3.7855173e-08f, 0.49999997f, 0}, {0.051f, 0.3f, 0.1f, 1},
                                    {-0.49999997f, -2.1855694e-08f, -0.86602545f, 0});
    TMat4f rearStrut = LocalMatrix({-0.86602545f, -3.7855173e-08f, 0.49999997f, 0}, {0.051f, -0.1f, 0.1f, 1},
                                   {-0.49999997f, -2.1855694e-08f, -0.86602545f, 0});
};

struct TCameraView {
    TVec3f eye{0.5f, 4, 0.5f};
    TVec3f target{3, 3, 3};
    TVec3f up{0, 1, 0};
    int width = 513;
    int height = 451;
    float focalLength = 100;

    // Window pixel (x right, y down from the top-left corner) of a scene point; false behind the
    // camera.
    bool Project(const TVec3f& point, double& x, double& y) const {
        const TVec3f f = Vec3Normalized(Vec3Diff(target, eye));
        const TVec3f s = Vec3Normalized(Vec3Cross(f, up));
        const TVec3f u = Vec3Cross(s, f);
        const TVec3f d = Vec3Diff(point, eye);
        const double depth = Vec3Dot(f, d);
        if (depth <= 0) return false;
        const double m = width > height ? width : height;
        const double nearPlane = static_cast<float>(2.0 * focalLength * 96 / (25.4 * m));
        const double right = width / (2 * m), top = height / (2 * m);
        const double xn = nearPlane * Vec3Dot(s, d) / depth / right;
        const double yn = nearPlane * Vec3Dot(u, d) / depth / top;
        x = (xn + 1) / 2 * width;
        y = (1 - yn) / 2 * height;
        return true;
    }
    double Distance() const { return Vec3Length(Vec3Diff(eye, target)); }
    // The camera moved along the line to the target, as '+' and '-' do.
    void ScaleDistance(double factor) {
        eye = Vec3Sum(target, Vec3Scaled(Vec3Diff(eye, target), factor));
    }
    // The camera turned about the vertical through the target by degrees, as a horizontal
    // left-drag does (moving the mouse left turns it positively).
    void Turn(double degrees) {
        const double a = degrees * M_PI / 180, c = std::cos(a), sn = std::sin(a);
        const TVec3f o = Vec3Diff(eye, target);
        eye = Vec3Sum(target, TVec3f{static_cast<float>(c * o.x + sn * o.z), o.y,
                                     static_cast<float>(-sn * o.x + c * o.z)});
    }
};

}  // namespace tovaro::e2e
