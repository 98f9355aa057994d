#include "view/ViewForm.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>

#include "common/SceneDocument.h"
#include "common/ToolSupport.h"
#include <tovaro/component/Methods.h>
#include <tovaro/core/GLCoordinates.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/gl/GLConstants.h>
#include <tovaro/materials/GLBitmap32.h>
#include <tovaro/platform/GLSceneViewer.h>
#include <tovaro/platform/Timer.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLScene.h>
#include <tovaro/scene/GLSceneBuffer.h>
#include "view/ViewCamera.h"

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
    OnMouseUp = ViewerMouseUp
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

std::string Vec3Text(const TVec4f& v) {
    char text[96];
    std::snprintf(text, sizeof text, "(%.4f, %.4f, %.4f)", v.x, v.y, v.z);
    return text;
}

void Say(const std::string& line) {
    std::printf("%s: %s\n", kTool, line.c_str());
    std::fflush(stdout);
}

// The counting query is OpenGL 3.0's; older contexts show no triangle count.
struct TPrimitiveQueries {
    void (*gen)(GLsizei, GLuint*) = nullptr;
    void (*begin)(GLenum, GLuint) = nullptr;
    void (*end)(GLenum) = nullptr;
    void (*result)(GLuint, GLenum, GLuint*) = nullptr;
    bool Available() const { return gen && begin && end && result; }
};
constexpr GLenum kPrimitivesGenerated = 0x8C87;
constexpr GLenum kQueryResult = 0x8866;

const TPrimitiveQueries& PrimitiveQueries() {
    static const TPrimitiveQueries queries = [] {
        TPrimitiveQueries q;
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        if (!version || std::atoi(version) < 3) return q;
        q.gen = reinterpret_cast<void (*)(GLsizei, GLuint*)>(ResolveWithGetProcAddress("glGenQueries"));
        q.begin = reinterpret_cast<void (*)(GLenum, GLuint)>(ResolveWithGetProcAddress("glBeginQuery"));
        q.end = reinterpret_cast<void (*)(GLenum)>(ResolveWithGetProcAddress("glEndQuery"));
        q.result = reinterpret_cast<void (*)(GLuint, GLenum, GLuint*)>(
            ResolveWithGetProcAddress("glGetQueryObjectuiv"));
        return q;
    }();
    return queries;
}

// Beside the description: its path without the last extension, then -N.png.
std::string ScreenshotPath(const std::string& description) {
    namespace fs = std::filesystem;
    fs::path stem = fs::path(description);
    stem.replace_extension();
    for (int n = 1;; ++n) {
        const std::string candidate = stem.string() + "-" + std::to_string(n) + ".png";
        struct stat st {};
        if (::lstat(candidate.c_str(), &st) != 0) {
            if (errno == ENOENT) return candidate;
            throw EOSError("Cannot write \"" + candidate + "\": " + std::strerror(errno));
        }
        if (n == 100000) throw EOSError("No free screenshot name beside \"" + description + "\"");
    }
}

}  // namespace

TOVARO_REGISTER_COMPONENT(TViewForm, TForm)

TOVARO_PUBLISHED_METHODS(TViewForm) {
    TOVARO_PUBLISH_METHOD(TViewForm, ViewerMouseDown);
    TOVARO_PUBLISH_METHOD(TViewForm, ViewerMouseMove);
    TOVARO_PUBLISH_METHOD(TViewForm, ViewerMouseUp);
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
    // The viewer lets go of the camera, and the overlay of the picked object, before the scene
    // that holds them goes.
    if (mViewer) mViewer->SetCamera(nullptr);
    mOverlay.SetPicked(nullptr, "");
    mDocument.reset();
}

void TViewForm::Loaded() {
    TForm::Loaded();
    mViewer = CheckedCast<TGLSceneViewer>(FindComponent("Viewer"));
    mWatch = CheckedCast<TTimer>(FindComponent("Watch"));
    if (mViewer) {
        TGLSceneBuffer* buffer = mViewer->Buffer();
        buffer->SetBeforeRender(TNotifyEvent::Bind<&TViewForm::BeforeRender>(this));
        buffer->SetPostRender(TNotifyEvent::Bind<&TViewForm::PostRender>(this));
        buffer->SetAfterRender(TNotifyEvent::Bind<&TViewForm::AfterRender>(this));
    }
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
    auto document = OpenSceneDocument(path);
    mPath = path;
    mCameraName = camera;
    mStamp = stamp;
    mFileMissing = !found;
    if (width <= 0 || height <= 0) {
        width = document->ViewWidth() ? document->ViewWidth() : 640;
        height = document->ViewHeight() ? document->ViewHeight() : 480;
    }
    SetCaptionFor(false);
    SetClientWidth(width);
    SetClientHeight(height);
    TGLCamera* chosen = ChooseCamera(*document);
    if (mViewer) {
        document->ApplyViewSettings(*mViewer);
        mViewer->SetCamera(chosen);
        PrintBlankFrameWarnings(kTool, *mViewer->Buffer());
    }
    if (chosen) {
        mStoredPose = {chosen->Position()->AsVec4(), chosen->Direction()->AsVec4(), chosen->Up()->AsVec4()};
        mStoredFocalLength = chosen->FocalLength();
    }
    mDocument = std::move(document);
}

void TViewForm::SetCaptionFor(bool readError) {
    SetCaption(mPath + (readError ? " (does not read)" : "") + " - " + kTool);
}

void TViewForm::ShowError(const std::string& message) {
    PrintError(kTool, message);
    mOverlay.SetError(message);
    SetCaptionFor(true);
    if (mViewer) mViewer->Invalidate();
}

void TViewForm::ClearError() {
    if (mOverlay.Error().empty()) return;
    mOverlay.SetError("");
    SetCaptionFor(false);
    if (mViewer) mViewer->Invalidate();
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
        if (!mFileMissing) ShowError("Cannot open file \"" + mPath + "\": " + std::strerror(errno));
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
        auto document = OpenSceneDocument(mPath);
        TGLCamera* camera = ChooseCamera(*document);
        TGLCamera* old = mViewer ? mViewer->Camera() : nullptr;
        const TCameraPose stored{camera->Position()->AsVec4(), camera->Direction()->AsVec4(), camera->Up()->AsVec4()};
        if (mCameraMoved && old && old->Name() == camera->Name()) CopyPose(*old, *camera);
        // The mark goes with the scene it was in.
        mOverlay.SetPicked(nullptr, "");
        if (mViewer) {
            document->ApplyViewSettings(*mViewer);
            mViewer->SetCamera(camera);
            PrintBlankFrameWarnings(kTool, *mViewer->Buffer());
        }
        mDocument = std::move(document);
        mStoredPose = stored;
        mStoredFocalLength = camera->FocalLength();
        ClearError();
        Say("read " + mPath);
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

void TViewForm::Pick(std::int32_t x, std::int32_t y) {
    TGLCamera* camera = mViewer ? mViewer->Camera() : nullptr;
    if (!camera || !camera->Scene()) return;
    const TPickResult pick = mViewer->Buffer()->PickAt(x, y);
    if (TGLBaseSceneObject* picked = pick.object) {
        const std::string line = picked->Name() + " (" + picked->ClassName() + ") at " + Vec3Text(pick.point);
        mOverlay.SetPicked(picked, line);
        Say("picked " + line);
    } else {
        mOverlay.SetPicked(nullptr, "");
        Say("nothing at pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")");
    }
    mViewer->Invalidate();
}

void TViewForm::SaveScreenshot() {
    if (!mViewer || !mViewer->Buffer()->RenderingContext()) {
        PrintError(kTool, "no picture to save");
        return;
    }
    try {
        const std::string path = ScreenshotPath(mPath);
        TGLSceneBuffer* buffer = mViewer->Buffer();
        // A frame drawn now is both what the file gets and what the screen shows.
        TGLBitmap32 bitmap;
        buffer->RenderFrameTo(bitmap);
        SaveBitmap32AsPng(bitmap, path, buffer->Viewport().width, buffer->Viewport().height);
        Say("saved " + path);
    } catch (const std::exception& e) {
        PrintError(kTool, e.what());
    }
}

void TViewForm::PrintCamera() {
    TGLCamera* camera = mViewer ? mViewer->Camera() : nullptr;
    if (camera) Say("camera at " + Vec3Text(camera->WorldPosition()));
}

void TViewForm::RestoreCamera() {
    TGLCamera* camera = mViewer ? mViewer->Camera() : nullptr;
    if (!camera) return;
    camera->Position()->SetAsVec4(mStoredPose.position);
    camera->Direction()->SetAsVec4(mStoredPose.direction);
    camera->Up()->SetAsVec4(mStoredPose.up);
    mCameraMoved = false;
    PrintCamera();
}

void TViewForm::FrameScene() {
    TGLCamera* camera = mViewer ? mViewer->Camera() : nullptr;
    if (!camera || !camera->Scene()) return;
    const TRectangle& viewport = mViewer->Buffer()->Viewport();
    if (FrameAll(*camera, viewport.width, viewport.height, SceneCorners(*camera->Scene()))) {
        mCameraMoved = true;
        PrintCamera();
    }
}

void TViewForm::ToggleStatistics() {
    mStatistics = !mStatistics;
    mOverlay.SetStatistics({});
    if (mViewer) {
        mViewer->Buffer()->ResetFrameRate();
        mViewer->Invalidate();
    }
    mShownFrameRate = 0;
    mTicksSinceRate = 0;
}

void TViewForm::SetFraming(TFramingRule rule) {
    mFraming = rule;
    if (mViewer) mViewer->Invalidate();
}

void TViewForm::BeforeRender(TObject*) {
    // Before the projection: the window's size may have changed since the last frame.
    TGLCamera* camera = mViewer ? mViewer->Camera() : nullptr;
    if (camera && mDocument) {
        const TRectangle& viewport = mViewer->Buffer()->Viewport();
        if (mFraming == ftStored)
            KeepStoredFraming(*camera, mStoredFocalLength, mDocument->ViewWidth(), mDocument->ViewHeight(),
                              viewport.width, viewport.height);
        else
            camera->SetFocalLength(mStoredFocalLength);
    }
    if (!mStatistics) return;
    const TPrimitiveQueries& queries = PrimitiveQueries();
    if (!queries.Available()) return;
    if (!mQuery) queries.gen(1, &mQuery);
    if (mQuery) queries.begin(kPrimitivesGenerated, mQuery);
}

void TViewForm::PostRender(TObject*) {
    TGLSceneBuffer* buffer = mViewer ? mViewer->Buffer() : nullptr;
    if (!buffer) return;
    if (mStatistics) {
        const TPrimitiveQueries& queries = PrimitiveQueries();
        std::string triangles = "triangles: not counted (OpenGL 3.0 needed)";
        if (queries.Available() && mQuery) {
            queries.end(kPrimitivesGenerated);
            GLuint count = 0;
            queries.result(mQuery, kQueryResult, &count);
            triangles = "triangles: " + std::to_string(count);
        }
        char rate[64];
        std::snprintf(rate, sizeof rate, "frames per second: %.1f", mShownFrameRate);
        mOverlay.SetStatistics({rate, "objects drawn: " + std::to_string(buffer->ObjectsDrawn()), triangles});
    }
    mOverlay.Draw(*buffer);
}

void TViewForm::AfterRender(TObject*) {
    // Counting frames needs frames: while the numbers show, the viewer draws without pause.
    if (mStatistics && mViewer) mViewer->Invalidate();
}

void TViewForm::Zoom(float factor) {
    TGLCamera* camera = mViewer ? mViewer->Camera() : nullptr;
    if (!camera || !camera->TargetObject()) return;
    camera->ScaleDistanceToTarget(factor);
    mCameraMoved = true;
}

void TViewForm::ViewerMouseDown(TObject*, TMouseButton button, TShiftState, std::int32_t x, std::int32_t y) {
    mLastX = x;
    mLastY = y;
    if (button == mbLeft) mDragged = false;
}

void TViewForm::ViewerMouseUp(TObject*, TMouseButton button, TShiftState, std::int32_t x, std::int32_t y) {
    if (button == mbLeft && !mDragged) Pick(x, y);
}

void TViewForm::ViewerMouseMove(TObject*, TShiftState shift, std::int32_t x, std::int32_t y) {
    TGLCamera* camera = mViewer ? mViewer->Camera() : nullptr;
    if (shift == TShiftState{ssLeft} && camera && camera->TargetObject()) {
        // One degree per pixel, as in Tovaro; differences of two 32-bit coordinates need 33 bits.
        camera->OrbitAroundTarget(static_cast<float>(std::int64_t{mLastY} - y),
                                  static_cast<float>(std::int64_t{mLastX} - x));
        mCameraMoved = true;
    }
    if (shift.Contains(ssLeft) && (x != mLastX || y != mLastY)) mDragged = true;
    mLastX = x;
    mLastY = y;
}

void TViewForm::FormKeyPress(TObject*, char& key) {
    switch (key) {
        case '+': Zoom(kZoomInFactor); break;
        case '-': Zoom(kZoomOutFactor); break;
        case 'f':
        case 'F': ToggleStatistics(); break;
        case 's':
        case 'S': SaveScreenshot(); break;
        case 'r':
        case 'R': RestoreCamera(); break;
        case 'a':
        case 'A': FrameScene(); break;
        case 'q':
        case 'Q':
        case 27: Close(); break;
        default: return;
    }
    key = 0;
}

void TViewForm::WatchTimer(TObject*) {
    if (mStatistics && mViewer && ++mTicksSinceRate * static_cast<int>(mWatch ? mWatch->Interval() : 200) >= 1000) {
        // The rate shown is that of the last second, not an average since the start.
        mShownFrameRate = mViewer->Buffer()->FrameRate();
        mViewer->Buffer()->ResetFrameRate();
        mTicksSinceRate = 0;
    }
    CheckFile();
}

}  // namespace tovaro
