// TDirectOpenGL: a scene object whose geometry is the user's own OpenGL code, called with the
// render-context record of the frame. By default the code runs at every frame and the state
// caches are reset after it (it may change any state behind them); with UseBuildList it is
// compiled into the object's display list once and replayed.
//
// Owned like any scene object.
#pragma once

#include <tovaro/base/Events.h>
#include <tovaro/scene/GLSceneObject.h>

namespace tovaro {

// (rci): the user drawing code.
using TDirectRenderEvent = TEvent<TRenderContextInfo&>;

class TDirectOpenGL : public TGLImmaterialSceneObject {
    TOVARO_CLASS(TDirectOpenGL)
public:
    explicit TDirectOpenGL(TComponent* owner);

    bool UseBuildList() const { return mUseBuildList; }
    // True compiles the drawing into the display list; false draws at every frame. No signal.
    void SetUseBuildList(bool value);
    const TDirectRenderEvent& OnRender() const { return mOnRender; }
    void SetOnRender(const TDirectRenderEvent& handler) { mOnRender = handler; }

    // Routes texture coordinates to the main unit, then calls OnRender.
    void BuildGeometry(TRenderContextInfo& rci) override;
    // From another TDirectOpenGL: UseBuildList, then the custom scene object's assignment.
    void Assign(const TPersistent* source) override;

private:
    bool mUseBuildList = false;
    TDirectRenderEvent mOnRender;
};

}  // namespace tovaro
