// tovaro-render: one frame of a stored description's scene, or an animation's frames at fixed
// steps of time, rendered off-screen through the memory viewer (a GLX or EGL pbuffer; no window
// is opened) and written as PNGs. See kUsage.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tovaro/base/Exceptions.h>
#include <tovaro/base/Version.h>
#include "common/FramePattern.h"
#include "common/SceneDocument.h"
#include "common/ToolSupport.h"
#include <tovaro/materials/GLBitmap32.h>
#include <tovaro/meshes/MeshObject.h>
#include <tovaro/platform/GLPlatform.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLNonVisualViewer.h>
#include <tovaro/scene/GLScene.h>
#include <tovaro/scene/GLTimeDriver.h>

namespace {

using namespace tovaro;

constexpr const char* kTool = "tovaro-render";

constexpr const char* kUsage =
    "Usage: tovaro-render FILE -o OUT.png [--size WxH] [--camera NAME] [--platform egl|glx]\n"
    "       tovaro-render FILE --frames N [--fps F] -o OUT-%04d.png [options as above]\n"
    "Renders one frame of the scene in FILE, a stored description (a scene alone, or a whole\n"
    "form with a scene on it), off-screen, and writes it to OUT.png.\n"
    "\n"
    "  -o, --output OUT.png  the picture to write; it appears whole or not at all\n"
    "  --size WxH            its size in pixels (default: the size of the form's scene viewer,\n"
    "                        else 640x480)\n"
    "  --camera NAME         the camera to look through (default: the camera the form's scene\n"
    "                        viewer shows, else the first camera in the scene)\n"
    "  --frames N            an animation of N frames (1 to 100000): frame k shows the scene at\n"
    "                        time k/F, stepped at fixed steps, so it is the same on every\n"
    "                        machine; OUT then holds the frame number as %d, %Nd or %0Nd\n"
    "                        (%% for a percent sign)\n"
    "  --fps F               frames per second of the animation (default 30)\n"
    "  --framing stored|pixels\n"
    "                        at a size other than the form's scene viewer's, 'stored' (the\n"
    "                        default) shows what the viewer showed: the camera's focal length\n"
    "                        follows the size, so the scene is framed alike at every size (a\n"
    "                        mesh file is framed for 640x480 this way); 'pixels' keeps the\n"
    "                        camera as stored, whose angle of view grows with the size in pixels\n"
    "  --allow-folder DIR    a mesh may read the files its model names (buffers, pictures,\n"
    "                        material libraries) from DIR and below, besides its own folder\n"
    "                        (and its AllowedFolders); may be given more than once\n"
    "  --platform egl|glx    render through EGL (no X server needed) or GLX on the X display\n"
    "                        (default: TOVARO_GL_PLATFORM, else GLX when an X display opens\n"
    "                        and EGL otherwise)\n"
    "  -h, --help            show this text\n"
    "  --version             show the version\n"
    "\n"
    "A form is read without its windows: controls and classes this program does not know are\n"
    "left out, and handlers stay unbound. Rendering needs either an X display (DISPLAY) with GLX\n"
    "pbuffers or libEGL with Mesa's surfaceless platform or an EGL device. Exit status: 0 when the picture was written; 1 when the description could not be\n"
    "read or rendered or the picture not written (one line on standard error says why, and\n"
    "nothing is written); 2 for a wrong command line.\n";

struct TOptions {
    std::string input;
    std::string output;
    std::int64_t frames = 0;  // 0: one picture, OUT taken as it stands
    double fps = 30;
    std::optional<std::string> camera;
    std::int32_t width = 0;
    std::int32_t height = 0;
    TFramingRule framing = ftStored;
};

int UsageError(const std::string& message) {
    PrintError(kTool, message + " (see " + kTool + " --help)");
    return 2;
}

// The value of an option given as "--name value" or "--name=value"; false when arg is not it.
bool OptionValue(int argc, char** argv, int& i, std::string_view arg, std::initializer_list<std::string_view> names,
                 std::optional<std::string>& value, std::string& error) {
    for (std::string_view name : names) {
        if (arg == name) {
            if (i + 1 >= argc) {
                error = "option " + std::string(name) + " needs a value";
                return true;
            }
            value = argv[++i];
            return true;
        }
        if (name.starts_with("--") && arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=') {
            value = std::string(arg.substr(name.size() + 1));
            return true;
        }
    }
    return false;
}

int Render(const TOptions& options) {
    // The output first: an unwritable place is reported before any reading or rendering.
    TFramePattern pattern;
    std::optional<TAtomicOutput> single;
    if (options.frames == 0) {
        single.emplace(options.output);
    } else {
        std::string error;
        TFramePattern::Parse(options.output, pattern, error);  // checked with the command line
        TAtomicOutput probe(pattern.Name(0));
    }
    auto document = OpenSceneDocument(options.input);

    TGLMemoryViewer viewer(nullptr);
    // One frame: checking for OpenGL errors after every object costs nothing worth saving, and an
    // error then names the object that caused it instead of only OpenGL's word for it.
    viewer.Buffer()->SetGLErrorCheck(true);
    document->ApplyViewSettings(viewer);
    TGLCamera* camera = options.camera ? document->FindCamera(*options.camera)
                        : document->ViewCamera() ? document->ViewCamera()
                                                 : document->FirstCamera();
    std::int32_t width = options.width, height = options.height;
    if (width == 0) {
        width = document->ViewWidth() ? document->ViewWidth() : 640;
        height = document->ViewHeight() ? document->ViewHeight() : 480;
    }
    if (options.framing == ftStored)
        KeepStoredFraming(*camera, camera->FocalLength(), document->ViewWidth(), document->ViewHeight(), width, height);
    viewer.SetWidth(width);
    viewer.SetHeight(height);
    viewer.SetCamera(camera);

    TGLBitmap32 frame;
    if (options.frames == 0) {
        viewer.RenderToBitmap(frame);
        SaveBitmap32AsPng(frame, single->TemporaryPath(), width, height);
        single->Commit();
        // Said once the picture is there, so a failure before it is the only line.
        PrintBlankFrameWarnings(kTool, *viewer.Buffer());
        return 0;
    }
    // Frame 0 shows time 0; every later frame is one fixed step further.
    TGLTimeDriver driver(nullptr);
    driver.SetMode(tdmFixedStep);
    driver.SetFixedStepsPerSecond(options.fps);
    if (camera && camera->Scene()) driver.AddScene(camera->Scene());
    for (std::int64_t k = 0; k < options.frames; ++k) {
        if (k > 0) driver.Progress();
        TAtomicOutput output(pattern.Name(k));
        viewer.RenderToBitmap(frame);
        SaveBitmap32AsPng(frame, output.TemporaryPath(), width, height);
        output.Commit();
    }
    PrintBlankFrameWarnings(kTool, *viewer.Buffer());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    TOptions options;
    bool fpsGiven = false;
    std::vector<std::string> allowedFolders;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::optional<std::string> value;
        std::string error;
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("%s (Tovaro) %s\n", kTool, kTovaroVersion);
            return 0;
        }
        if (OptionValue(argc, argv, i, arg, {"-o", "--output"}, value, error)) {
            if (!error.empty()) return UsageError(error);
            options.output = *value;
        } else if (OptionValue(argc, argv, i, arg, {"--size"}, value, error)) {
            if (!error.empty()) return UsageError(error);
            if (!ParseSize(*value, options.width, options.height))
                return UsageError("bad size '" + *value + "': WIDTHxHEIGHT expected, each side 1 to 16384");
        } else if (OptionValue(argc, argv, i, arg, {"--frames"}, value, error)) {
            if (!error.empty()) return UsageError(error);
            char* end = nullptr;
            errno = 0;
            const long long n = std::strtoll(value->c_str(), &end, 10);
            if (value->empty() || *end != '\0' || errno != 0 || n < 1 || n > 100000)
                return UsageError("bad frame count '" + *value + "': 1 to 100000 expected");
            options.frames = n;
        } else if (OptionValue(argc, argv, i, arg, {"--fps"}, value, error)) {
            if (!error.empty()) return UsageError(error);
            char* end = nullptr;
            const double fps = std::strtod(value->c_str(), &end);
            if (value->empty() || *end != '\0' || !std::isfinite(fps) || fps <= 0 || fps > 10000)
                return UsageError("bad frame rate '" + *value + "': a number above 0 and up to 10000 expected");
            options.fps = fps;
            fpsGiven = true;
        } else if (OptionValue(argc, argv, i, arg, {"--camera"}, value, error)) {
            if (!error.empty()) return UsageError(error);
            options.camera = value;
        } else if (OptionValue(argc, argv, i, arg, {"--allow-folder"}, value, error)) {
            if (!error.empty()) return UsageError(error);
            if (value->empty()) return UsageError("--allow-folder needs a folder");
            allowedFolders.push_back(*value);
        } else if (OptionValue(argc, argv, i, arg, {"--framing"}, value, error)) {
            if (!error.empty()) return UsageError(error);
            if (!ParseFramingRule(*value, options.framing))
                return UsageError("bad framing '" + *value + "': stored or pixels expected");
        } else if (OptionValue(argc, argv, i, arg, {"--platform"}, value, error)) {
            if (!error.empty()) return UsageError(error);
            TGLPlatform platform = glpAuto;
            if (!ParseGLPlatform(*value, platform) || platform == glpAuto)
                return UsageError("bad platform '" + *value + "': egl or glx expected");
            SetOffscreenGLPlatform(platform);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option " + std::string(arg));
        } else if (options.input.empty()) {
            options.input = arg;
        } else {
            return UsageError("one description at a time (" + options.input + ", then " + std::string(arg) + ")");
        }
    }
    if (options.input.empty()) return UsageError("no description given");
    TMeshObject::SetProgramAllowedFolders(allowedFolders);
    if (options.output.empty()) return UsageError("no output given: -o OUT.png");
    if (options.camera && options.camera->empty()) return UsageError("--camera needs a name");
    if (fpsGiven && options.frames == 0) return UsageError("--fps goes with --frames");
    if (options.frames > 0) {
        TFramePattern pattern;
        std::string error;
        if (!TFramePattern::Parse(options.output, pattern, error))
            return UsageError("bad output pattern '" + options.output + "': " + error);
    }

    try {
        return Render(options);
    } catch (const std::exception& e) {
        PrintError(kTool, e.what());
        return 1;
    }
}
