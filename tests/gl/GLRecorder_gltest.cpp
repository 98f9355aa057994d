#include "support/GLRecorder.h"

#include <gtest/gtest.h>

#include "base/Exceptions.h"
#include "gl/GLExtensions.h"
#include "support/GLRecorderFormat.h"

namespace tovaro {
namespace {

using Texts = std::vector<std::string>;

TEST(GLRecorder, PrintsArgumentsReadably) {
    TGLRecorder rec;
    const GLfloat diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
    const GLfloat spot[3] = {0, 0, -1};
    const GLdouble plane[4] = {1, 0, 0, 0.25};
    const GLuint names[2] = {3, 7};
    const int attributes[] = {GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DRAWABLE_TYPE,
                              GLX_WINDOW_BIT | GLX_PBUFFER_BIT, GLX_DOUBLEBUFFER, 1, GLX_DEPTH_SIZE, 24, 0};
    glEnable(GL_LIGHTING);
    glColor4f(1, 0.5f, 0, 1);
    glColor3ub(255, 0, 7);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBlendFunc(GL_ONE, GL_ZERO);
    glBegin(GL_LINES);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, spot);
    glClipPlane(GL_CLIP_PLANE0, plane);
    glDeleteTextures(2, names);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 3);
    glDepthMask(GL_FALSE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, diffuse);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(0x12345);
    gluQuadricDrawStyle(nullptr, GLU_FILL);
    glXChooseFBConfig(nullptr, 0, attributes, nullptr);
    glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glFooEXT"));
    EXPECT_EQ(rec.Texts(),
              (Texts{"glEnable(GL_LIGHTING)",
                     "glColor4f(1, 0.5, 0, 1)",
                     "glColor3ub(255, 0, 7)",
                     "glClear(GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT)",
                     "glBlendFunc(GL_ONE, GL_ZERO)",
                     "glBegin(GL_LINES)",
                     "glPolygonMode(GL_FRONT_AND_BACK, GL_LINE)",
                     "glMaterialfv(GL_FRONT, GL_DIFFUSE, {0.8, 0.8, 0.8, 1})",
                     "glLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, {0, 0, -1})",
                     "glClipPlane(GL_CLIP_PLANE0, {1, 0, 0, 0.25})",
                     "glDeleteTextures(2, {3, 7})",
                     "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR)",
                     "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 3)",
                     "glDepthMask(GL_FALSE)",
                     "glTexImage2D(GL_TEXTURE_2D, 0, 6408, 4, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr)",
                     "glTexImage2D(GL_TEXTURE_2D, 0, 6408, 4, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, ptr)",
                     "glPushAttrib(GL_ALL_ATTRIB_BITS)",
                     "glEnable(0x12345)",
                     "gluQuadricDrawStyle(nullptr, GLU_FILL)",
                     "glXChooseFBConfig(nullptr, 0, {GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DRAWABLE_TYPE, "
                     "GLX_WINDOW_BIT | GLX_PBUFFER_BIT, GLX_DOUBLEBUFFER, 1, GLX_DEPTH_SIZE, 24}, nullptr)",
                     "glXGetProcAddressARB(\"glFooEXT\")"}))
        << rec.Dump();
}

}  // namespace
}  // namespace tovaro
