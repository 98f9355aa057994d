// The context manager: the process-wide registry of rendering contexts and the factory that
// creates contexts of the platform's class.
//
// There is one instance, ContextManager, created at start-up and freed at exit once no context
// is registered any more (a context still alive then keeps it alive, since the context will
// unregister itself later). The manager does not own the contexts it lists: every context
// registers itself on construction and unregisters on destruction. Its list is the only
// structure of the context family shared between threads under a lock.
//
// The platform layer registers its context class at start-up (RegisterContextClass); the first
// class registered is the one NewContext creates.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <tovaro/base/Classes.h>

namespace tovaro {

class TGLContext;

// What a new context is for. The platform may serve off-screen contexts with another class than
// contexts made on a device (a window needs the window system's context; a pbuffer does not).
enum TGLContextUse : std::uint8_t { cuOnDevice, cuOffscreen };

// Picks the class of a new context for a use; null leaves the choice to the registration order.
// May raise when no platform can serve the use (the error then reaches the caller of NewContext).
using TGLContextClassChooser = const TClassInfo* (*)(TGLContextUse use);

// The process-wide list of live rendering contexts and the factory of new ones (see above).
class TGLContextManager : public TObject {
    TOVARO_CLASS(TGLContextManager)
public:
    TGLContextManager() = default;

    // A new context of the first registered context class, or null when none is registered.
    // The caller owns it. With a chooser installed and several classes registered, the class it
    // picks for the use, as long as that class is registered (tests register classes of their
    // own in place of the platform's).
    std::unique_ptr<TGLContext> NewContext(TGLContextUse use = cuOnDevice);

    // Raise EGLContext "Invalid context registration" for a context already registered,
    // respectively not registered.
    void AddContext(TGLContext* context);
    void RemoveContext(TGLContext* context);

    // The registered contexts, with the lock held until UnlockContexts.
    std::vector<TGLContext*>& LockContexts();
    void UnlockContexts();
    std::int32_t RegisteredCount();

private:
    std::mutex mLock;
    std::vector<TGLContext*> mContexts;
};

// Holds the manager's lock for a scope and gives the registered contexts.
class TGLContextListLock {
public:
    explicit TGLContextListLock(TGLContextManager& manager)
        : mManager(manager), mContexts(manager.LockContexts()) {}
    ~TGLContextListLock() { mManager.UnlockContexts(); }
    TGLContextListLock(const TGLContextListLock&) = delete;
    TGLContextListLock& operator=(const TGLContextListLock&) = delete;
    std::vector<TGLContext*>& Contexts() { return mContexts; }

private:
    TGLContextManager& mManager;
    std::vector<TGLContext*>& mContexts;
};

// Null only after ShutdownContextManager found no registered context.
extern TGLContextManager* ContextManager;

// The class must derive from TGLContext and have a virtual constructor. Registering happens at
// start-up, before any other thread exists, and is not locked.
void RegisterContextClass(const TClassInfo& contextClass);
void UnRegisterContextClass(const TClassInfo& contextClass);
std::vector<const TClassInfo*> RegisteredContextClasses();
// Installed by the platform layer at start-up; null removes it.
void SetContextClassChooser(TGLContextClassChooser chooser);

// Runs at exit: frees the manager when no context is registered, otherwise leaves it to the
// contexts that are still alive.
void ShutdownContextManager();

}  // namespace tovaro
