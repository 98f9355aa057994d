/*
 * Keeps one table of function pointers aimed at the texture unit or units that the current mode
 * selects, so drawing code pays an indirect call instead of testing the mode. A mode request
 * passes through Route, which either has Apply rebind the whole set or, while an update is open,
 * just records the request for the outermost EndRoutingUpdate. Calls for the second unit go
 * through template wrappers, one instance for each GL function. The mode, the pending request and
 * the nesting depth are file-level variables shared by all of these functions.
 */
#include <tovaro/gl/TexCoordRouting.h>

#include <type_traits>

#include <tovaro/base/Assert.h>
#include <tovaro/gl/GLExtensions.h>

namespace tovaro {

namespace {

// One family of bindings per routed signature. Plain is the GL function the routed entry point
// stands for; Multi its glMultiTexCoord*ARB form; Select the unit selector (glActiveTextureARB
// for server state, glClientActiveTextureARB for client arrays). They are read at call time.
template <typename F>
struct TRoutes;

// Deduces the argument list from the GL pointer type, so each wrapper has exactly the signature of
// the routed pointer it is assigned to.
template <typename... A>
struct TRoutes<void (*)(A...)> {
    static void None(A...) {}

    // Needs no unit selector, because the multitexture call names its unit; this keeps it usable
    // between glBegin and glEnd, where the active unit may not be changed.
    template <auto& Plain, auto& Multi>
    static void DualCoord(A... a) {
        Plain(a...);
        Multi(GL_TEXTURE1_ARB, a...);
    }
    template <auto& Multi>
    static void SecondCoord(A... a) {
        Multi(GL_TEXTURE1_ARB, a...);
    }
    // Relies on unit 0 being selected on entry, since the first call is made without a selection,
    // and selects unit 0 again before returning.
    template <auto& Plain, auto& Select>
    static void DualUnit(A... a) {
        Plain(a...);
        Select(GL_TEXTURE1_ARB);
        Plain(a...);
        Select(GL_TEXTURE0_ARB);
    }
    template <auto& Plain, auto& Select>
    static void SecondUnit(A... a) {
        Select(GL_TEXTURE1_ARB);
        Plain(a...);
        Select(GL_TEXTURE0_ARB);
    }
};

// Plain is a reference to a pointer variable; without removing the reference the TRoutes
// specialisation would not match.
template <auto& Plain>
using RoutesOf = TRoutes<std::remove_reference_t<decltype(Plain)>>;

TTexCoordRouting gMode = tcrUnset;
// Has meaning only while an update is open; BeginRoutingUpdate seeds it.
TTexCoordRouting gRequested = tcrUnset;
int gUpdateCount = 0;

template <auto& Routed, auto& Plain, auto& Multi>
void BindCoord(TTexCoordRouting mode) {
    using R = RoutesOf<Plain>;
    switch (mode) {
        // Copies the pointer's present value, and falls back to None so that a GL function not
        // loaded yet cannot make the routed pointer null.
        case tcrMain: Routed = Plain ? Plain : &R::None; break;
        case tcrDual: Routed = &R::template DualCoord<Plain, Multi>; break;
        case tcrSecond: Routed = &R::template SecondCoord<Multi>; break;
        default: Routed = &R::None; break;
    }
}

// Serves calls that have no form naming a unit, so the wrappers must switch the selector around
// them.
template <auto& Routed, auto& Plain, auto& Select>
void BindUnit(TTexCoordRouting mode) {
    using R = RoutesOf<Plain>;
    switch (mode) {
        case tcrMain: Routed = Plain ? Plain : &R::None; break;
        case tcrDual: Routed = &R::template DualUnit<Plain, Select>; break;
        case tcrSecond: Routed = &R::template SecondUnit<Plain, Select>; break;
        default: Routed = &R::None; break;
    }
}

void Apply(TTexCoordRouting mode) {
    gMode = mode;
    BindCoord<RoutedTexCoord2f, glTexCoord2f, glMultiTexCoord2fARB>(mode);
    BindCoord<RoutedTexCoord2fv, glTexCoord2fv, glMultiTexCoord2fvARB>(mode);
    BindCoord<RoutedTexCoord3f, glTexCoord3f, glMultiTexCoord3fARB>(mode);
    BindCoord<RoutedTexCoord3fv, glTexCoord3fv, glMultiTexCoord3fvARB>(mode);
    BindCoord<RoutedTexCoord4f, glTexCoord4f, glMultiTexCoord4fARB>(mode);
    BindCoord<RoutedTexCoord4fv, glTexCoord4fv, glMultiTexCoord4fvARB>(mode);
    BindUnit<RoutedTexGenf, glTexGenf, glActiveTextureARB>(mode);
    BindUnit<RoutedTexGenfv, glTexGenfv, glActiveTextureARB>(mode);
    BindUnit<RoutedTexGeni, glTexGeni, glActiveTextureARB>(mode);
    BindUnit<RoutedTexGeniv, glTexGeniv, glActiveTextureARB>(mode);
    // GL keeps a separate active unit for client arrays, so these three take the client selector.
    BindUnit<RoutedTexCoordPointer, glTexCoordPointer, glClientActiveTextureARB>(mode);
    BindUnit<RoutedEnableClientState, glEnableClientState, glClientActiveTextureARB>(mode);
    BindUnit<RoutedDisableClientState, glDisableClientState, glClientActiveTextureARB>(mode);
    BindUnit<RoutedEnable, glEnable, glActiveTextureARB>(mode);
    BindUnit<RoutedDisable, glDisable, glActiveTextureARB>(mode);
}

void Route(TTexCoordRouting mode) {
    if (gUpdateCount > 0) {
        gRequested = mode;
        return;
    }
    if (mode != gMode) Apply(mode);
}

}  // namespace

// Never null, even before the module initialised.
decltype(glTexCoord2f) RoutedTexCoord2f = &RoutesOf<glTexCoord2f>::None;
decltype(glTexCoord2fv) RoutedTexCoord2fv = &RoutesOf<glTexCoord2fv>::None;
decltype(glTexCoord3f) RoutedTexCoord3f = &RoutesOf<glTexCoord3f>::None;
decltype(glTexCoord3fv) RoutedTexCoord3fv = &RoutesOf<glTexCoord3fv>::None;
decltype(glTexCoord4f) RoutedTexCoord4f = &RoutesOf<glTexCoord4f>::None;
decltype(glTexCoord4fv) RoutedTexCoord4fv = &RoutesOf<glTexCoord4fv>::None;
decltype(glTexGenf) RoutedTexGenf = &RoutesOf<glTexGenf>::None;
decltype(glTexGenfv) RoutedTexGenfv = &RoutesOf<glTexGenfv>::None;
decltype(glTexGeni) RoutedTexGeni = &RoutesOf<glTexGeni>::None;
decltype(glTexGeniv) RoutedTexGeniv = &RoutesOf<glTexGeniv>::None;
decltype(glTexCoordPointer) RoutedTexCoordPointer = &RoutesOf<glTexCoordPointer>::None;
decltype(glEnableClientState) RoutedEnableClientState = &RoutesOf<glEnableClientState>::None;
decltype(glDisableClientState) RoutedDisableClientState = &RoutesOf<glDisableClientState>::None;
decltype(glEnable) RoutedEnable = &RoutesOf<glEnable>::None;
decltype(glDisable) RoutedDisable = &RoutesOf<glDisable>::None;

void RouteTexCoordsToNone() { Route(tcrNone); }

void RouteTexCoordsToMain() { Route(tcrMain); }

void RouteTexCoordsToDual() {
    Assert(GL_ARB_multitexture, "RouteTexCoordsToDual: GL_ARB_multitexture is not available");
    Route(tcrDual);
}

void RouteTexCoordsToSecond() {
    Assert(GL_ARB_multitexture, "RouteTexCoordsToSecond: GL_ARB_multitexture is not available");
    Route(tcrSecond);
}

void BeginRoutingUpdate() {
    // Only the outermost begin seeds the request with the current mode, so an update without any
    // mode call ends without rebinding.
    if (gUpdateCount++ == 0) gRequested = gMode;
}

void EndRoutingUpdate() {
    // An unbalanced end would leave the count negative and every later mode change recorded
    // but never applied.
    Assert(gUpdateCount > 0, "EndRoutingUpdate: no routing update is open");
    // With main current, two begins, a request for second and two ends leave the count at 1 and
    // then 0, and only the last end rebinds. Requests for none and then main in one update cancel
    // out, so main is not bound afresh.
    if (--gUpdateCount == 0 && gRequested != gMode) Apply(gRequested);
}

TTexCoordRouting TexCoordRoutingMode() { return gMode; }

int RoutingUpdateDepth() { return gUpdateCount; }

// The count must be cleared first, or Route would merely record the request. Setting the mode to
// unset makes none differ from it, which forces a full rebind that drops any GL pointers still
// held.
void ResetTexCoordRouting() {
    gUpdateCount = 0;
    gMode = tcrUnset;
    gRequested = tcrUnset;
    RouteTexCoordsToNone();
}

namespace {

struct TRoutingInitializer {
    TRoutingInitializer() { ResetTexCoordRouting(); }
} gRoutingInitializer;

}  // namespace

}  // namespace tovaro
