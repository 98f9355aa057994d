// TForm1: Tovaro's main window. Everything on it comes from its stored description (Utovaro.desc,
// embedded in the program and registered for the class): the scene viewer that fills the client
// area, the rotorcraft scene, and the timer that turns the rotors. The class itself only keeps
// named references to fifteen of those components and handles three events: the timer tick
// (both rotors turn), mouse moves over the viewer (a plain left-drag orbits the camera about the
// rotorcraft) and key presses ('+' and '-' move the camera closer or farther).
//
// The application owns the form; the form owns every component of its description. The
// references are bound once the description has been read (Loaded) and cleared when their
// component goes, so a handler never reaches a freed component.
#pragma once

#include <cstdint>
#include <string_view>

#include <tovaro/platform/Forms.h>

namespace tovaro {

class TCone;
class TCube;
class TCylinder;
class TDummyCube;
class TGLCamera;
class TGLLightSource;
class TGLScene;
class TGLSceneViewer;
class TSphere;
class TTimer;

class TForm1 : public TForm {
    TOVARO_CLASS(TForm1)
public:
    explicit TForm1(TComponent* owner);

    TGLScene* GLScene1() const { return mGLScene1; }
    TGLSceneViewer* GLSceneViewer1() const { return mGLSceneViewer1; }
    TGLCamera* GLCamera1() const { return mGLCamera1; }
    TDummyCube* DummyCube1() const { return mDummyCube1; }
    TCylinder* Cylinder1() const { return mCylinder1; }
    TGLLightSource* GLLightSource1() const { return mGLLightSource1; }
    TCone* Cone1() const { return mCone1; }
    TSphere* Sphere1() const { return mSphere1; }
    TCube* Rotor() const { return mRotor; }
    TCube* Rotor2() const { return mRotor2; }
    TCube* Pale1() const { return mPale1; }
    TTimer* Timer1() const { return mTimer1; }
    TCylinder* Patin1() const { return mPatin1; }
    TCylinder* Pointe1() const { return mPointe1; }
    TCylinder* AttacheAVG() const { return mAttacheAVG; }

    // The last mouse position reported over the viewer, in its client pixels; (0, 0) at first.
    std::int32_t LastX() const { return mLastX; }
    std::int32_t LastY() const { return mLastY; }

    // OnMouseMove of GLSceneViewer1: with the left button alone held (no other button, no Shift,
    // Ctrl or Alt) the camera orbits its target by one degree per pixel moved since the last
    // position; the position is remembered in every case.
    void GLSceneViewer1MouseMove(TObject* sender, TShiftState shift, std::int32_t x, std::int32_t y);
    // OnKeyPress of the form (key preview): '+' brings the camera closer by a factor of 1.1, '-'
    // moves it away by the same factor. The key is left as it is for the focused control.
    void FormKeyPress(TObject* sender, char& key);
    // OnTimer of Timer1: the main rotor turns 4 degrees, the tail rotor 10.
    void Timer1Timer(TObject* sender);

    void Loaded() override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TGLScene* mGLScene1 = nullptr;
    TGLSceneViewer* mGLSceneViewer1 = nullptr;
    TGLCamera* mGLCamera1 = nullptr;
    TDummyCube* mDummyCube1 = nullptr;
    TCylinder* mCylinder1 = nullptr;
    TGLLightSource* mGLLightSource1 = nullptr;
    TCone* mCone1 = nullptr;
    TSphere* mSphere1 = nullptr;
    TCube* mRotor = nullptr;
    TCube* mRotor2 = nullptr;
    TCube* mPale1 = nullptr;
    TTimer* mTimer1 = nullptr;
    TCylinder* mPatin1 = nullptr;
    TCylinder* mPointe1 = nullptr;
    TCylinder* mAttacheAVG = nullptr;
    std::int32_t mLastX = 0;
    std::int32_t mLastY = 0;
};

// The main window's stored description, as embedded in the program at build time from
// Utovaro.desc; registered for TForm1 when the module starts.
std::string_view MainFormDescription();

// The factors of one '+' and one '-' press: the singles nearest 1/1.1 and 1.1.
inline constexpr float kZoomInFactor = 0.90909094f;
inline constexpr float kZoomOutFactor = 1.1f;

}  // namespace tovaro
