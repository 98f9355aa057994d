#include <tovaro/gl/GLContextManager.h>

#include <algorithm>

#include <tovaro/base/Assert.h>
#include <tovaro/gl/GLContext.h>

namespace tovaro {

// Owned by this module: freed by ShutdownContextManager, or deliberately kept for the contexts
// that outlive the module end.
TGLContextManager* ContextManager = nullptr;

namespace {

// Filled from static initialisers of the platform layer, hence constructed on first use.
std::vector<const TClassInfo*>& ContextClasses() {
    static std::vector<const TClassInfo*> classes;
    return classes;
}

// Creates the manager with the module and runs the module-end rule at exit.
struct TManagerLifetime {
    TManagerLifetime() {
        // Constructed first, so the class list outlives the shutdown below.
        ContextClasses();
        if (!ContextManager) ContextManager = new TGLContextManager();
    }
    ~TManagerLifetime() { ShutdownContextManager(); }
};
TManagerLifetime gManagerLifetime;

// Set at start-up like the class list, before any other thread exists.
TGLContextClassChooser gChooser = nullptr;

}  // namespace

TOVARO_DEFINE_CLASS_INFO(TGLContextManager, TObject, nullptr)

std::unique_ptr<TGLContext> TGLContextManager::NewContext(TGLContextUse use) {
    const auto& classes = ContextClasses();
    if (classes.empty()) return nullptr;
    const TClassInfo* chosen = classes.front();
    // Asked only when there is a choice: a class registered alone (as tests do) is simply made,
    // without probing for displays.
    if (gChooser && classes.size() > 1) {
        const TClassInfo* preferred = gChooser(use);
        if (preferred && std::find(classes.begin(), classes.end(), preferred) != classes.end())
            chosen = preferred;
    }
    std::unique_ptr<TObject> object = chosen->Create();
    std::unique_ptr<TGLContext> context(dynamic_cast<TGLContext*>(object.get()));
    if (context) object.release();
    return context;
}

void TGLContextManager::AddContext(TGLContext* context) {
    std::lock_guard guard(mLock);
    if (std::find(mContexts.begin(), mContexts.end(), context) != mContexts.end())
        throw EGLContext("Invalid context registration");
    mContexts.push_back(context);
}

void TGLContextManager::RemoveContext(TGLContext* context) {
    std::lock_guard guard(mLock);
    auto it = std::find(mContexts.begin(), mContexts.end(), context);
    if (it == mContexts.end()) throw EGLContext("Invalid context registration");
    mContexts.erase(it);
}

std::vector<TGLContext*>& TGLContextManager::LockContexts() {
    mLock.lock();
    return mContexts;
}

void TGLContextManager::UnlockContexts() { mLock.unlock(); }

std::int32_t TGLContextManager::RegisteredCount() {
    std::lock_guard guard(mLock);
    return static_cast<std::int32_t>(mContexts.size());
}

void RegisterContextClass(const TClassInfo& contextClass) {
    Assert(contextClass.InheritsFrom(TGLContext::StaticClass()),
           "RegisterContextClass: a context class must derive from TGLContext");
    Assert(contextClass.factory != nullptr,
           "RegisterContextClass: a context class needs a virtual constructor");
    auto& classes = ContextClasses();
    if (std::find(classes.begin(), classes.end(), &contextClass) == classes.end())
        classes.push_back(&contextClass);
}

void UnRegisterContextClass(const TClassInfo& contextClass) {
    auto& classes = ContextClasses();
    classes.erase(std::remove(classes.begin(), classes.end(), &contextClass), classes.end());
}

std::vector<const TClassInfo*> RegisteredContextClasses() { return ContextClasses(); }

void SetContextClassChooser(TGLContextClassChooser chooser) { gChooser = chooser; }

void ShutdownContextManager() {
    if (ContextManager && ContextManager->RegisteredCount() == 0) {
        delete ContextManager;
        ContextManager = nullptr;
    }
    ContextClasses().clear();
}

}  // namespace tovaro
