/*
 * Runs a user handler as a scene object's geometry, keeping the NoDisplayList style opposite to
 * mUseBuildList so that the two agree on whether the drawing is compiled.
 */
#include <tovaro/scene/DirectOpenGL.h>

#include <tovaro/component/Properties.h>
#include <tovaro/gl/TexCoordRouting.h>

namespace tovaro {

TOVARO_REGISTER_COMPONENT(TDirectOpenGL, TGLImmaterialSceneObject)

TOVARO_PUBLISHED(TDirectOpenGL) {
    props.Boolean("UseBuildList", &TDirectOpenGL::UseBuildList, &TDirectOpenGL::SetUseBuildList).Stored(true);
    props.Event("OnRender", &TDirectOpenGL::OnRender, &TDirectOpenGL::SetOnRender);
}

TDirectOpenGL::TDirectOpenGL(TComponent* owner) : TGLImmaterialSceneObject(owner) {
    // Matches mUseBuildList starting false: SetUseBuildList(false) on a new object returns early
    // and would not add NoDisplayList itself.
    SetObjectStyle({NoDisplayList, ResetsGLCaches});
}

void TDirectOpenGL::SetUseBuildList(bool value) {
    if (value == mUseBuildList) return;
    mUseBuildList = value;
    TSceneObjectStyle style = ObjectStyle();
    if (value) style.Exclude(NoDisplayList);
    else style.Include(NoDisplayList);
    SetObjectStyle(style);
}

void TDirectOpenGL::BuildGeometry(TRenderContextInfo& rci) {
    if (!mOnRender) return;
    RouteTexCoordsToMain();
    mOnRender(rci);
}

void TDirectOpenGL::Assign(const TPersistent* source) {
    // Through the setter, not a plain copy, so that NoDisplayList follows the flag.
    if (auto* src = dynamic_cast<const TDirectOpenGL*>(source)) SetUseBuildList(src->mUseBuildList);
    TGLImmaterialSceneObject::Assign(source);
}

}  // namespace tovaro
