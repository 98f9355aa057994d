#include "objects/ObjectClasses.h"

#include <array>

#include "objects/ArrowLine.h"
#include "objects/Cube.h"
#include "objects/Cylinder.h"
#include "objects/Disk.h"
#include "objects/Dodecahedron.h"
#include "objects/Frustrum.h"
#include "objects/Lines.h"
#include "objects/Plane.h"
#include "objects/Polygon.h"
#include "objects/Sphere.h"
#include "objects/Teapot.h"
#include "objects/Torus.h"

namespace tovaro {

namespace {

int gInitCount = 0;

const std::array<const TClassInfo*, 16>& ClassList() {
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
    return gInitCount - 1;
}

}  // namespace tovaro
