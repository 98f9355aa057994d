/*
 * Fills the process-wide version and extension flags from what the current GL, GLU and GLX report.
 * ReadGLPropertiesOnActivation compares configuration and vendor with the caller's mark and then
 * runs the full read, the GLX part alone, or nothing. Entry points are resolved before a read,
 * because the readers call through them and treat a null one as a missing feature. The flags have
 * no lock of their own, so reads must not overlap.
 */
#include <tovaro/gl/GLExtensions.h>

#include <charconv>
#include <iterator>
#include <string>

#include <tovaro/gl/GLBinding.h>

namespace tovaro {

bool GL_VERSION_1_0 = false;
bool GL_VERSION_1_1 = false;
bool GL_VERSION_1_2 = false;
bool GLU_VERSION_1_1 = false;
bool GLU_VERSION_1_2 = false;
bool GLU_VERSION_1_3 = false;

// The flag list is included several times under different macro definitions: here it defines the
// variables, in kAllFlags it makes the table rows, and in ReadGLProperties the assignments. One
// new entry in the list therefore reaches all three.
#define TOVARO_GL_EXTENSION_FLAG(flag, text) bool flag = false;
#define TOVARO_GLU_EXTENSION_FLAG(flag, text) bool flag = false;
#include <tovaro/gl/GLExtensionFlags.inc>
#undef TOVARO_GL_EXTENSION_FLAG
#undef TOVARO_GLU_EXTENSION_FLAG

bool GLX_VERSION_1_3 = false;
bool GLX_VERSION_1_4 = false;
bool GLX_ARB_multisample = false;
bool GLX_EXT_swap_control = false;
bool GLX_MESA_swap_control = false;
bool GLX_SGI_swap_control = false;
bool GLX_ARB_create_context = false;

namespace {

const TGLFlag kAllFlags[] = {
    {"GL_VERSION_1_0", &GL_VERSION_1_0},
    {"GL_VERSION_1_1", &GL_VERSION_1_1},
    {"GL_VERSION_1_2", &GL_VERSION_1_2},
    {"GLU_VERSION_1_1", &GLU_VERSION_1_1},
    {"GLU_VERSION_1_2", &GLU_VERSION_1_2},
    {"GLU_VERSION_1_3", &GLU_VERSION_1_3},
#define TOVARO_GL_EXTENSION_FLAG(flag, text) {#flag, &flag},
#define TOVARO_GLU_EXTENSION_FLAG(flag, text) {#flag, &flag},
#include <tovaro/gl/GLExtensionFlags.inc>
#undef TOVARO_GL_EXTENSION_FLAG
#undef TOVARO_GLU_EXTENSION_FLAG
    {"GLX_VERSION_1_3", &GLX_VERSION_1_3},
    {"GLX_VERSION_1_4", &GLX_VERSION_1_4},
    {"GLX_ARB_multisample", &GLX_ARB_multisample},
    {"GLX_EXT_swap_control", &GLX_EXT_swap_control},
    {"GLX_MESA_swap_control", &GLX_MESA_swap_control},
    {"GLX_SGI_swap_control", &GLX_SGI_swap_control},
    {"GLX_ARB_create_context", &GLX_ARB_create_context},
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Turns a null string into an empty view, which parses as version (0, 0) and contains no
// extension. The view borrows the library's memory and copies nothing.
std::string_view AsText(const GLubyte* text) {
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

}  // namespace

TVersionNumbers ParseVersionNumbers(std::string_view version) {
    const std::size_t dot = version.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 >= version.size()) return {};
    if (!IsDigit(version[dot - 1]) || !IsDigit(version[dot + 1])) return {};
    // Widens from the dot to the whole digit runs. In "OpenGL ES 3.2" the dot is at 11, first
    // stops at 10 and last at 13, giving (3, 2).
    std::size_t first = dot;
    while (first > 0 && IsDigit(version[first - 1])) --first;
    std::size_t last = dot + 1;
    while (last < version.size() && IsDigit(version[last])) ++last;
    TVersionNumbers result;
    const char* begin = version.data();
    auto major = std::from_chars(begin + first, begin + dot, result.major);
    auto minor = std::from_chars(begin + dot + 1, begin + last, result.minor);
    // A number too large for int discards both parts, so a caller never gets one valid half:
    // "99999999999.1" gives (0, 0).
    if (major.ec != std::errc() || minor.ec != std::errc()) return {};
    return result;
}

bool HasExtensionToken(std::string_view name, std::string_view extensions) {
    const std::size_t at = extensions.find(name);
    if (at == std::string_view::npos) return false;
    const std::size_t end = at + name.size();
    // Looking for "GL_EXT_texture" in "GL_EXT_texture3D" finds it at 0 with end 14, where the '3'
    // makes the answer false. The size test comes first, so the index stays inside the view.
    return end == extensions.size() || extensions[end] == ' ';
}

void ReadGLProperties() {
    const TVersionNumbers gl = ParseVersionNumbers(AsText(glGetString ? glGetString(GL_VERSION) : nullptr));
    // Set even when the version string is missing; the parsed (0, 0) then leaves the two later
    // versions false.
    GL_VERSION_1_0 = true;
    GL_VERSION_1_1 = gl.major > 1 || (gl.major == 1 && gl.minor >= 1);
    // Every later major version contains 1.2, so 2.0 or 4.0 count as well as 1.2 to 1.5.
    GL_VERSION_1_2 = gl.major > 1 || (gl.major == 1 && gl.minor >= 2);

    // Reset first, so that without gluGetString nothing remains from an earlier read; the empty
    // extension text clears the GLU extension flags likewise.
    GLU_VERSION_1_1 = GLU_VERSION_1_2 = GLU_VERSION_1_3 = false;
    std::string_view gluExtensions;
    if (gluGetString) {
        const TVersionNumbers glu = ParseVersionNumbers(AsText(gluGetString(GLU_VERSION)));
        GLU_VERSION_1_1 = true;
        // Only the minor number counts: GLU 1.2 sets this flag and leaves the next one false, 1.3
        // sets both.
        GLU_VERSION_1_2 = glu.minor > 1;
        GLU_VERSION_1_3 = glu.minor > 2;
        gluExtensions = AsText(gluGetString(GLU_EXTENSIONS));
    }

    const std::string_view extensions = AsText(glGetString ? glGetString(GL_EXTENSIONS) : nullptr);
#define TOVARO_GL_EXTENSION_FLAG(flag, text) flag = HasExtensionToken(text, extensions);
#define TOVARO_GLU_EXTENSION_FLAG(flag, text) flag = HasExtensionToken(text, gluExtensions);
#include <tovaro/gl/GLExtensionFlags.inc>
#undef TOVARO_GL_EXTENSION_FLAG
#undef TOVARO_GLU_EXTENSION_FLAG

    ReadGlxExtensionFlags();
}

void ReadGlxExtensionFlags() {
    // Cleared before the early returns, so a thread without a current GLX display ends with every
    // GLX flag false.
    GLX_VERSION_1_3 = GLX_VERSION_1_4 = false;
    GLX_ARB_multisample = GLX_EXT_swap_control = GLX_MESA_swap_control = false;
    GLX_SGI_swap_control = GLX_ARB_create_context = false;
    if (!glXGetCurrentDisplay || !glXQueryExtensionsString) return;
    Display* display = glXGetCurrentDisplay();
    if (!display) return;

    int screen = 0;
    if (glXGetCurrentContext && glXQueryContext) {
        if (GLXContext context = glXGetCurrentContext()) {
            int contextScreen = 0;
            // glXQueryContext returns 0 on success; on failure screen 0 stays in use for the
            // extension query.
            if (glXQueryContext(display, context, GLX_SCREEN, &contextScreen) == 0)
                screen = contextScreen;
        }
    }
    int major = 0;
    int minor = 0;
    if (glXQueryVersion && glXQueryVersion(display, &major, &minor)) {
        GLX_VERSION_1_3 = major > 1 || (major == 1 && minor >= 3);
        GLX_VERSION_1_4 = major > 1 || (major == 1 && minor >= 4);
    }
    const char* text = glXQueryExtensionsString(display, screen);
    const std::string_view extensions = text ? text : "";
    auto has = [&](std::string_view name) { return extensions.find(name) != std::string_view::npos; };
    GLX_ARB_multisample = has("GLX_ARB_multisample");
    GLX_EXT_swap_control = has("GLX_EXT_swap_control");
    GLX_MESA_swap_control = has("GLX_MESA_swap_control");
    GLX_SGI_swap_control = has("GLX_SGI_swap_control");
    GLX_ARB_create_context = has("GLX_ARB_create_context");
}

void ReadGLPropertiesOnActivation(TGLPropertyReadMark& mark, int config, TGLActivationBinding binding) {
    if (config == mark.config) return;
    // Copied into a string because the mark keeps the vendor beyond this call.
    const std::string vendor(AsText(glGetString ? glGetString(GL_VENDOR) : nullptr));
    if (vendor != mark.vendor) {
        // An EGL activation puts the GLX flags back after the full read.
        bool* const glxFlags[] = {&GLX_VERSION_1_3,      &GLX_VERSION_1_4,      &GLX_ARB_multisample,
                                  &GLX_EXT_swap_control, &GLX_MESA_swap_control, &GLX_SGI_swap_control,
                                  &GLX_ARB_create_context};
        // Saved before the full read, which ends in ReadGlxExtensionFlags and overwrites these
        // flags.
        bool kept[std::size(glxFlags)];
        for (std::size_t i = 0; i < std::size(glxFlags); ++i) kept[i] = *glxFlags[i];
        ResolveExtensionEntryPoints();
        ReadGLProperties();
        if (binding == abEGL)
            for (std::size_t i = 0; i < std::size(glxFlags); ++i) *glxFlags[i] = kept[i];
        mark.vendor = vendor;
    } else if (binding == abGLX) {
        // With the vendor unchanged the GL and GLU flags stay as they are, and only the GLX entry
        // points and flags are refreshed.
        ResolveGlxEntryPoints();
        ReadGlxExtensionFlags();
    }
    // Set last: if a read throws, the old configuration remains in the mark, and the next
    // activation tries again instead of returning at the first test.
    mark.config = config;
}

std::span<const TGLFlag> AllGLFlags() { return kAllFlags; }

void ClearAllGLFlags() {
    // Writes through the table to the real globals. No read mark is reset, so activating an
    // already remembered configuration does not fill the flags again.
    for (const TGLFlag& f : kAllFlags) *f.flag = false;
}

}  // namespace tovaro
