// TViewForm: tovaro-view's window. A scene viewer fills it and shows the scene of one stored
// description file (see TSceneDocument), which the form follows: a timer looks at the file's
// size, time and identity five times a second and reads it again when they change.
//
// A read that fails prints its message and keeps the last good scene on screen, with the message
// drawn over it and in the title until the next good read.
// A read that succeeds replaces the scene whole; once the user has moved the camera (left-drag
// orbits it about its target, '+', '-' and the wheel move it closer or farther), the new scene's
// camera of the same name is put where the user left the old one, else the file's own camera
// position shows.
//
// Keys and clicks beyond that: a click without a drag names the object under the pointer and
// marks it; 'f' shows the frame rate and counts; 's' (and Print) saves the picture; 'r' puts the
// camera back where the file has it; 'a' moves it to show the whole scene.
//
// The application owns the form; the form owns its viewer, its timer, its overlay and the
// document (the scene and its cameras), which it frees after the viewer has let go of the camera.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <tovaro/base/VectorTypes.h>
#include <tovaro/platform/Forms.h>
#include "common/ToolSupport.h"
#include "view/ViewOverlay.h"

namespace tovaro {

class TGLCamera;
class TGLSceneViewer;
class TSceneDocument;
class TTimer;

class TViewForm : public TForm {
    TOVARO_CLASS(TViewForm)
public:
    // The form's own description, for TApplication::CreateForm.
    static std::string_view Description();
    // The factors of one step closer ('+', wheel up) and one step away ('-', wheel down).
    static constexpr float kZoomInFactor = 0.90909094f;  // the single nearest 1/1.1
    static constexpr float kZoomOutFactor = 1.1f;

    explicit TViewForm(TComponent* owner);
    ~TViewForm() override;
    void BeforeDestruction() override;

    // Reads the description at path and shows its scene through the named camera (none: the
    // document's choice) at the client size given (0: the document's, else 640 x 480); from then
    // on the form follows the file. Raises what reading the file or choosing the camera raises.
    void Open(const std::string& path, const std::optional<std::string>& camera, std::int32_t width,
              std::int32_t height);

    // How the camera frames the scene when the view's size is not the stored view's (see
    // TFramingRule); ftStored unless set, for every frame from then on.
    void SetFraming(TFramingRule rule);

    TGLSceneViewer* Viewer() const { return mViewer; }
    const TSceneDocument* Document() const { return mDocument.get(); }

    // Moves the camera closer (factor below 1) or away, about its target.
    void Zoom(float factor);
    // Looks at the file now and reads it again when it changed.
    void CheckFile();
    // The object under the viewer's pixel (x, y), named on standard output and in the window and
    // marked until the next pick; nothing there clears the mark.
    void Pick(std::int32_t x, std::int32_t y);
    // Writes the picture on screen beside the file as <file>-N.png (N the first number free) and
    // says where on standard output.
    void SaveScreenshot();
    // Puts the camera where the file last read has it.
    void RestoreCamera();
    // Moves the camera to show the whole scene (see FrameAll).
    void FrameScene();
    void ToggleStatistics();
    const TViewOverlay& Overlay() const { return mOverlay; }

    // Handlers of the form's description.
    void ViewerMouseDown(TObject* sender, TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y);
    void ViewerMouseMove(TObject* sender, TShiftState shift, std::int32_t x, std::int32_t y);
    void ViewerMouseUp(TObject* sender, TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y);
    void FormKeyPress(TObject* sender, char& key);
    void WatchTimer(TObject* sender);

    void Loaded() override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    // What tells one state of the file from another.
    struct TFileStamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        timespec modified{};
        bool operator==(const TFileStamp& other) const;
    };
    static bool StampOf(const std::string& path, TFileStamp& stamp);

    // A camera's place as stored: position, direction and up.
    struct TCameraPose {
        TVec4f position{}, direction{}, up{};
    };

    TGLCamera* ChooseCamera(const TSceneDocument& document) const;
    void Reload();
    void CloseDocument();
    void ShowError(const std::string& message);
    void ClearError();
    void SetCaptionFor(bool readError);
    void PrintCamera();
    void BeforeRender(TObject* sender);
    void PostRender(TObject* sender);
    void AfterRender(TObject* sender);

    TGLSceneViewer* mViewer = nullptr;
    TTimer* mWatch = nullptr;
    std::unique_ptr<TSceneDocument> mDocument;
    std::string mPath;
    std::optional<std::string> mCameraName;
    TFileStamp mStamp;
    bool mFileMissing = false;
    bool mCameraMoved = false;
    TCameraPose mStoredPose;
    TFramingRule mFraming = ftStored;
    // The focal length of the camera shown, as the file has it; the one drawn follows the size.
    float mStoredFocalLength = 50;
    std::int32_t mLastX = 0;
    std::int32_t mLastY = 0;
    bool mDragged = false;  // the pointer moved while the left button was down
    TViewOverlay mOverlay;
    // Statistics: shown or not, the counting query (0 without one), the last counts.
    bool mStatistics = false;
    std::uint32_t mQuery = 0;
    std::uint64_t mTriangles = 0;
    float mShownFrameRate = 0;
    int mTicksSinceRate = 0;
};

}  // namespace tovaro
