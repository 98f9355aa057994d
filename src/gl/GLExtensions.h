// Which OpenGL, GLU and GLX version and extensions the current implementation offers, as
// process-wide booleans named after the version or extension (GL_VERSION_1_1,
// GL_ARB_multitexture, GLX_EXT_swap_control ...). The engine tests a flag before it uses an
// optional feature; a non-null entry point proves nothing (see GLBinding.h).
//
// The flags are read while a context is current, when a new context is first activated, and
// re-read when the pixel format or the vendor changes. They belong to this module and describe
// the last context they were read with.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tovaro {

extern bool GL_VERSION_1_0;
extern bool GL_VERSION_1_1;
extern bool GL_VERSION_1_2;
extern bool GLU_VERSION_1_1;
extern bool GLU_VERSION_1_2;
extern bool GLU_VERSION_1_3;

#define TOVARO_GL_EXTENSION_FLAG(flag, text) extern bool flag;
#define TOVARO_GLU_EXTENSION_FLAG(flag, text) extern bool flag;
#include <tovaro/gl/GLExtensionFlags.inc>
#undef TOVARO_GL_EXTENSION_FLAG
#undef TOVARO_GLU_EXTENSION_FLAG

// The window-system flags. Each stands for the WGL flag named beside it; WGL_ARB_buffer_region
// has no GLX counterpart, and WGL_ARB_extensions_string is glXQueryExtensionsString (GLX 1.1).
extern bool GLX_VERSION_1_3;         // WGL_ARB_pixel_format and WGL_ARB_pbuffer: GLX 1.3 has
                                     // frame-buffer configurations and pbuffers in its core
extern bool GLX_VERSION_1_4;         // (glXGetProcAddress in the core)
extern bool GLX_ARB_multisample;     // WGL_ARB_multisample
extern bool GLX_EXT_swap_control;    // WGL_EXT_swap_control
extern bool GLX_MESA_swap_control;   // WGL_EXT_swap_control, Mesa's interface
extern bool GLX_SGI_swap_control;    // WGL_EXT_swap_control, interval above 0 only
extern bool GLX_ARB_create_context;  // (no WGL flag in the engine)

// The major and minor number of a version string: the digit runs right before and right after
// the first '.', which must have a digit on both sides; anything else, or a number too large,
// gives (0, 0). "1.5.0 Vendor 7.2" gives (1, 5).
struct TVersionNumbers {
    int major = 0;
    int minor = 0;
};
TVersionNumbers ParseVersionNumbers(std::string_view version);

// True when the first occurrence of name in extensions ends the string or is followed by a
// blank. The character before it is not examined, and a later exact occurrence does not count
// when the first one is the prefix of a longer name.
bool HasExtensionToken(std::string_view name, std::string_view extensions);

// With a context current: the GL version and extension flags, the GLU flags, then
// ReadGlxExtensionFlags. A missing string (no context, no library) reads as empty.
void ReadGLProperties();
// With a context current: the GLX flags, from glXQueryVersion and the GLX extension string
// (each flag set when its name occurs anywhere in the string).
void ReadGlxExtensionFlags();

// What a window-system binding remembers of its last read of the properties above, which are
// process-wide while each binding has configuration ids of its own: the configuration of the last
// activation that read them (0 forces a new read) and the vendor of the last full read.
struct TGLPropertyReadMark {
    int config = 0;
    std::string vendor;
};
// Which binding the context just made current belongs to. Only a GLX activation can read the GLX
// flags: read under an EGL context they would all turn false beneath the process's GLX windows.
enum TGLActivationBinding : unsigned char { abGLX, abEGL };
// Called by each activation of a context of configuration config, with the context current and
// the context manager's lock held (activations on several threads take turns). Nothing when the
// configuration is the last one read; otherwise, for a vendor other than that of the last full
// read, the entry points and every property (an EGL activation keeps the GLX flags as they were),
// and for the same vendor only the GLX part (nothing for EGL). mark is updated once the reading
// has succeeded.
void ReadGLPropertiesOnActivation(TGLPropertyReadMark& mark, int config, TGLActivationBinding binding);

// Every flag by name, for tests and diagnostics.
struct TGLFlag {
    const char* name;
    bool* flag;
};
std::span<const TGLFlag> AllGLFlags();
void ClearAllGLFlags();

}  // namespace tovaro
