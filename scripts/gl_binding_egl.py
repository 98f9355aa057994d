"""EGL for scripts/gen_gl_binding.py: Debian's khronos-api carries no egl.xml, so the EGL 1.5
functions and enumerant values the off-screen context uses are listed here by hand, with the values
Khronos publishes for EGL 1.5 and its extensions."""

# Exported by libEGL.so.1 (EGL 1.4 and 1.5 core): (return type, name, parameters).
EGL_FUNCTIONS = """
EGLBoolean eglBindAPI(EGLenum api)
EGLBoolean eglChooseConfig(EGLDisplay dpy, const EGLint* attrib_list, EGLConfig* configs, EGLint config_size, EGLint* num_config)
EGLRenderContext eglCreateContext(EGLDisplay dpy, EGLConfig config, EGLRenderContext share_context, const EGLint* attrib_list)
EGLSurface eglCreatePbufferSurface(EGLDisplay dpy, EGLConfig config, const EGLint* attrib_list)
EGLBoolean eglDestroyContext(EGLDisplay dpy, EGLRenderContext ctx)
EGLBoolean eglDestroySurface(EGLDisplay dpy, EGLSurface surface)
EGLBoolean eglGetConfigAttrib(EGLDisplay dpy, EGLConfig config, EGLint attribute, EGLint* value)
EGLRenderContext eglGetCurrentContext()
EGLint eglGetError()
EGLDisplay eglGetPlatformDisplay(EGLenum platform, void* native_display, const EGLAttrib* attrib_list)
EGLextFuncPtr eglGetProcAddress(const char* procname)
EGLBoolean eglInitialize(EGLDisplay dpy, EGLint* major, EGLint* minor)
EGLBoolean eglMakeCurrent(EGLDisplay dpy, EGLSurface draw, EGLSurface read, EGLRenderContext ctx)
EGLenum eglQueryAPI()
const char* eglQueryString(EGLDisplay dpy, EGLint name)
EGLBoolean eglReleaseThread()
EGLBoolean eglTerminate(EGLDisplay dpy)
"""

# Client extensions, resolved through eglGetProcAddress once the library is loaded (they need
# no display and no context): EGL_EXT_platform_base, EGL_EXT_device_enumeration.
EGL_EXTENSION_FUNCTIONS = """
EGLDisplay eglGetPlatformDisplayEXT(EGLenum platform, void* native_display, const EGLint* attrib_list)
EGLBoolean eglQueryDevicesEXT(EGLint max_devices, EGLDeviceEXT* devices, EGLint* num_devices)
"""

# Name, value.
EGL_CONSTANTS = """
EGL_FALSE 0
EGL_TRUE 1
EGL_SUCCESS 0x3000
EGL_NOT_INITIALIZED 0x3001
EGL_BAD_ACCESS 0x3002
EGL_BAD_ALLOC 0x3003
EGL_BAD_ATTRIBUTE 0x3004
EGL_BAD_CONFIG 0x3005
EGL_BAD_CONTEXT 0x3006
EGL_BAD_CURRENT_SURFACE 0x3007
EGL_BAD_DISPLAY 0x3008
EGL_BAD_MATCH 0x3009
EGL_BAD_NATIVE_PIXMAP 0x300A
EGL_BAD_NATIVE_WINDOW 0x300B
EGL_BAD_PARAMETER 0x300C
EGL_BAD_SURFACE 0x300D
EGL_CONTEXT_LOST 0x300E
EGL_BUFFER_SIZE 0x3020
EGL_ALPHA_SIZE 0x3021
EGL_BLUE_SIZE 0x3022
EGL_GREEN_SIZE 0x3023
EGL_RED_SIZE 0x3024
EGL_DEPTH_SIZE 0x3025
EGL_STENCIL_SIZE 0x3026
EGL_CONFIG_CAVEAT 0x3027
EGL_CONFIG_ID 0x3028
EGL_MAX_PBUFFER_HEIGHT 0x302A
EGL_MAX_PBUFFER_PIXELS 0x302B
EGL_MAX_PBUFFER_WIDTH 0x302C
EGL_SAMPLES 0x3031
EGL_SAMPLE_BUFFERS 0x3032
EGL_SURFACE_TYPE 0x3033
EGL_NONE 0x3038
EGL_SLOW_CONFIG 0x3050
EGL_NON_CONFORMANT_CONFIG 0x3051
EGL_VENDOR 0x3053
EGL_VERSION 0x3054
EGL_EXTENSIONS 0x3055
EGL_HEIGHT 0x3056
EGL_WIDTH 0x3057
EGL_LARGEST_PBUFFER 0x3058
EGL_RENDERABLE_TYPE 0x3040
EGL_CLIENT_APIS 0x308D
EGL_OPENGL_API 0x30A2
EGL_PBUFFER_BIT 0x0001
EGL_OPENGL_BIT 0x0008
EGL_PLATFORM_DEVICE_EXT 0x313F
EGL_PLATFORM_SURFACELESS_MESA 0x31DD
"""
