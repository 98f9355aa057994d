// Texture-coordinate routing: where geometry and texture code sends its texture coordinates,
// texture generation, texture-coordinate arrays and texture enables.
//
// Drawing code calls the fifteen routed entry points instead of the plain GL functions; the
// current mode binds them all at once to do nothing, to use the first texture unit (the plain
// functions), both units, or only the second one. The state is process-wide and owned by this
// module; it is not locked, like every other piece of GL state in the engine.
#pragma once

#include <cstdint>

#include <tovaro/gl/GLBinding.h>

namespace tovaro {

enum TTexCoordRouting : std::uint8_t {
    tcrUnset,   // before the module initialised
    tcrNone,    // routed calls do nothing
    tcrMain,    // the plain GL functions: texture unit 0
    tcrDual,    // unit 0, then the same on unit 1
    tcrSecond,  // unit 1 only
};

extern decltype(glTexCoord2f) RoutedTexCoord2f;
extern decltype(glTexCoord2fv) RoutedTexCoord2fv;
extern decltype(glTexCoord3f) RoutedTexCoord3f;
extern decltype(glTexCoord3fv) RoutedTexCoord3fv;
extern decltype(glTexCoord4f) RoutedTexCoord4f;
extern decltype(glTexCoord4fv) RoutedTexCoord4fv;
extern decltype(glTexGenf) RoutedTexGenf;
extern decltype(glTexGenfv) RoutedTexGenfv;
extern decltype(glTexGeni) RoutedTexGeni;
extern decltype(glTexGeniv) RoutedTexGeniv;
extern decltype(glTexCoordPointer) RoutedTexCoordPointer;
extern decltype(glEnableClientState) RoutedEnableClientState;
extern decltype(glDisableClientState) RoutedDisableClientState;
extern decltype(glEnable) RoutedEnable;
extern decltype(glDisable) RoutedDisable;

// Outside a routing update a mode operation rebinds the routed entry points unless the mode is
// already current; main binds them to the GL entry points as they are at that moment, which is
// why the render buffer goes through none before main at every frame. Dual and second need
// GL_ARB_multitexture: asking for them without it is an assertion failure.
void RouteTexCoordsToNone();
void RouteTexCoordsToMain();
void RouteTexCoordsToDual();
void RouteTexCoordsToSecond();

// Inside a routing update (they nest) mode operations only record the mode; the outermost
// EndRoutingUpdate applies the last one recorded if it differs from the current mode.
void BeginRoutingUpdate();
void EndRoutingUpdate();

TTexCoordRouting TexCoordRoutingMode();
int RoutingUpdateDepth();
// Back to the start-up state: no update open, mode none. Run at start-up and whenever the GL
// entry points the routed calls may hold go away.
void ResetTexCoordRouting();

}  // namespace tovaro
