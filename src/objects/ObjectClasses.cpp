#include "objects/ObjectClasses.h"

#include <array>

#include "objects/Cube.h"
#include "objects/Cylinder.h"
#include "objects/Sphere.h"

namespace tovaro {

namespace {

int gInitCount = 0;

const std::array<const TClassInfo*, 5>& ClassList() {
    static const std::array<const TClassInfo*, 5> classes = {
        &TSphere::StaticClass(), &TCube::StaticClass(), &TCylinder::StaticClass(), &TCone::StaticClass(),
        &TDummyCube::StaticClass(),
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
