#include "view/ViewForm.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "common/SceneDocument.h"
#include "common/ToolSupport.h"
#include "component/Methods.h"
#include "platform/GLSceneViewer.h"
#include "platform/Timer.h"
#include "scene/GLCamera.h"

namespace tovaro {

namespace {

constexpr const char* kTool = "tovaro-view";

constexpr std::string_view kDescription = R"(object ViewForm: TViewForm
  Width = 648
  Height = 507
  KeyPreview = True
  OnKeyPress = FormKeyPress
  object Viewer: TGLSceneViewer
    Align = alClient
    OnMouseDown = ViewerMouseDown
    OnMouseMove = ViewerMouseMove
  end
  object Watch: TTimer
    Interval = 200
    OnTimer = WatchTimer
  end
end
)";

void CopyPose(const TGLCamera& from, TGLCamera& to) {
    to.Position()->SetAsVec4(from.Position()->AsVec4());
    to.Direction()->SetAsVec4(from.Direction()->AsVec4());
    to.Up()->SetAsVec4(from.Up()->AsVec4());
}

}  // namespace

TOVARO_REGISTER_COMPONENT(TViewForm, TForm)

TOVARO_PUBLISHED_METHODS(TViewForm) {
    TOVARO_PUBLISH_METHOD(TViewForm, ViewerMouseDown);
    TOVARO_PUBLISH_METHOD(TViewForm, ViewerMouseMove);
    TOVARO_PUBLISH_METHOD(TViewForm, FormKeyPress);
    TOVARO_PUBLISH_METHOD(TViewForm, WatchTimer);
}

std::string_view TViewForm::Description() { return kDescription; }

TViewForm::TViewForm(TComponent* owner) : TForm(owner) {}

TViewForm::~TViewForm() { CloseDocument(); }

void TViewForm::BeforeDestruction() {
    TForm::BeforeDestruction();
    CloseDocument();
}

void TViewForm::CloseDocument() {
    // The viewer lets go of the camera before the scene that holds it goes.
    if (mViewer) mViewer->SetCamera(nullptr);
    mDocument.reset();
}

void TViewForm::Loaded() {
    TForm::Loaded();
    mViewer = CheckedCast<TGLSceneViewer>(FindComponent("Viewer"));
    mWatch = CheckedCast<TTimer>(FindComponent("Watch"));
}

void TViewForm::Notification(TComponent* component, TOperation operation) {
    TForm::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == mViewer) mViewer = nullptr;
    if (component == mWatch) mWatch = nullptr;
}

void TViewForm::Open(const std::string& path, const std::optional<std::string>& camera, std::int32_t width,
                     std::int32_t height) {
    // The stamp comes first: a change made while the file is read is read again.
    TFileStamp stamp;
    const bool found = StampOf(path, stamp);
    auto document = TSceneDocument::FromFile(path);
    mPath = path;
    mCameraName = camera;
    mStamp = stamp;
    mFileMissing = !found;
    if (width <= 0 || height <= 0) {
        width = document->ViewWidth() ? document->ViewWidth() : 640;
        height = document->ViewHeight() ? document->ViewHeight() : 480;
    }
    SetCaption(path + " - " + kTool);
    SetClientWidth(width);
    SetClientHeight(height);
    TGLCamera* chosen = ChooseCamera(*document);
    if (mViewer) {
        document->ApplyViewSettings(*mViewer);
        mViewer->SetCamera(chosen);
    }
    mDocument = std::move(document);
}

TGLCamera* TViewForm::ChooseCamera(const TSceneDocument& document) const {
    if (mCameraName) return document.FindCamera(*mCameraName);
    return document.ViewCamera() ? document.ViewCamera() : document.FirstCamera();
}

bool TViewForm::TFileStamp::operator==(const TFileStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

bool TViewForm::StampOf(const std::string& path, TFileStamp& stamp) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    stamp = {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    return true;
}

void TViewForm::CheckFile() {
    if (mPath.empty()) return;
    TFileStamp now;
    if (!StampOf(mPath, now)) {
        // Editors that save by deleting and writing anew leave a moment without the file; it is
        // reported once, and read again when it is back.
        if (!mFileMissing) PrintError(kTool, "Cannot open file \"" + mPath + "\": " + std::strerror(errno));
        mFileMissing = true;
        return;
    }
    if (!mFileMissing && now == mStamp) return;
    mFileMissing = false;
    mStamp = now;
    Reload();
}

void TViewForm::Reload() {
    try {
        auto document = TSceneDocument::FromFile(mPath);
        TGLCamera* camera = ChooseCamera(*document);
        TGLCamera* old = mViewer ? mViewer->Camera() : nullptr;
        if (mCameraMoved && old && old->Name() == camera->Name()) CopyPose(*old, *camera);
        if (mViewer) {
            document->ApplyViewSettings(*mViewer);
            mViewer->SetCamera(camera);
        }
        mDocument = std::move(document);
        std::printf("%s: read %s\n", kTool, mPath.c_str());
        std::fflush(stdout);
    } catch (const std::exception& e) {
        PrintError(kTool, e.what());
    }
}

void TViewForm::Zoom(float factor) {
    TGLCamera* camera = mViewer ? mViewer->Camera() : nullptr;
    if (!camera || !camera->TargetObject()) return;
    camera->ScaleDistanceToTarget(factor);
    mCameraMoved = true;
}

void TViewForm::ViewerMouseDown(TObject*, TMouseButton, TShiftState, std::int32_t x, std::int32_t y) {
    mLastX = x;
    mLastY = y;
}

void TViewForm::ViewerMouseMove(TObject*, TShiftState shift, std::int32_t x, std::int32_t y) {
    TGLCamera* camera = mViewer ? mViewer->Camera() : nullptr;
    if (shift == TShiftState{ssLeft} && camera && camera->TargetObject()) {
        // One degree per pixel, as in Tovaro; differences of two 32-bit coordinates need 33 bits.
        camera->OrbitAroundTarget(static_cast<float>(std::int64_t{mLastY} - y),
                                  static_cast<float>(std::int64_t{mLastX} - x));
        mCameraMoved = true;
    }
    mLastX = x;
    mLastY = y;
}

void TViewForm::FormKeyPress(TObject*, char& key) {
    switch (key) {
        case '+': Zoom(kZoomInFactor); break;
        case '-': Zoom(kZoomOutFactor); break;
        case 'q':
        case 'Q':
        case 27: Close(); break;
        default: return;
    }
    key = 0;
}

void TViewForm::WatchTimer(TObject*) { CheckFile(); }

}  // namespace tovaro
