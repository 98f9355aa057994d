// tovaro-render: one frame of a stored description's scene, rendered off-screen through the
// memory viewer (a GLX or EGL pbuffer; no window is opened) and written as a PNG. See kUsage.
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include <tovaro/base/Exceptions.h>
#include <tovaro/base/Version.h>
#include "common/SceneDocument.h"
#include "common/ToolSupport.h"
#include <tovaro/materials/GLBitmap32.h>
#include <tovaro/platform/GLPlatform.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLNonVisualViewer.h>

namespace {

using namespace tovaro;

constexpr const char* kTool = "tovaro-render";

constexpr const char* kUsage =
    "Usage: tovaro-render FILE -o OUT.png [--size WxH] [--camera NAME] [--platform egl|glx]\n"
    "Renders one frame of the scene in FILE, a stored description (a scene alone, or a whole\n"
    "form with a scene on it), off-screen, and writes it to OUT.png.\n"
    "\n"
    "  -o, --output OUT.png  the picture to write; it appears whole or not at all\n"
    "  --size WxH            its size in pixels (default: the size of the form's scene viewer,\n"
    "                        else 640x480)\n"
    "  --camera NAME         the camera to look through (default: the camera the form's scene\n"
    "                        viewer shows, else the first camera in the scene)\n"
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
    std::optional<std::string> camera;
    std::int32_t width = 0;
    std::int32_t height = 0;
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
    TAtomicOutput output(options.output);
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
    viewer.SetWidth(width);
    viewer.SetHeight(height);
    viewer.SetCamera(camera);

    TGLBitmap32 frame;
    viewer.RenderToBitmap(frame);
    SaveBitmap32AsPng(frame, output.TemporaryPath(), width, height);
    output.Commit();
    // Said once the picture is there, so a failure before it is the only line.
    PrintBlankFrameWarnings(kTool, *viewer.Buffer());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    TOptions options;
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
        } else if (OptionValue(argc, argv, i, arg, {"--camera"}, value, error)) {
            if (!error.empty()) return UsageError(error);
            options.camera = value;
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
    if (options.output.empty()) return UsageError("no output given: -o OUT.png");
    if (options.camera && options.camera->empty()) return UsageError("--camera needs a name");

    try {
        return Render(options);
    } catch (const std::exception& e) {
        PrintError(kTool, e.what());
        return 1;
    }
}
