// The binding against the system's libGL and libGLU: Mesa's llvmpipe on a virtual X display.
// The context is made here with plain GLX calls through the binding (a pbuffer, no window), so
// this test depends on nothing above the binding.
#include <tovaro/gl/GLBinding.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include <tovaro/gl/GLExtensions.h>
#include <tovaro/gl/TexCoordRouting.h>
#include "support/PbufferGL.h"

namespace tovaro {
namespace {

class GLBindingRealGL : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(mGL.Create(16, 16), ""); }
    testing::TPbufferGL mGL;
};

TEST_F(GLBindingRealGL, LlvmpipeFlags) {
    const std::string extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    std::string reported;
    for (const TGLFlag& flag : AllGLFlags())
        if (*flag.flag) reported += std::string(reported.empty() ? "" : " ") + flag.name;
    std::cout << "GL_VERSION: " << glGetString(GL_VERSION) << "\nGL_RENDERER: " << glGetString(GL_RENDERER)
              << "\nflags set: " << reported << "\n";

    EXPECT_TRUE(GL_VERSION_1_0);
    EXPECT_TRUE(GL_VERSION_1_1);
    EXPECT_TRUE(GL_VERSION_1_2);
    EXPECT_TRUE(GLU_VERSION_1_1);
    EXPECT_TRUE(GLU_VERSION_1_2);
    EXPECT_TRUE(GLU_VERSION_1_3);
    for (bool flag : {GL_ARB_multitexture, GL_ARB_texture_compression, GL_ARB_texture_cube_map,
                      GL_ARB_transpose_matrix, GL_EXT_texture_filter_anisotropic, GL_SGIS_generate_mipmap,
                      GL_EXT_abgr, GL_EXT_bgra, GL_EXT_blend_color, GL_EXT_texture3D, GL_NV_fog_distance})
        EXPECT_TRUE(flag) << reported;
    // Mesa lists GL_ARB_multisample first, where the leading-blank search never finds it.
    EXPECT_EQ(extensions.rfind("GL_ARB_multisample ", 0), 0u) << extensions.substr(0, 60);
    EXPECT_FALSE(GL_ARB_multisample);
    EXPECT_TRUE(GLU_EXT_nurbs_tessellator);
    EXPECT_TRUE(GLU_EXT_object_space_tess);
    // GLX's flags are read from the current GLX context; with an EGL one there is none.
    const bool glx = !testing::TPbufferGL::UsesEGL();
    EXPECT_EQ(GLX_VERSION_1_3, glx);
    EXPECT_EQ(GLX_VERSION_1_4, glx);
    EXPECT_EQ(GLX_ARB_multisample, glx);
    EXPECT_EQ(GLX_ARB_create_context, glx);
    // Mesa's client library knows both swap-control extensions, but on Xvfb (software rendering
    // without DRI) glXQueryExtensionsString leaves them out: there is no swap interval to set.
    EXPECT_FALSE(GLX_EXT_swap_control);
    EXPECT_FALSE(GLX_MESA_swap_control);
}

TEST_F(GLBindingRealGL, EntryPointsReachTheDriver) {
    ASSERT_NE(glActiveTextureARB, nullptr);
    ASSERT_NE(glMultiTexCoord2fARB, nullptr);
    ASSERT_NE(glXSwapIntervalEXT, nullptr);
    ASSERT_NE(gluNewQuadric, nullptr);
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    EXPECT_GE(units, 2);
    GLint lights = 0;
    glGetIntegerv(GL_MAX_LIGHTS, &lights);
    EXPECT_EQ(lights, 8);

    glActiveTextureARB(GL_TEXTURE1_ARB);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
    EXPECT_EQ(active, GLint(GL_TEXTURE1_ARB));
    glActiveTextureARB(GL_TEXTURE0_ARB);

    // Routed to both units, one enable reaches both.
    RouteTexCoordsToDual();
    RoutedEnable(GL_TEXTURE_2D);
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), GL_TRUE);
    glActiveTextureARB(GL_TEXTURE1_ARB);
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), GL_TRUE);
    glActiveTextureARB(GL_TEXTURE0_ARB);
    RouteTexCoordsToNone();

    glClearColor(1, 0.5f, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    GLubyte pixel[4] = {};
    glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_STREQ(reinterpret_cast<const char*>(gluErrorString(GL_INVALID_ENUM)), "invalid enumerant");
}

TEST(GLBindingLoading, LoadsUnloadsAndFailsAsAWhole) {
    ASSERT_TRUE(LoadOpenGLLibraries(cOpenGLLibraryName, cGLULibraryName)) << LastLibraryLoadError();
    EXPECT_TRUE(EnsureOpenGLLoaded());
    EXPECT_NE(glBegin, nullptr);
    EXPECT_NE(glTexImage3D, nullptr);
    EXPECT_NE(glXChooseFBConfig, nullptr);
    EXPECT_NE(gluPerspective, nullptr);
    EXPECT_EQ(glActiveTextureARB, nullptr);  // extensions wait for a context
    GL_ARB_multitexture = true;
    RouteTexCoordsToMain();
    EXPECT_EQ(RoutedTexCoord2f, glTexCoord2f);

    UnloadOpenGLLibraries();
    EXPECT_FALSE(OpenGLLibrariesLoaded());
    EXPECT_EQ(glBegin, nullptr);
    EXPECT_EQ(gluPerspective, nullptr);
    EXPECT_EQ(TexCoordRoutingMode(), tcrNone);  // nothing routed still points into the library
    GL_ARB_multitexture = false;

    // GL loads, GLU does not: nothing stays loaded.
    EXPECT_FALSE(LoadOpenGLLibraries(cOpenGLLibraryName, "libTovaroNoSuchGLU.so.1"));
    EXPECT_EQ(GLLibraryHandle, nullptr);
    EXPECT_EQ(GLULibraryHandle, nullptr);
    EXPECT_EQ(glBegin, nullptr);
    EXPECT_NE(LastLibraryLoadError().find("libTovaroNoSuchGLU.so.1"), std::string::npos);

    EXPECT_TRUE(EnsureOpenGLLoaded());
    EXPECT_EQ(LastLibraryLoadError(), "");
}

}  // namespace
}  // namespace tovaro
