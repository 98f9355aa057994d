/*
 * Checks the recorder that the GL tests rely on. While a TGLRecorder lives, the global GL, GLU and
 * GLX function pointers lead to its own functions, which log each call as text and answer queries
 * from values the test has set. The tests therefore call GL by its usual names and then compare
 * the log or the answers. When the recorder goes, the earlier pointers, extension flags and
 * texture coordinate routing return, and only one may exist at a time. The last test calls the
 * enum naming helpers directly, without a recorder.
 */
#include "support/GLRecorder.h"

#include <gtest/gtest.h>

#include <tovaro/base/Exceptions.h>
#include <tovaro/gl/GLExtensions.h>
#include <tovaro/gl/TexCoordRouting.h>
#include "support/GLRecorderFormat.h"

namespace tovaro {
namespace {

using Texts = std::vector<std::string>;

TEST(GLRecorder, PrintsArgumentsReadably) {
    TGLRecorder rec;
    const GLfloat diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
    // Three floats are all there is: the recorder has to derive the array length from
    // GL_SPOT_DIRECTION, as reading four here would run past the end.
    const GLfloat spot[3] = {0, 0, -1};
    const GLdouble plane[4] = {1, 0, 0, 0.25};
    const GLuint names[2] = {3, 7};
    // The list is made of name and value pairs ended by 0. The name decides how its value prints:
    // bits as flag names, 24 as a plain number. The closing 0 is not printed.
    const int attributes[] = {GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DRAWABLE_TYPE,
                              GLX_WINDOW_BIT | GLX_PBUFFER_BIT, GLX_DOUBLEBUFFER, 1, GLX_DEPTH_SIZE, 24, 0};
    glEnable(GL_LIGHTING);
    glColor4f(1, 0.5f, 0, 1);
    glColor3ub(255, 0, 7);
    // Flags print from the lowest bit up and not in the order written, so depth (0x100) comes
    // before colour (0x4000) in the expected text.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // GL_ONE and GL_LINES are both 1, so the recorder must choose the name by the parameter it
    // belongs to.
    glBlendFunc(GL_ONE, GL_ZERO);
    glBegin(GL_LINES);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, spot);
    glClipPlane(GL_CLIP_PLANE0, plane);
    glDeleteTextures(2, names);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // The parameter name decides here too: GL_LINEAR prints as a name for the filter above, while
    // 3 stays a number for the maximum level.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 3);
    glDepthMask(GL_FALSE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Pixel data prints as "ptr", which keeps addresses out of the log and the expected texts
    // stable between runs.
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


TEST(GLRecorder, AnswersQueries) {
    TGLRecorder rec;
    // Errors come back in the order they were pushed, one for each glGetError call, and
    // GL_NO_ERROR follows once the queue is empty.
    rec.PushError(GL_INVALID_ENUM);
    rec.PushError(GL_OUT_OF_MEMORY);
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(glGetError(), GLenum(GL_OUT_OF_MEMORY));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    rec.SetString(GL_RENDERER, "test renderer");
    EXPECT_STREQ(reinterpret_cast<const char*>(glGetString(GL_RENDERER)), "test renderer");
    EXPECT_EQ(glGetString(0x8B8C), nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(gluGetString(GLU_VERSION)), "1.3");
    EXPECT_STREQ(reinterpret_cast<const char*>(gluErrorString(GL_STACK_OVERFLOW)), "stack overflow");
    EXPECT_STREQ(reinterpret_cast<const char*>(gluErrorString(GLU_INVALID_VALUE)), "invalid value");
    EXPECT_EQ(gluErrorString(12345), nullptr);

    rec.SetValues(GL_VIEWPORT, {0, 0, 640, 480});
    // One stored list serves all getters, each converting to its own type: as booleans, 1 becomes
    // GL_TRUE and 0 becomes GL_FALSE.
    rec.SetValues(GL_CURRENT_COLOR, {1, 0.5, 0, 0.25});
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 480);
    GLfloat color[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, color);
    EXPECT_FLOAT_EQ(color[1], 0.5f);
    GLboolean flags[4] = {};
    glGetBooleanv(GL_CURRENT_COLOR, flags);
    EXPECT_EQ(flags[0], GL_TRUE);
    EXPECT_EQ(flags[2], GL_FALSE);
    // No value was set for GL_MAX_LIGHTS; the recorder has 8 as its default.
    GLint lights = 0;
    glGetIntegerv(GL_MAX_LIGHTS, &lights);
    EXPECT_EQ(lights, 8);
    // The start value of 99 proves that a query without a stored value writes 0 and does not leave
    // the variable alone.
    GLint unknown = 99;
    glGetIntegerv(GL_LINE_WIDTH, &unknown);
    EXPECT_EQ(unknown, 0);

    glEnable(GL_FOG);
    EXPECT_EQ(glIsEnabled(GL_FOG), GL_TRUE);
    glDisable(GL_FOG);
    EXPECT_EQ(glIsEnabled(GL_FOG), GL_FALSE);
}

TEST(GLRecorder, HandsOutAndForgetsNames) {
    TGLRecorder rec;
    const GLuint first = glGenLists(3);
    // Three lists occupy first to first + 2, so the next free name is first + 3.
    EXPECT_EQ(glGenLists(1), first + 3);
    EXPECT_EQ(glGenLists(0), 0u);
    EXPECT_EQ(glIsList(first + 2), GL_TRUE);
    // Deleting two lists from first on removes first and first + 1; first + 2 has to survive.
    glDeleteLists(first, 2);
    EXPECT_EQ(glIsList(first + 1), GL_FALSE);
    EXPECT_EQ(glIsList(first + 2), GL_TRUE);

    GLuint names[2] = {};
    glGenTextures(2, names);
    EXPECT_NE(names[0], 0u);
    EXPECT_NE(names[0], names[1]);
    EXPECT_EQ(glIsTexture(names[1]), GL_TRUE);
    glDeleteTextures(1, &names[1]);
    EXPECT_EQ(glIsTexture(names[1]), GL_FALSE);
    EXPECT_EQ(rec.LiveTextures(), std::set<GLuint>{names[0]});

    GLUquadric* a = gluNewQuadric();
    GLUquadric* b = gluNewQuadric();
    EXPECT_NE(a, nullptr);
    EXPECT_NE(a, b);
}

TEST(GLRecorder, GetProcAddressLikeADriver) {
    TGLRecorder rec;
    rec.SetProcMissing("glActiveTextureARB");
    auto name = [](const char* text) { return reinterpret_cast<const GLubyte*>(text); };
    EXPECT_EQ(glXGetProcAddressARB(name("glActiveTextureARB")), nullptr);
    // An unknown name still yields a pointer that can be called, so a non-null result does not
    // prove that a function is supported. Only names passed to SetProcMissing come back null.
    GLXextFuncPtr unknown = glXGetProcAddressARB(name("glNoSuchFunctionXYZ"));
    ASSERT_NE(unknown, nullptr);
    unknown();
    // The lookup returns a generic function pointer, which must be cast to the real signature
    // before it is called with arguments.
    auto multi = reinterpret_cast<void (*)(GLenum, GLfloat, GLfloat)>(
        glXGetProcAddressARB(name("glMultiTexCoord2fARB")));
    ASSERT_NE(multi, nullptr);
    // The lookups are logged as well, so they are dropped to leave the multitexture call alone in
    // the log.
    rec.Clear();
    multi(GL_TEXTURE1_ARB, 1, 2);
    EXPECT_EQ(rec.Texts(), Texts{"glMultiTexCoord2fARB(GL_TEXTURE1_ARB, 1, 2)"});
}

TEST(GLRecorder, OverrideReplacesTheAnswerAndStillLogs) {
    TGLRecorder rec;
    int seen = 0;
    // The replacement supplies the result and any output values, while the call is still logged
    // before the test compares the texts below.
    rec.Override(glGetError, [&] {
        ++seen;
        return GLenum(GL_STACK_UNDERFLOW);
    });
    rec.Override(glXChooseFBConfig, [](Display*, int, const int*, int* count) -> GLXFBConfig* {
        *count = 0;
        return nullptr;
    });
    EXPECT_EQ(glGetError(), GLenum(GL_STACK_UNDERFLOW));
    int count = -1;
    EXPECT_EQ(glXChooseFBConfig(TGLRecorder::DummyDisplay(), 0, nullptr, &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(rec.Texts(), (Texts{"glGetError()", "glXChooseFBConfig(ptr, 0, nullptr, ptr)"}));
    // RoutedTexCoord2f belongs to the routing layer and is not an entry point the recorder
    // replaces, so overriding it is refused.
    EXPECT_THROW(rec.Override(RoutedTexCoord2f, [](GLfloat, GLfloat) {}), EAssertionFailed);
}

TEST(GLRecorder, QueriesTheLog) {
    TGLRecorder rec;
    glBegin(GL_TRIANGLES);
    glVertex3f(1, 2, 3);
    glVertex3f(4, 5, 6);
    glEnd();
    EXPECT_EQ(rec.Count("glVertex3f"), 2u);
    EXPECT_TRUE(rec.Contains("glVertex3f(4, 5, 6)"));
    EXPECT_FALSE(rec.Contains("glVertex3f(4, 5)"));
    // Filtering by name keeps the order of the log.
    EXPECT_EQ(rec.Texts({"glBegin", "glEnd"}), (Texts{"glBegin(GL_TRIANGLES)", "glEnd()"}));
    EXPECT_EQ(rec.TextsExcept({"glVertex3f"}), (Texts{"glBegin(GL_TRIANGLES)", "glEnd()"}));
    const std::vector<TGLCall> vertices = rec.Calls("glVertex3f");
    ASSERT_EQ(vertices.size(), 2u);
    // Besides the text, each logged call keeps its numeric arguments as doubles.
    EXPECT_EQ(vertices[1].values, (std::vector<double>{4, 5, 6}));
    EXPECT_EQ(rec.Dump(), "glBegin(GL_TRIANGLES)\nglVertex3f(1, 2, 3)\nglVertex3f(4, 5, 6)\nglEnd()\n");
    rec.Clear();
    EXPECT_EQ(rec.Size(), 0u);
}

// Only the address matters: it marks the pointer that the recorder must put back.
void OriginalEnable(GLenum) {}

TEST(GLRecorder, PutsEverythingBackAndIsAlone) {
    // The recorder restores what it found when it was built, which here is OriginalEnable. The
    // pointer from before the test therefore has to be saved and put back by the test itself.
    auto* const savedEnable = glEnable;
    glEnable = &OriginalEnable;
    GL_ARB_multitexture = true;
    {
        TGLRecorder rec;
        EXPECT_NE(glEnable, &OriginalEnable);
        EXPECT_NE(glBegin, nullptr);
        EXPECT_THROW(TGLRecorder second, EAssertionFailed);
        // The flag and the routing are changed while the recorder lives, so the checks after the
        // block show that its destructor undoes both.
        GL_ARB_multitexture = false;
        RouteTexCoordsToMain();
    }
    EXPECT_EQ(glEnable, &OriginalEnable);
    EXPECT_TRUE(GL_ARB_multitexture);
    EXPECT_EQ(TexCoordRoutingMode(), tcrNone);
    glEnable = savedEnable;
    GL_ARB_multitexture = false;
    TGLRecorder again;  // the failed second recorder left nothing behind
}

TEST(GLEnumNames, PreferTheGroupThenCoreNames) {
    struct Case {
        std::uint32_t value;
        const char* group;
        const char* name;
    };
    // The group settles values with several names: 0 is GL_ZERO as a blending factor but GL_POINTS
    // as a primitive type. A value without a known name prints in hexadecimal.
    const Case cases[] = {
        {0, "BlendingFactor", "GL_ZERO"},   {0, "PrimitiveType", "GL_POINTS"},
        {1, "BlendingFactor", "GL_ONE"},    {1, "PrimitiveType", "GL_LINES"},
        {0x0BF1, "EnableCap", "GL_LOGIC_OP"}, {0x8513, "", "GL_TEXTURE_CUBE_MAP_ARB"},
        {0x84C1, "", "GL_TEXTURE1_ARB"},    {100012, "GLU", "GLU_FILL"},
        {0xDEAD0, "", "0xDEAD0"},
    };
    for (const Case& c : cases) EXPECT_EQ(GLEnumName(c.value, c.group), c.name) << c.value;
    EXPECT_EQ(GLXEnumName(GLX_DOUBLEBUFFER), "GLX_DOUBLEBUFFER");
    // A bit that has no name in the group is appended as a number and not lost.
    EXPECT_EQ(GLBitfieldText(GL_COLOR_BUFFER_BIT | 0x80000000u, "ClearBufferMask"),
              "GL_COLOR_BUFFER_BIT | 0x80000000");
}

}  // namespace
}  // namespace tovaro
