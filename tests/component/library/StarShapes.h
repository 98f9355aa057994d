// A user's own component classes, in a namespace of their own, compiled into a static library
// of their own (not linked whole) and registered at global scope with qualified names.
#pragma once

#include <cstdint>

#include <tovaro/component/Component.h>

namespace shapes::stars {

class TStar : public tovaro::TComponent {
    TOVARO_CLASS(TStar)
public:
    explicit TStar(tovaro::TComponent* owner) : TComponent(owner) {}
    std::int32_t Points() const { return mPoints; }
    void SetPoints(std::int32_t value) { mPoints = value; }

private:
    std::int32_t mPoints = 5;
};

// Derives across namespaces, to show the parent may be qualified too.
class TComet : public TStar {
    TOVARO_CLASS(TComet)
public:
    explicit TComet(tovaro::TComponent* owner) : TStar(owner) {}
};

}  // namespace shapes::stars
