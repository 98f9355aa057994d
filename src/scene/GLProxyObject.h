// TGLProxyObject: draws another scene object (its master) again at the proxy's own place, with
// the master's geometry, optionally its transformation and its effects, without copying it.
//
// Owned like any scene object; the master is a plain reference cleared by free-notification.
// A proxy that shows itself, directly or through its master's subtree, draws once, and a cycle
// of proxies answers size and hit queries once: re-entry guards stop the recursion.
#pragma once

#include <tovaro/component/Set.h>
#include <tovaro/scene/GLBaseSceneObject.h>

namespace tovaro {

enum TGLProxyObjectOption : uint8_t { pooEffects, pooObjects, pooTransformation };
using TGLProxyObjectOptions = TSet<TGLProxyObjectOption, uint8_t>;
inline constexpr const char* kProxyObjectOptionNames[] = {"pooEffects", "pooObjects", "pooTransformation"};
inline constexpr TGLProxyObjectOptions kDefaultProxyOptions{pooEffects, pooObjects, pooTransformation};

class TGLProxyObject : public TGLBaseSceneObject {
    TOVARO_CLASS(TGLProxyObject)
public:
    explicit TGLProxyObject(TComponent* owner);
    ~TGLProxyObject() override;

    TGLBaseSceneObject* MasterObject() const { return mMasterObject; }
    void SetMasterObject(TGLBaseSceneObject* value);
    TGLProxyObjectOptions ProxyOptions() const { return mProxyOptions; }
    void SetProxyOptions(TGLProxyObjectOptions value);

    // The master's DrawObject (after its local matrix with pooTransformation), then the proxy's
    // own children, then the master's after-draw effects with pooEffects.
    void DrawObject(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
    // The master's half extents scaled by the proxy's Scale; the default without master.
    TVec4f AxisAlignedHalfExtents() override;
    // The ray carried into the master's world, tested there and the hit carried back; false
    // without master.
    bool IntersectRay(const TVec4f& rayStart, const TVec4f& rayVector, TVec4f* hitPoint,
                      TVec4f* hitNormal) override;
    // From another proxy: its master, then the base assignment (the options stay).
    void Assign(const TPersistent* source) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    bool mRendering = false;
    bool mMeasuring = false;  // inside a size or hit query: a master cycle answers no further
    TGLBaseSceneObject* mMasterObject = nullptr;
    TGLProxyObjectOptions mProxyOptions = kDefaultProxyOptions;
};

}  // namespace tovaro
