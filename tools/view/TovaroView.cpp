// tovaro-view: a window on the scene of a stored description that follows the file as it is
// edited. See kUsage and TViewForm.
//
// The loop is the application's, one message at a time, with one addition: the application makes
// no mouse event of the wheel and no key event of keys without a character, so wheel presses and
// the Print key are taken out of the X queue before each round and handled here.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tovaro/base/Exceptions.h>
#include <tovaro/base/Version.h>
#include "common/ToolSupport.h"
#include <tovaro/meshes/MeshObject.h>
#include <tovaro/platform/Application.h>
#include <tovaro/platform/X11Display.h>
#include "view/ViewForm.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

using namespace tovaro;

constexpr const char* kTool = "tovaro-view";

constexpr const char* kUsage =
    "Usage: tovaro-view FILE [--size WxH] [--camera NAME]\n"
    "Shows the scene of FILE, a stored description (a scene alone, or a whole form with a scene\n"
    "on it), in a window, and reads the file again whenever it changes on disk. A file that no\n"
    "longer reads keeps the last good scene on screen; the reason is printed.\n"
    "\n"
    "  --size WxH     the window's client size (default: the size of the form's scene viewer,\n"
    "                 else 640x480)\n"
    "  --camera NAME  the camera to look through (default: the camera the form's scene viewer\n"
    "                 shows, else the first camera in the scene)\n"
    "  --allow-folder DIR\n"
    "                 a mesh may read the files its model names (buffers, pictures, material\n"
    "                 libraries) from DIR and below, besides its own folder (and its\n"
    "                 AllowedFolders); may be given more than once\n"
    "  --framing stored|pixels\n"
    "                 at a size other than the form's scene viewer's (the window's too),\n"
    "                 'stored' (the default) shows what the viewer showed: the camera's focal\n"
    "                 length follows the size, so the scene is framed alike at every size (a\n"
    "                 mesh file is framed for 640x480 this way); 'pixels' keeps the camera as\n"
    "                 stored, whose angle of view grows with the size in pixels\n"
    "  -h, --help     show this text\n"
    "  --version      show the version\n"
    "\n"
    "In the window:\n"
    "  left drag      orbit the camera about its target\n"
    "  left click     name the object under the pointer (name, class, point hit; also printed)\n"
    "                 and mark it with its bounding box until the next click\n"
    "  + and -        move the camera closer and farther (main keyboard or keypad)\n"
    "  mouse wheel    the same as + (up) and - (down)\n"
    "  r              put the camera back where the file has it\n"
    "  a              move the camera to show the whole scene\n"
    "  f              show or hide frames per second, objects drawn and triangles\n"
    "  s or Print     save the picture as FILE-N.png beside FILE (FILE without its extension,\n"
    "                 N the first free number) and print where\n"
    "  q or Escape    close\n"
    "The camera stays where you left it when the file is read again. While the file does not\n"
    "read, the window says so (title and a line over the last good picture).\n"
    "\n"
    "Exit status: 0 when the window was closed; 1 when the file could not be shown at first or\n"
    "the display was lost (one line on standard error says why); 2 for a wrong command line.\n";

int UsageError(const std::string& message) {
    PrintError(kTool, message + " (see " + kTool + " --help)");
    return 2;
}

bool IsPrintKey(XEvent* event) {
    if (event->type != KeyPress) return false;
    return XLookupKeysym(&event->xkey, 0) == XK_Print;
}

Bool IsToolEvent(Display*, XEvent* event, XPointer) {
    if (event->type == ButtonPress) return event->xbutton.button == Button4 || event->xbutton.button == Button5;
    return IsPrintKey(event);
}

// Runs the application's loop until the window closes, turning wheel presses into zoom steps.
void Run(TApplication& application, TViewForm& form) {
    form.Show();
    Display* display = X11Display();
    while (!application.Terminated()) {
        XEvent event;
        while (!X11ConnectionLost() && XCheckIfEvent(display, &event, IsToolEvent, nullptr)) {
            if (event.type == KeyPress)
                form.SaveScreenshot();
            else
                form.Zoom(event.xbutton.button == Button4 ? TViewForm::kZoomInFactor : TViewForm::kZoomOutFactor);
        }
        application.HandleMessage();
    }
    if (application.ConnectionLost()) throw EOSError(X11ConnectionLostMessage());
}

}  // namespace

int main(int argc, char** argv) {
    std::string input;
    std::optional<std::string> camera;
    std::int32_t width = 0, height = 0;
    TFramingRule framing = ftStored;
    std::vector<std::string> allowedFolders;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("%s (Tovaro) %s\n", kTool, kTovaroVersion);
            return 0;
        }
        std::optional<std::string> value;
        std::string_view name;
        for (std::string_view option : {"--size", "--camera", "--framing", "--allow-folder"}) {
            if (arg == option) {
                if (i + 1 >= argc) return UsageError("option " + std::string(option) + " needs a value");
                value = argv[++i];
            } else if (arg.starts_with(option) && arg.size() > option.size() && arg[option.size()] == '=') {
                value = std::string(arg.substr(option.size() + 1));
            }
            if (value) {
                name = option;
                break;
            }
        }
        if (name == "--size") {
            if (!ParseSize(*value, width, height))
                return UsageError("bad size '" + *value + "': WIDTHxHEIGHT expected, each side 1 to 16384");
        } else if (name == "--allow-folder") {
            if (value->empty()) return UsageError("--allow-folder needs a folder");
            allowedFolders.push_back(*value);
        } else if (name == "--framing") {
            if (!ParseFramingRule(*value, framing))
                return UsageError("bad framing '" + *value + "': stored or pixels expected");
        } else if (name == "--camera") {
            if (value->empty()) return UsageError("--camera needs a name");
            camera = value;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option " + std::string(arg));
        } else if (input.empty()) {
            input = arg;
        } else {
            return UsageError("one description at a time (" + input + ", then " + std::string(arg) + ")");
        }
    }
    if (input.empty()) return UsageError("no description given");
    TMeshObject::SetProgramAllowedFolders(allowedFolders);

    TApplication application;
    application.SetTitle(kTool);
    try {
        application.Initialize();
        auto* form = static_cast<TViewForm*>(
            application.CreateForm(TViewForm::StaticClass(), TViewForm::Description(), "ViewForm"));
        form->SetFraming(framing);
        form->Open(input, camera, width, height);
        Run(application, *form);
    } catch (const std::exception& e) {
        PrintError(kTool, e.what());
        return 1;
    }
    return 0;
}
