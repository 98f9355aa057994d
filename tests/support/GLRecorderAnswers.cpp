// The recorder's built-in answers to GL, GLU and GLX queries.
#include <algorithm>

#include "support/GLRecorder.h"

namespace tovaro {

namespace {

// The pointer refers to the string's own buffer, so it stays valid only until that string is
// changed or destroyed.
const GLubyte* AsGLString(const std::string& text) {
    return reinterpret_cast<const GLubyte*>(text.c_str());
}

template <typename T>
T* DummyObject(std::size_t index) {
    // Handles are addresses in this array, non-null and distinct until the index wraps: 64 gives
    // the same address as 0. Each T has its own array, because a static in a template belongs to
    // one instantiation.
    static char objects[64];
    return reinterpret_cast<T*>(&objects[index % sizeof objects]);
}

void UnknownProc() {}

}  // namespace

// Writes as many values as are stored for pname, so the caller's array must have room for all of
// them. A pname with no entry writes a single zero.
template <typename T>
void TGLRecorder::AnswerValues(GLenum pname, T* out) const {
    if (!out) return;
    auto found = mValues.find(pname);
    if (found == mValues.end()) {
        out[0] = T{};
        return;
    }
    for (std::size_t i = 0; i < found->second.size(); ++i) {
        // A plain cast would leave 8 as 8 in a GLboolean, so non-zero values are mapped to GL_TRUE
        // explicitly.
        if constexpr (std::is_same_v<T, GLboolean>)
            out[i] = found->second[i] != 0 ? GL_TRUE : GL_FALSE;
        else
            out[i] = static_cast<T>(found->second[i]);
    }
}

// The lambdas capture this and read the recorder's members at call time, so later changes to those
// members show in the answers. The recorder must therefore outlive any use of these overrides.
void TGLRecorder::InstallDefaultAnswers() {
    // Mesa's llvmpipe, where a value matters to a caller that sizes something by it.
    SetInteger(GL_MAX_LIGHTS, 8);
    SetInteger(GL_MAX_TEXTURE_SIZE, 16384);
    SetInteger(GL_MAX_MODELVIEW_STACK_DEPTH, 32);
    SetString(GL_VENDOR, "Tovaro");
    SetString(GL_RENDERER, "GL call recorder");
    SetString(GL_VERSION, "1.2");
    SetString(GL_EXTENSIONS, "");
    SetGluString(GLU_VERSION, "1.3");
    SetGluString(GLU_EXTENSIONS, "");
    // The texts GLU gives for the GL and GLU error codes.
    for (auto [code, text] : std::initializer_list<std::pair<GLenum, const char*>>{
             {GL_NO_ERROR, "no error"},
             {GL_INVALID_ENUM, "invalid enumerant"},
             {GL_INVALID_VALUE, "invalid value"},
             {GL_INVALID_OPERATION, "invalid operation"},
             {GL_STACK_OVERFLOW, "stack overflow"},
             {GL_STACK_UNDERFLOW, "stack underflow"},
             {GL_OUT_OF_MEMORY, "out of memory"},
             {GL_TABLE_TOO_LARGE, "table too large"},
             {GLU_INVALID_ENUM, "invalid enumerant"},
             {GLU_INVALID_VALUE, "invalid value"},
             {GLU_OUT_OF_MEMORY, "out of memory"},
             {GLU_INCOMPATIBLE_GL_VERSION, "incompatible gl version"},
             {GLU_INVALID_OPERATION, "invalid operation"}})
        SetErrorString(code, text);

    // Errors come out oldest first, one per call, so a caller that loops until GL_NO_ERROR drains
    // the queue.
    Override(glGetError, [this]() -> GLenum {
        if (mErrors.empty()) return GL_NO_ERROR;
        const GLenum error = mErrors.front();
        mErrors.erase(mErrors.begin());
        return error;
    });
    Override(glGetString, [this](GLenum name) -> const GLubyte* {
        auto found = mStrings.find(name);
        return found == mStrings.end() ? nullptr : AsGLString(found->second);
    });
    Override(gluGetString, [this](GLenum name) -> const GLubyte* {
        auto found = mGluStrings.find(name);
        return found == mGluStrings.end() ? nullptr : AsGLString(found->second);
    });
    Override(gluErrorString, [this](GLenum error) -> const GLubyte* {
        auto found = mErrorStrings.find(error);
        return found == mErrorStrings.end() ? nullptr : AsGLString(found->second);
    });
    Override(glGetIntegerv, [this](GLenum pname, GLint* out) { AnswerValues(pname, out); });
    Override(glGetFloatv, [this](GLenum pname, GLfloat* out) { AnswerValues(pname, out); });
    Override(glGetDoublev, [this](GLenum pname, GLdouble* out) { AnswerValues(pname, out); });
    Override(glGetBooleanv, [this](GLenum pname, GLboolean* out) { AnswerValues(pname, out); });

    // A set gives GL's behaviour without nesting: enabling a capability twice and disabling it
    // once leaves it off.
    Override(glEnable, [this](GLenum cap) { mEnabled.insert(cap); });
    Override(glDisable, [this](GLenum cap) { mEnabled.erase(cap); });
    Override(glIsEnabled, [this](GLenum cap) -> GLboolean { return IsEnabled(cap) ? GL_TRUE : GL_FALSE; });

    // Hands out consecutive names: with mNextList at 5, a range of 3 reserves 5, 6 and 7, returns
    // 5 and leaves the counter at 8. A range of zero or less reserves nothing and returns 0, the
    // name GL uses for failure.
    Override(glGenLists, [this](GLsizei range) -> GLuint {
        if (range <= 0) return 0;
        const GLuint first = mNextList;
        for (GLsizei i = 0; i < range; ++i) mLists.insert(first + GLuint(i));
        mNextList += GLuint(range);
        return first;
    });
    // Erasing a name that is not in the set does nothing, so ranges with gaps are accepted, and a
    // negative range never enters the loop.
    Override(glDeleteLists, [this](GLuint list, GLsizei range) {
        for (GLsizei i = 0; i < range; ++i) mLists.erase(list + GLuint(i));
    });
    Override(glIsList, [this](GLuint list) -> GLboolean { return mLists.count(list) ? GL_TRUE : GL_FALSE; });
    // Generated names enter mTextures at once, so glIsTexture answers GL_TRUE for them even before
    // a bind.
    Override(glGenTextures, [this](GLsizei n, GLuint* names) {
        for (GLsizei i = 0; i < n; ++i) {
            names[i] = mNextTexture++;
            mTextures.insert(names[i]);
        }
    });
    Override(glDeleteTextures, [this](GLsizei n, const GLuint* names) {
        for (GLsizei i = 0; i < n; ++i) mTextures.erase(names[i]);
    });
    // Binding an unused name creates the texture, as in GL.
    Override(glBindTexture, [this](GLenum, GLuint name) {
        // Name 0 is GL's default texture, not a named object, so it stays out of the set and
        // glIsTexture(0) remains GL_FALSE.
        if (name != 0) mTextures.insert(name);
    });
    Override(glIsTexture, [this](GLuint name) -> GLboolean {
        return mTextures.count(name) ? GL_TRUE : GL_FALSE;
    });

    // The three factories share one counter, so a new object of one kind also moves the next
    // address of the others.
    Override(gluNewQuadric, [this] { return DummyObject<GLUquadric>(mNextHandle++); });
    Override(gluNewTess, [this] { return DummyObject<GLUtesselator>(mNextHandle++); });
    Override(gluNewNurbsRenderer, [this] { return DummyObject<GLUnurbs>(mNextHandle++); });

    Override(glXGetProcAddressARB, [this](const GLubyte* procName) -> GLXextFuncPtr {
        if (!procName) return nullptr;
        const std::string name(reinterpret_cast<const char*>(procName));
        // Tested before the stubs, so a test can make a function that has a stub look absent. A
        // name that is neither missing nor stubbed gets UnknownProc, a non-null address that does
        // nothing when called.
        if (mMissingProcs.count(name)) return nullptr;
        if (GLXextFuncPtr stub = StubOf(name)) return stub;
        return &UnknownProc;
    });
    // mGlxCurrent acts as one switch for this and the next three answers: when it is off they
    // return null or 0, and the version outputs are not written.
    Override(glXGetCurrentDisplay, [this]() -> Display* { return mGlxCurrent ? DummyDisplay() : nullptr; });
    Override(glXGetCurrentContext, [this]() -> GLXContext { return mGlxCurrent ? DummyContext() : nullptr; });
    Override(glXQueryVersion, [this](Display*, int* major, int* minor) -> int {
        if (!mGlxCurrent) return 0;
        if (major) *major = mGlxMajor;
        if (minor) *minor = mGlxMinor;
        return 1;
    });
    Override(glXQueryExtensionsString, [this](Display*, int) -> const char* {
        return mGlxCurrent ? mGlxExtensions.c_str() : nullptr;
    });
    // Only GLX_SCREEN is answered, with screen 0. Other attributes leave the caller's value as it
    // was, and the return of 0 is Success in Xlib.
    Override(glXQueryContext, [](Display*, GLXContext, int attribute, int* value) -> int {
        if (attribute == GLX_SCREEN && value) *value = 0;
        return 0;
    });
}

}  // namespace tovaro
