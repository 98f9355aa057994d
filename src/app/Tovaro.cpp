// Tovaro: shows the rotorcraft of the main window's description, turning its rotors on every
// timer tick; a left-drag orbits the camera, '+' and '-' zoom. It takes no arguments.
//
// Start-up: the engine's modules have initialised from their static initialisers by the time main
// runs (floating-point exceptions masked, the context manager made and the GLX context class
// registered with it, the primitive and viewer classes registered for descriptions). main opens
// the display, enumerates the display modes, creates the main form from its embedded description
// (the viewer loads the OpenGL libraries, the scene is built, references bound, then the viewer
// makes its window and rendering context) and runs the message loop until the window closes.
// Shut-down: the application frees the form (the viewer's context goes before its window, then the
// scene), and the modules finalise in reverse order at exit (the context manager, then the GL
// libraries).
//
// Exit status 0 when the window was closed; 1 when the program could not start or lost its
// display, with the reason on standard error and, while the display is there, in a message
// window.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include <tovaro/app/Utovaro.h>
#include <tovaro/base/Exceptions.h>
#include <tovaro/platform/Application.h>
#include <tovaro/platform/GLScreen.h>
#include <tovaro/platform/X11Display.h>

namespace {

using namespace tovaro;

// The message of the error that started it all: the description reader reports a failure of a
// component's Loaded (the viewer's context creation) as a read error of its own, with the
// original nested inside, and the program shows the original's words.
std::string InnermostMessage(const std::exception& error) {
    try {
        std::rethrow_if_nested(error);
    } catch (const std::exception& nested) {
        return InnermostMessage(nested);
    } catch (...) {
    }
    return error.what();
}

void Report(TApplication& application, const std::exception& error) {
    const std::string message = InnermostMessage(error);
    if (!X11DisplayIsOpen()) {
        // No display at all: one line, and no window to show it in.
        const char* name = std::getenv("DISPLAY");
        std::fprintf(stderr, "Tovaro: %s%s\n", message.c_str(),
                     !name || !*name ? " (DISPLAY is not set)" : "");
        return;
    }
    // Standard error, and a message window while the connection holds.
    application.ShowException(Exception(message));
}

}  // namespace

int main() {
    TApplication application;
    application.SetTitle("Tovaro");
    try {
        application.Initialize();
        // The display modes are known before any viewer could ask to go full screen.
        EnumerateVideoModes();
        application.CreateForm<TForm1>();
        application.Run();
    } catch (const std::exception& error) {
        Report(application, error);
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
