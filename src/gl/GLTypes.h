// The C types of the OpenGL, GLU, GLX and EGL interfaces, declared by the binding itself.
//
// The system's GL and GLX headers are never included (their macros would collide with the
// extension flags, which bear the extension names), so the types the entry points use are
// spelled out here. Display is Xlib's own type, so platform code passes its ::Display* as it is.
// XVisualInfo is an anonymous struct in Xlib and cannot be declared ahead: the entry points that
// take or return one use void*, which platform code converts with static_cast<XVisualInfo*>.
// The GLX, EGL and GLU handle types are opaque pointers owned by the libraries.
#pragma once

#include <cstddef>
#include <cstdint>

struct _XDisplay;  // Xlib: typedef struct _XDisplay Display

namespace tovaro {

using GLenum = unsigned int;
using GLboolean = unsigned char;
using GLbitfield = unsigned int;
using GLbyte = signed char;
using GLubyte = unsigned char;
using GLshort = short;
using GLushort = unsigned short;
using GLint = int;
using GLuint = unsigned int;
using GLsizei = int;
using GLfloat = float;
using GLclampf = float;
using GLdouble = double;
using GLclampd = double;
using GLchar = char;
using GLintptr = std::ptrdiff_t;
using GLsizeiptr = std::ptrdiff_t;

// GLU objects, created and freed by GLU (gluNewQuadric / gluDeleteQuadric ...).
struct GLUquadric;
struct GLUtesselator;
struct GLUnurbs;
using GLUfuncptr = void (*)();

// X and GLX.
using Display = ::_XDisplay;
using XID = unsigned long;
using GLXDrawable = XID;
using GLXPixmap = XID;
using GLXWindow = XID;
using GLXPbuffer = XID;
struct GLXContextRec;
using GLXContext = GLXContextRec*;
struct GLXFBConfigRec;
using GLXFBConfig = GLXFBConfigRec*;
using GLXextFuncPtr = void (*)();

// EGL (libEGL, loaded on its own). EGL's context type keeps a name of its own here, as
// EGLContext is the engine's context error.
using EGLBoolean = unsigned int;
using EGLenum = unsigned int;
using EGLint = int;
using EGLAttrib = std::intptr_t;
struct EGLDisplayRec;
using EGLDisplay = EGLDisplayRec*;
struct EGLConfigRec;
using EGLConfig = EGLConfigRec*;
struct EGLSurfaceRec;
using EGLSurface = EGLSurfaceRec*;
struct EGLRenderContextRec;
using EGLRenderContext = EGLRenderContextRec*;
struct EGLDeviceRec;
using EGLDeviceEXT = EGLDeviceRec*;
using EGLextFuncPtr = void (*)();

static_assert(sizeof(GLenum) == 4 && sizeof(GLint) == 4 && sizeof(GLshort) == 2,
              "the GL types have fixed sizes");

}  // namespace tovaro
