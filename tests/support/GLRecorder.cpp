/*
 * Points every GL entry-point variable at a stub that logs the call, and puts the variables back
 * at the end. The list in GLEntryPoints.inc is included again and again under different
 * definitions of TOVARO_GL_ENTRY, so stubs, handler slots, lookup tables and saved pointers all
 * come from one list. A stub finds the recorder through sActive, records the call first, then runs
 * the handler for that entry point or returns zero. Handlers are globals that outlast a recorder,
 * so they are cleared at both ends of its life.
 */
#include "support/GLRecorder.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include <tovaro/base/Assert.h>
#include <tovaro/gl/GLExtensions.h>
#include <tovaro/gl/TexCoordRouting.h>
#include "support/GLRecorderFormat.h"

namespace tovaro {

namespace {

// For void the return statement is dropped at compile time, so one stub body can end in return
// Zero<ret>() for every return type.
template <typename R>
R Zero() {
    if constexpr (!std::is_void_v<R>) return R{};
}

// One handler slot and one logging stub per entry point.
#define TOVARO_GL_ENTRY(group, ret, name, params, args, fmt)                                 \
    std::function<std::remove_pointer_t<decltype(tovaro::name)>> gHandler_##name;           \
    ret Stub_##name params {                                                                 \
        if (TGLRecorder* recorder = TGLRecorder::Active()) {                                 \
            recorder->Record(glrecorder_detail::MakeCall(#name, fmt, std::forward_as_tuple args)); \
            if (gHandler_##name) return gHandler_##name args;                                \
        }                                                                                    \
        return Zero<ret>();                                                                  \
    }
#include <tovaro/gl/GLEntryPoints.inc>
#undef TOVARO_GL_ENTRY

// The keys are views of string literals, which live as long as the program, so the map needs no
// copies of the names.
const std::unordered_map<std::string_view, GLXextFuncPtr>& StubsByName() {
    static const std::unordered_map<std::string_view, GLXextFuncPtr> stubs = {
#define TOVARO_GL_ENTRY(group, ret, name, params, args, fmt) \
    {#name, reinterpret_cast<GLXextFuncPtr>(&Stub_##name)},
#include <tovaro/gl/GLEntryPoints.inc>
#undef TOVARO_GL_ENTRY
    };
    return stubs;
}

// Keyed by the address of the variable, not by the pointer in it, which changes when stubs are
// installed. Override casts the slot back with the signature deduced from the same variable, so
// the types agree.
const std::unordered_map<const void*, void*>& HandlersByVariable() {
    static const std::unordered_map<const void*, void*> slots = {
#define TOVARO_GL_ENTRY(group, ret, name, params, args, fmt) \
    {static_cast<const void*>(&tovaro::name), static_cast<void*>(&gHandler_##name)},
#include <tovaro/gl/GLEntryPoints.inc>
#undef TOVARO_GL_ENTRY
    };
    return slots;
}

// An empty handler tests false in the stub, which then returns zero.
void ClearHandlers() {
#define TOVARO_GL_ENTRY(group, ret, name, params, args, fmt) gHandler_##name = nullptr;
#include <tovaro/gl/GLEntryPoints.inc>
#undef TOVARO_GL_ENTRY
}

// Addresses that only need to be distinct and non-null.
char gDummyObjects[256];

// The index wraps at 256, so index 256 gives the same address as 0. The handles must never be
// dereferenced.
template <typename T>
T* DummyHandle(std::size_t index) {
    return reinterpret_cast<T*>(&gDummyObjects[index % sizeof gDummyObjects]);
}

bool MatchesAny(const TGLCall& call, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), call.name) != names.end();
}

}  // namespace

// The initializers copy the globals at the moment of construction, so this has to be built before
// the constructor changes any of them; later it would save the stubs as the originals.
struct TGLRecorder::TSaved {
#define TOVARO_GL_ENTRY(group, ret, name, params, args, fmt) decltype(tovaro::name) name = tovaro::name;
#include <tovaro/gl/GLEntryPoints.inc>
#undef TOVARO_GL_ENTRY
    // Held by position in the order of AllGLFlags(), which has to be the same when the destructor
    // writes the flags back.
    std::vector<bool> flags;
    TGLExtensionResolver resolver = ExtensionResolver;
    std::string decoratedVendor = DecoratedExportVendor;
};

TGLRecorder* TGLRecorder::sActive = nullptr;

std::string TGLCall::Text() const {
    std::string text = name + "(";
    for (std::size_t i = 0; i < args.size(); ++i) text += (i ? ", " : "") + args[i];
    return text + ")";
}

TGLRecorder::TGLRecorder() {
    // A second recorder would save the stubs of the first as the real entry points. The check
    // comes before anything is changed.
    Assert(sActive == nullptr, "TGLRecorder: only one recorder may exist at a time");
    mSaved = std::make_unique<TSaved>();
    for (const TGLFlag& flag : AllGLFlags()) mSaved->flags.push_back(*flag.flag);
#define TOVARO_GL_ENTRY(group, ret, name, params, args, fmt) tovaro::name = &Stub_##name;
#include <tovaro/gl/GLEntryPoints.inc>
#undef TOVARO_GL_ENTRY
    // Has to come before InstallDefaultAnswers, or it would wipe the handlers set there.
    ClearHandlers();
    sActive = this;
    InstallDefaultAnswers();
    ResetTexCoordRouting();
}

TGLRecorder::~TGLRecorder() {
    // From here a stub still called through a kept pointer logs nothing and returns zero, instead
    // of reaching a dying recorder.
    sActive = nullptr;
    ClearHandlers();
#define TOVARO_GL_ENTRY(group, ret, name, params, args, fmt) tovaro::name = mSaved->name;
#include <tovaro/gl/GLEntryPoints.inc>
#undef TOVARO_GL_ENTRY
    std::size_t i = 0;
    for (const TGLFlag& flag : AllGLFlags()) *flag.flag = mSaved->flags[i++];
    ExtensionResolver = mSaved->resolver;
    DecoratedExportVendor = mSaved->decoratedVendor;
    ResetTexCoordRouting();
}

GLXextFuncPtr TGLRecorder::StubOf(const std::string& name) {
    auto found = StubsByName().find(name);
    return found == StubsByName().end() ? nullptr : found->second;
}

void* TGLRecorder::HandlerSlot(const void* entryPointVariable) {
    auto found = HandlersByVariable().find(entryPointVariable);
    // An address outside the table has no slot to return, so it fails here.
    Assert(found != HandlersByVariable().end(),
           "TGLRecorder.Override: not an entry-point variable of the binding");
    return found->second;
}

std::vector<TGLCall> TGLRecorder::Calls(std::string_view name) const {
    std::vector<TGLCall> result;
    for (const TGLCall& call : mCalls)
        if (call.name == name) result.push_back(call);
    return result;
}

std::vector<std::string> TGLRecorder::Texts() const {
    std::vector<std::string> result;
    for (const TGLCall& call : mCalls) result.push_back(call.Text());
    return result;
}

std::vector<std::string> TGLRecorder::Texts(std::initializer_list<std::string_view> names) const {
    std::vector<std::string> result;
    for (const TGLCall& call : mCalls)
        if (MatchesAny(call, names)) result.push_back(call.Text());
    return result;
}

std::vector<std::string> TGLRecorder::TextsExcept(std::initializer_list<std::string_view> names) const {
    std::vector<std::string> result;
    for (const TGLCall& call : mCalls)
        if (!MatchesAny(call, names)) result.push_back(call.Text());
    return result;
}

std::size_t TGLRecorder::Count(std::string_view name) const {
    return std::count_if(mCalls.begin(), mCalls.end(),
                         [&](const TGLCall& call) { return call.name == name; });
}

// Compares the whole text of a call, so "glEnable" does not match "glEnable(GL_LIGHTING)".
bool TGLRecorder::Contains(std::string_view text) const {
    return std::any_of(mCalls.begin(), mCalls.end(),
                       [&](const TGLCall& call) { return call.Text() == text; });
}

std::string TGLRecorder::Dump() const {
    std::string text;
    for (const TGLCall& call : mCalls) text += call.Text() + "\n";
    return text;
}

void TGLRecorder::SetGlxCurrent(int major, int minor, std::string extensions) {
    mGlxCurrent = true;
    mGlxMajor = major;
    mGlxMinor = minor;
    mGlxExtensions = std::move(extensions);
}

// Indices 0 and 1 give display and context different addresses.
Display* TGLRecorder::DummyDisplay() { return DummyHandle<Display>(0); }

GLXContext TGLRecorder::DummyContext() { return DummyHandle<GLXContextRec>(1); }

}  // namespace tovaro
