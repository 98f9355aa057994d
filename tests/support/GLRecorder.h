// The GL call recorder: GL-call tests point every entry point of the binding at logging stubs,
// read back which calls the code under test made, and choose what the queries answer.
//
// A test creates one TGLRecorder on the stack; while it lives every GL, GLU and GLX entry-point
// variable calls a stub that logs the call with readable arguments:
//     glEnable(GL_LIGHTING)   glColor4f(1, 0.5, 0, 1)   glClear(GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT)
//     glMaterialfv(GL_FRONT, GL_DIFFUSE, {0.8, 0.8, 0.8, 1})   glBindTexture(GL_TEXTURE_2D, 3)
//     glXChooseFBConfig(ptr, 0, {GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DOUBLEBUFFER, 1}, ptr)
// Enumerants are printed by name (the name of the parameter's registry group when several share
// a value), masks as names in ascending bit order, floats in their shortest exact form, constant
// arrays by content where the length is known, GLX attribute lists as pairs, other pointers as
// "ptr" or "nullptr", strings quoted. Each call also keeps the numeric value of every argument. The destructor puts every entry
// point, every extension flag and the extension resolver back as they were and resets the
// texture-coordinate routing. Only one recorder may exist at a time.
//
// Built-in answers: glGetError pops the errors a test pushed (then GL_NO_ERROR); glGetIntegerv,
// glGetFloatv, glGetDoublev and glGetBooleanv answer the values a test set (a few limits of Mesa's
// llvmpipe by default); glGetString and gluGetString the chosen strings; glGenLists and
// glGenTextures hand out increasing names that glIsList/glIsTexture know until deleted;
// glIsEnabled follows glEnable/glDisable; gluErrorString knows the GL and GLU error texts;
// gluNewQuadric/gluNewTess/gluNewNurbsRenderer return distinct dummy handles;
// glXGetProcAddressARB returns the stub of any bound name and a do-nothing stub for other names,
// as a real driver does, unless the test marks the name missing. Any entry point's behaviour can
// be replaced with Override; everything else returns zero.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <tovaro/gl/GLBinding.h>

namespace tovaro {

struct TGLCall {
    std::string name;
    std::vector<std::string> args;  // printed as in Text()
    std::vector<double> values;     // numeric value of each argument (0 for pointers)
    std::string Text() const;       // name(arg, arg, ...)
};

class TGLRecorder {
public:
    TGLRecorder();
    ~TGLRecorder();
    TGLRecorder(const TGLRecorder&) = delete;
    TGLRecorder& operator=(const TGLRecorder&) = delete;

    // The log.
    const std::vector<TGLCall>& Calls() const { return mCalls; }
    std::vector<TGLCall> Calls(std::string_view name) const;
    // Every call as text, or only the calls of the given names.
    std::vector<std::string> Texts() const;
    std::vector<std::string> Texts(std::initializer_list<std::string_view> names) const;
    std::vector<std::string> TextsExcept(std::initializer_list<std::string_view> names) const;
    std::size_t Count(std::string_view name) const;
    std::size_t Size() const { return mCalls.size(); }
    bool Contains(std::string_view text) const;
    // The log, one call a line, for failure messages.
    std::string Dump() const;
    void Clear() { mCalls.clear(); }

    // Answers to queries.
    void PushError(GLenum error) { mErrors.push_back(error); }
    std::size_t PendingErrors() const { return mErrors.size(); }
    void SetString(GLenum name, std::string value) { mStrings[name] = std::move(value); }
    void SetGluString(GLenum name, std::string value) { mGluStrings[name] = std::move(value); }
    void SetErrorString(GLenum error, std::string text) { mErrorStrings[error] = std::move(text); }
    // What glGetIntegerv, glGetFloatv, glGetDoublev and glGetBooleanv write for pname.
    void SetValues(GLenum pname, std::vector<double> values) { mValues[pname] = std::move(values); }
    void SetInteger(GLenum pname, int value) { SetValues(pname, {double(value)}); }
    // glXGetProcAddressARB returns null for this name.
    void SetProcMissing(std::string name) { mMissingProcs.insert(std::move(name)); }
    // A current GLX context: glXGetCurrentDisplay/glXGetCurrentContext return dummy handles,
    // glXQueryVersion and glXQueryExtensionsString answer these.
    void SetGlxCurrent(int major, int minor, std::string extensions);

    bool IsEnabled(GLenum cap) const { return mEnabled.count(cap) != 0; }
    const std::set<GLuint>& LiveTextures() const { return mTextures; }
    const std::set<GLuint>& LiveLists() const { return mLists; }
    static Display* DummyDisplay();
    static GLXContext DummyContext();

    // Replaces what an entry point does (it is still logged first):
    //   rec.Override(glGetError, [] { return GLenum(GL_OUT_OF_MEMORY); });
    template <typename R, typename... A, typename F>
    void Override(R (*&entryPoint)(A...), F handler) {
        auto* slot = static_cast<std::function<R(A...)>*>(HandlerSlot(&entryPoint));
        *slot = std::function<R(A...)>(std::move(handler));
    }

    // Used by the stubs.
    static TGLRecorder* Active() { return sActive; }
    void Record(TGLCall call) { mCalls.push_back(std::move(call)); }

private:
    void* HandlerSlot(const void* entryPointVariable);
    // The logging stub of a bound entry point, as glXGetProcAddressARB hands it out.
    static GLXextFuncPtr StubOf(const std::string& name);
    void InstallDefaultAnswers();
    template <typename T>
    void AnswerValues(GLenum pname, T* out) const;

    static TGLRecorder* sActive;
    std::vector<TGLCall> mCalls;
    std::vector<GLenum> mErrors;
    std::map<GLenum, std::string> mStrings;
    std::map<GLenum, std::string> mGluStrings;
    std::map<GLenum, std::string> mErrorStrings;
    std::map<GLenum, std::vector<double>> mValues;
    std::set<std::string> mMissingProcs;
    std::set<GLenum> mEnabled;
    std::set<GLuint> mTextures;
    std::set<GLuint> mLists;
    GLuint mNextTexture = 1;
    GLuint mNextList = 1;
    std::size_t mNextHandle = 0;
    bool mGlxCurrent = false;
    int mGlxMajor = 0;
    int mGlxMinor = 0;
    std::string mGlxExtensions;
    struct TSaved;
    std::unique_ptr<TSaved> mSaved;
};

}  // namespace tovaro
