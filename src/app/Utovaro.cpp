/*
 * Connects the main window to its stored description and handles its events. The description is
 * registered by a static initialiser, so it is in place before the form is created. Loaded then
 * looks up each component by name, and Notification nulls the matching pointer when a component is
 * removed, so a field added to one list belongs in the other too. The handlers test the pointers
 * they use and skip the work when a component is absent.
 */
#include <tovaro/app/Utovaro.h>

#include <cstdint>

#include <tovaro/component/Methods.h>
#include <tovaro/objects/Cube.h>
#include <tovaro/objects/Cylinder.h>
#include <tovaro/objects/Sphere.h>
#include <tovaro/platform/GLSceneViewer.h>
#include <tovaro/platform/Timer.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLLightSource.h>
#include <tovaro/scene/GLScene.h>

namespace tovaro {

namespace {

// The description lives in the program itself; the application reads it when it creates the
// form.
[[maybe_unused]] const bool gDescriptionRegistered =
    (RegisterFormDescription(TForm1::StaticClass(), MainFormDescription(), "Utovaro.desc"), true);

// Binds field to the component of that name owned by form: null when there is none, an
// EInvalidCast when it is of another class.
template <class T>
void Bind(TForm1& form, T*& field, const char* name) {
    TComponent* component = form.FindComponent(name);
    field = component ? CheckedCast<T>(component) : nullptr;
}

template <class T>
void Clear(T*& field, const TComponent* component) {
    // Converting T* for this comparison needs the complete class, so the headers included above
    // must define every type used here.
    if (field == component) field = nullptr;
}

}  // namespace

TOVARO_REGISTER_COMPONENT(TForm1, TForm)

TOVARO_PUBLISHED_METHODS(TForm1) {
    TOVARO_PUBLISH_METHOD(TForm1, GLSceneViewer1MouseMove);
    TOVARO_PUBLISH_METHOD(TForm1, FormKeyPress);
    TOVARO_PUBLISH_METHOD(TForm1, Timer1Timer);
}

TForm1::TForm1(TComponent* owner) : TForm(owner) {}

void TForm1::Loaded() {
    TForm::Loaded();
    // If a cast throws here, the fields after it keep the values they had.
    Bind(*this, mGLScene1, "GLScene1");
    Bind(*this, mGLSceneViewer1, "GLSceneViewer1");
    Bind(*this, mGLCamera1, "GLCamera1");
    Bind(*this, mDummyCube1, "DummyCube1");
    Bind(*this, mCylinder1, "Cylinder1");
    Bind(*this, mGLLightSource1, "GLLightSource1");
    Bind(*this, mCone1, "Cone1");
    Bind(*this, mSphere1, "Sphere1");
    Bind(*this, mRotor, "Rotor");
    Bind(*this, mRotor2, "Rotor2");
    Bind(*this, mPale1, "Pale1");
    Bind(*this, mTimer1, "Timer1");
    Bind(*this, mPatin1, "Patin1");
    Bind(*this, mPointe1, "Pointe1");
    Bind(*this, mAttacheAVG, "AttacheAVG");
}

void TForm1::Notification(TComponent* component, TOperation operation) {
    TForm::Notification(component, operation);
    // Insertions need no handling, because the fields are bound by name in Loaded.
    if (operation != opRemove) return;
    Clear(mGLScene1, component);
    Clear(mGLSceneViewer1, component);
    Clear(mGLCamera1, component);
    Clear(mDummyCube1, component);
    Clear(mCylinder1, component);
    Clear(mGLLightSource1, component);
    Clear(mCone1, component);
    Clear(mSphere1, component);
    Clear(mRotor, component);
    Clear(mRotor2, component);
    Clear(mPale1, component);
    Clear(mTimer1, component);
    Clear(mPatin1, component);
    Clear(mPointe1, component);
    Clear(mAttacheAVG, component);
}

void TForm1::GLSceneViewer1MouseMove(TObject*, TShiftState shift, std::int32_t x, std::int32_t y) {
    if (shift == TShiftState{ssLeft} && mGLCamera1) {
        // Differences of two 32-bit coordinates need 33 bits.
        const auto pitch = static_cast<float>(std::int64_t{mLastY} - y);
        // Last minus current, so a move from x = 100 to x = 110 gives a turn of -10.
        const auto turn = static_cast<float>(std::int64_t{mLastX} - x);
        mGLCamera1->OrbitAroundTarget(pitch, turn);
    }
    // Stored on moves without a drag as well; otherwise the first step of the next drag would span
    // all the movement since the previous one and the camera would jump.
    mLastX = x;
    mLastY = y;
}

void TForm1::FormKeyPress(TObject*, char& key) {
    // Upper case first, as the handler always did; neither '+' nor '-' has a case.
    const char c = key >= 'a' && key <= 'z' ? static_cast<char>(key - 'a' + 'A') : key;
    if (!mGLCamera1) return;
    if (c == '+') mGLCamera1->ScaleDistanceToTarget(kZoomInFactor);
    else if (c == '-') mGLCamera1->ScaleDistanceToTarget(kZoomOutFactor);
}

void TForm1::Timer1Timer(TObject*) {
    // The step is fixed per tick, so the timer's rate sets the speed: a full turn takes 90 ticks
    // here and 36 for mRotor2.
    if (mRotor) mRotor->SetTurnAngle(mRotor->TurnAngle() + 4.0f);
    if (mRotor2) mRotor2->SetTurnAngle(mRotor2->TurnAngle() + 10.0f);
}

}  // namespace tovaro
