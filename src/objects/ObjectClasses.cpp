/*
 * Keeps the list of scene object classes and passes them to RegisterClass once. The initialiser of
 * gRegistered triggers this during static initialisation; later calls of RegisterObjectClasses
 * only raise the counter.
 */
#include <tovaro/objects/ObjectClasses.h>

#include <array>

#include <tovaro/objects/ArrowLine.h>
#include <tovaro/objects/Cube.h>
#include <tovaro/objects/Cylinder.h>
#include <tovaro/objects/Disk.h>
#include <tovaro/objects/Dodecahedron.h>
#include <tovaro/objects/Frustrum.h>
#include <tovaro/objects/Lines.h>
#include <tovaro/objects/Plane.h>
#include <tovaro/objects/Polygon.h>
#include <tovaro/objects/Sphere.h>
#include <tovaro/objects/Teapot.h>
#include <tovaro/objects/Torus.h>

namespace tovaro {

namespace {

int gInitCount = 0;

const std::array<const TClassInfo*, 16>& ClassList() {
    // The size must match the entries: with fewer, the rest would be null pointers that
    // RegisterObjectClasses dereferences. As a function-local static the list is built on first
    // use, so it is ready when gRegistered needs it.
    static const std::array<const TClassInfo*, 16> classes = {
        &TSphere::StaticClass(),     &TCube::StaticClass(),   &TFrustrum::StaticClass(), &TCylinder::StaticClass(),
        &TCone::StaticClass(),       &TTorus::StaticClass(),  &TTeapot::StaticClass(),   &TDodecahedron::StaticClass(),
        &TDisk::StaticClass(),       &TPlane::StaticClass(),  &TSprite::StaticClass(),   &TDummyCube::StaticClass(),
        &TLines::StaticClass(),      &TAnnulus::StaticClass(), &TArrowLine::StaticClass(), &TPolygon::StaticClass(),
    };
    return classes;
}

[[maybe_unused]] const int gRegistered = RegisterObjectClasses();

}  // namespace

std::span<const TClassInfo* const> ObjectClasses() { return ClassList(); }

int RegisterObjectClasses() {
    if (gInitCount++ == 0)
        for (const TClassInfo* info : ClassList()) RegisterClass(*info);
    // Gives the number of earlier calls: 0 for the first, 1 for the second.
    return gInitCount - 1;
}

}  // namespace tovaro
