// TViewForm: tovaro-view's window. A scene viewer fills it and shows the scene of one stored
// description file (see TSceneDocument), which the form follows: a timer looks at the file's
// size, time and identity five times a second and reads it again when they change.
//
// A read that fails prints its message and changes nothing on screen: the last good scene stays.
// A read that succeeds replaces the scene whole; once the user has moved the camera (left-drag
// orbits it about its target, '+', '-' and the wheel move it closer or farther), the new scene's
// camera of the same name is put where the user left the old one, else the file's own camera
// position shows.
//
// The application owns the form; the form owns its viewer, its timer and the document (the scene
// and its cameras), which it frees after the viewer has let go of the camera.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Forms.h"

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

    TGLSceneViewer* Viewer() const { return mViewer; }
    const TSceneDocument* Document() const { return mDocument.get(); }

    // Moves the camera closer (factor below 1) or away, about its target.
    void Zoom(float factor);
    // Looks at the file now and reads it again when it changed.
    void CheckFile();

    // Handlers of the form's description.
    void ViewerMouseDown(TObject* sender, TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y);
    void ViewerMouseMove(TObject* sender, TShiftState shift, std::int32_t x, std::int32_t y);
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

    TGLCamera* ChooseCamera(const TSceneDocument& document) const;
    void Reload();
    void CloseDocument();

    TGLSceneViewer* mViewer = nullptr;
    TTimer* mWatch = nullptr;
    std::unique_ptr<TSceneDocument> mDocument;
    std::string mPath;
    std::optional<std::string> mCameraName;
    TFileStamp mStamp;
    bool mFileMissing = false;
    bool mCameraMoved = false;
    std::int32_t mLastX = 0;
    std::int32_t mLastY = 0;
};

}  // namespace tovaro
