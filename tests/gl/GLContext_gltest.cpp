// Contexts, handles and the context manager against the GL call recorder. The platform side is a
// fake context class that logs its hook calls, so the order of activations, deletions and
// switches can be read from one log.
#include "gl/GLContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/Exceptions.h"
#include "gl/GLContextHandles.h"
#include "gl/GLContextManager.h"
#include "support/GLRecorder.h"

namespace tovaro {
namespace {

using Texts = std::vector<std::string>;

// The platform hooks, logged as "<name>.<hook>" in one shared log.
class TFakeContext : public TGLContext {
    TOVARO_CLASS(TFakeContext)
public:
    explicit TFakeContext(std::string name = "ctx", Texts* log = nullptr)
        : mName(std::move(name)), mLog(log) {}
    ~TFakeContext() override { DestroyOnFree(); }

    bool HasPlatformContext() const override { return mCreated; }
    void PresentFrame() override { Log("present"); }

    bool failMakeCurrent = false;
    bool failCreate = false;

protected:
    void PlatformMakeCurrent() override {
        if (failMakeCurrent) throw EGLContext("Context activation failed: 0");
        Log("make");
    }
    void PlatformReleaseCurrent() override { Log("release"); }
    void PlatformCreate(TGLDeviceHandle device) override {
        if (failCreate) throw EOSError("no pixel format");
        Log("create " + std::to_string(device));
        mCreated = true;
        SetAcceleration(haHardware);
    }
    void PlatformCreateOffscreen(TGLDeviceHandle, std::int32_t w, std::int32_t h) override {
        Log("offscreen " + std::to_string(w) + "x" + std::to_string(h));
        mCreated = true;
    }
    void PlatformShare(TGLContext* other) override {
        Log("share " + static_cast<TFakeContext*>(other)->mName);
    }
    void PlatformDestroy() override {
        Log("destroy");
        mCreated = false;
    }

private:
    void Log(const std::string& what) {
        if (mLog) mLog->push_back(mName + "." + what);
    }
    std::string mName;
    Texts* mLog;
    bool mCreated = false;
};

TOVARO_DEFINE_CLASS_INFO(TFakeContext, TGLContext,
                         [](TObject*) -> TObject* { return new TFakeContext(); })

std::unique_ptr<TFakeContext> Created(const std::string& name, Texts* log = nullptr) {
    auto c = std::make_unique<TFakeContext>(name, log);
    c->CreateOnDevice(1);
    if (log) log->clear();
    return c;
}

// Catches the exception type E and returns its message, or fails the test.
template <class E>
std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const E& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("wrong exception: ") + e.what();
    }
    return "no exception";
}

// Keeps the test from leaving its thread with a context current when an expectation fails.
struct TCurrentReset {
    ~TCurrentReset() {
        if (TGLContext* c = CurrentContext()) c->SetCurrentState(false);
    }
};

TEST(GLContextActivation, NestingCallsThePlatformOnceEachWay) {
    Texts log;
    auto c = Created("a", &log);
    c->MakeCurrent();
    c->MakeCurrent();
    c->MakeCurrent();
    EXPECT_EQ(c->ActivationCount(), 3);
    EXPECT_EQ(CurrentContext(), c.get());
    c->ReleaseCurrent();
    c->ReleaseCurrent();
    EXPECT_EQ(log, Texts{"a.make"});
    EXPECT_TRUE(c->IsActive());
    c->ReleaseCurrent();
    EXPECT_EQ(log, (Texts{"a.make", "a.release"}));
    EXPECT_EQ(CurrentContext(), nullptr);
    EXPECT_FALSE(c->IsActive());
}

TEST(GLContextActivation, CurrentContextBelongsToTheThread) {
    TCurrentReset reset;
    auto c = Created("a");
    c->MakeCurrent();
    TGLContext* seenElsewhere = c.get();
    std::string elsewhereError;
    std::thread([&] {
        seenElsewhere = CurrentContext();
        elsewhereError = MessageOf<EAssertionFailed>([&] { c->MakeCurrent(); });
    }).join();
    EXPECT_EQ(seenElsewhere, nullptr);
    EXPECT_NE(elsewhereError.find("TGLContext.MakeCurrent: the context is active on another thread"),
              std::string::npos)
        << elsewhereError;
    EXPECT_EQ(c->ActivationCount(), 1);
    c->ReleaseCurrent();
}

TEST(GLContextActivation, FailedPlatformActivationLeavesTheCountAtZero) {
    auto c = Created("a");
    c->failMakeCurrent = true;
    EXPECT_THROW(c->MakeCurrent(), EGLContext);
    EXPECT_EQ(c->ActivationCount(), 0);
    EXPECT_EQ(CurrentContext(), nullptr);
}

TEST(GLContextActivation, SetCurrentStateReachesTheWantedState) {
    Texts log;
    auto c = Created("a", &log);
    c->SetCurrentState(true);
    c->SetCurrentState(true);
    EXPECT_EQ(c->ActivationCount(), 1);
    c->MakeCurrent();
    c->MakeCurrent();
    c->SetCurrentState(false);
    EXPECT_EQ(c->ActivationCount(), 0);
    EXPECT_EQ(log, (Texts{"a.make", "a.release"}));
}

TEST(GLContextMisuse, MessagesOfEachMisuse) {
    TCurrentReset reset;
    struct Case {
        const char* what;
        std::function<void(TFakeContext& created, TFakeContext& uncreated)> action;
        std::string message;
    };
    const Case cases[] = {
        {"create twice", [](TFakeContext& c, TFakeContext&) { c.CreateOnDevice(2); },
         "Context already created"},
        {"offscreen on a created context",
         [](TFakeContext& c, TFakeContext&) { c.CreateOffscreen(0, 8, 8); },
         "Context already created"},
        {"activate without platform context",
         [](TFakeContext&, TFakeContext& u) { u.MakeCurrent(); }, "Context not created"},
        {"share from an uncreated context",
         [](TFakeContext& c, TFakeContext& u) { u.ShareObjectsWith(&c); }, "Context not created"},
        {"share with an uncreated context",
         [](TFakeContext& c, TFakeContext& u) { c.ShareObjectsWith(&u); }, "Context not created"},
        {"release more often than made current",
         [](TFakeContext& c, TFakeContext&) {
             c.MakeCurrent();
             c.ReleaseCurrent();
             c.ReleaseCurrent();
         },
         "Unbalanced context activations"},
        {"register twice", [](TFakeContext& c, TFakeContext&) { ContextManager->AddContext(&c); },
         "Invalid context registration"},
        {"unregister twice",
         [](TFakeContext&, TFakeContext& u) {
             ContextManager->RemoveContext(&u);
             try {
                 ContextManager->RemoveContext(&u);
             } catch (...) {
                 ContextManager->AddContext(&u);
                 throw;
             }
         },
         "Invalid context registration"},
    };
    for (const Case& c : cases) {
        TFakeContext created("c"), uncreated("u");
        created.CreateOnDevice(1);
        EXPECT_EQ(MessageOf<EGLContext>([&] { c.action(created, uncreated); }), c.message)
            << c.what;
        EXPECT_EQ(created.ActivationCount(), 0) << c.what;
    }
}

TEST(GLContextMisuse, WishesCannotChangeWhileActive) {
    struct Case {
        const char* what;
        std::function<void(TGLContext&)> set;
        std::function<bool(const TGLContext&)> unchanged;
    };
    const Case cases[] = {
        {"ColorBitCount", [](TGLContext& c) { c.SetColorBitCount(16); },
         [](const TGLContext& c) { return c.ColorBitCount() == 32; }},
        {"AlphaBitCount", [](TGLContext& c) { c.SetAlphaBitCount(8); },
         [](const TGLContext& c) { return c.AlphaBitCount() == 0; }},
        {"DepthBitCount", [](TGLContext& c) { c.SetDepthBitCount(24); },
         [](const TGLContext& c) { return c.DepthBitCount() == 0; }},
        {"StencilBitCount", [](TGLContext& c) { c.SetStencilBitCount(8); },
         [](const TGLContext& c) { return c.StencilBitCount() == 0; }},
        {"AccumBitCount", [](TGLContext& c) { c.SetAccumBitCount(64); },
         [](const TGLContext& c) { return c.AccumBitCount() == 0; }},
        {"AuxBufferCount", [](TGLContext& c) { c.SetAuxBufferCount(2); },
         [](const TGLContext& c) { return c.AuxBufferCount() == 0; }},
        {"AntiAliasing", [](TGLContext& c) { c.SetAntiAliasing(aa4x); },
         [](const TGLContext& c) { return c.AntiAliasing() == aaDefault; }},
        {"ContextFlags", [](TGLContext& c) { c.SetContextFlags({rcfDoubleBuffered}); },
         [](const TGLContext& c) { return c.ContextFlags() == TRenderContextFlags{}; }},
    };
    for (const Case& c : cases) {
        auto context = Created("a");
        context->MakeCurrent();
        EXPECT_EQ(MessageOf<EGLContext>([&] { c.set(*context); }), "Cannot alter an active context")
            << c.what;
        EXPECT_TRUE(c.unchanged(*context)) << c.what;
        context->ReleaseCurrent();
        // Created but not current: the change is taken.
        c.set(*context);
        EXPECT_FALSE(c.unchanged(*context)) << c.what;
    }
}

TEST(GLContextMisuse, ProgrammingErrorsAreAssertions) {
    TCurrentReset reset;
    TGLRecorder rec;
    struct Case {
        const char* what;
        std::function<void(TFakeContext& a, TFakeContext& b, TGLListHandle& h)> action;
        const char* message;
    };
    const Case cases[] = {
        {"a second context made current on the same thread",
         [](TFakeContext& a, TFakeContext& b, TGLListHandle&) {
             a.MakeCurrent();
             b.MakeCurrent();
         },
         "TGLContext.MakeCurrent: another context is active on this thread"},
        {"allocate without a current context",
         [](TFakeContext&, TFakeContext&, TGLListHandle& h) { h.Allocate(); },
         "TGLContextHandle.Allocate: no context is current"},
        {"allocate a full handle",
         [](TFakeContext& a, TFakeContext&, TGLListHandle& h) {
             a.MakeCurrent();
             h.Allocate();
             h.Allocate();
         },
         "TGLContextHandle.Allocate: the handle already holds a name"},
    };
    for (const Case& c : cases) {
        TFakeContext a("a"), b("b");
        a.CreateOnDevice(1);
        b.CreateOnDevice(2);
        TGLListHandle handle;
        std::string message;
        try {
            c.action(a, b, handle);
            message = "no exception";
        } catch (const Exception& e) {
            message = e.what();
        }
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.what << ": " << message;
        if (CurrentContext()) CurrentContext()->SetCurrentState(false);
    }
}

TEST(GLContextMisuse, ReleaseOfAContextCurrentOnlyOnAnotherThreadIsAnAssertion) {
    auto c = Created("a");
    std::thread([&] { c->MakeCurrent(); }).join();
    // The other thread has ended with the context still counted as active there.
    std::string message = MessageOf<EAssertionFailed>([&] { c->ReleaseCurrent(); });
    EXPECT_EQ(message.rfind("TGLContext.ReleaseCurrent: the context is not current on this thread", 0),
              0u)
        << message;
    EXPECT_EQ(c->ActivationCount(), 1);
}

TEST(GLContextLifecycle, CreationJoinsItsOwnShareGroupAndDestructionResets) {
    Texts log;
    TFakeContext c("a", &log);
    EXPECT_TRUE(c.ShareGroup().empty());
    c.CreateOnDevice(7);
    EXPECT_EQ(c.ShareGroup(), std::vector<TGLContext*>{&c});
    EXPECT_EQ(c.Acceleration(), haHardware);
    c.DestroyPlatformContext();
    EXPECT_TRUE(c.ShareGroup().empty());
    EXPECT_EQ(c.Acceleration(), haUnknown);
    // It can be created again.
    c.CreateOffscreen(0, 64, 32);
    EXPECT_EQ(log, (Texts{"a.create 7", "a.make", "a.release", "a.destroy", "a.offscreen 64x32"}));
}

TEST(GLContextLifecycle, FailedCreationLeavesTheContextUncreated) {
    TFakeContext c("a");
    c.failCreate = true;
    EXPECT_THROW(c.CreateOnDevice(1), EOSError);
    EXPECT_FALSE(c.HasPlatformContext());
    EXPECT_TRUE(c.ShareGroup().empty());
}

TEST(GLContextLifecycle, DestroyingANestedCurrentContextReleasesItFully) {
    Texts log;
    auto c = Created("a", &log);
    c->MakeCurrent();
    c->MakeCurrent();
    c->MakeCurrent();
    c->DestroyPlatformContext();
    EXPECT_EQ(CurrentContext(), nullptr);
    EXPECT_EQ(c->ActivationCount(), 0);
    EXPECT_EQ(log, (Texts{"a.make", "a.release", "a.destroy"}));
}

TEST(GLContextLifecycle, DestroyingUnderAnotherCurrentContextKeepsThatOneCurrent) {
    TCurrentReset reset;
    Texts log;
    auto a = Created("a", &log);
    auto b = Created("b", &log);
    b->MakeCurrent();
    b->MakeCurrent();
    log.clear();
    a->DestroyPlatformContext();
    EXPECT_EQ(log, (Texts{"b.release", "a.make", "a.release", "a.destroy", "b.make"}));
    EXPECT_EQ(CurrentContext(), b.get());
    // The whole nesting survives: two releases are still owed.
    EXPECT_EQ(b->ActivationCount(), 2);
    b->ReleaseCurrent();
    b->ReleaseCurrent();
    EXPECT_EQ(CurrentContext(), nullptr);
}

TEST(GLContextSharing, MembersHoldTheSameListAndForgetADestroyedOne) {
    Texts log;
    auto a = Created("a", &log);
    auto b = Created("b", &log);
    auto c = Created("c", &log);
    a->ShareObjectsWith(b.get());
    a->ShareObjectsWith(c.get());
    const std::vector<TGLContext*> all{a.get(), b.get(), c.get()};
    EXPECT_EQ(a->ShareGroup(), all);
    EXPECT_EQ(b->ShareGroup(), all);
    EXPECT_EQ(c->ShareGroup(), all);
    EXPECT_EQ(b->FirstSharingContext(), a.get());
    // Sharing again changes nothing but still asks the platform.
    a->ShareObjectsWith(b.get());
    EXPECT_EQ(a->ShareGroup(), all);
    EXPECT_EQ(log, (Texts{"a.share b", "a.share c", "a.share b"}));

    b->DestroyPlatformContext();
    const std::vector<TGLContext*> rest{a.get(), c.get()};
    EXPECT_EQ(a->ShareGroup(), rest);
    EXPECT_EQ(c->ShareGroup(), rest);
    c.reset();
    EXPECT_EQ(a->ShareGroup(), std::vector<TGLContext*>{a.get()});
}

TEST(GLContextSharing, SharingJoinsWholeGroups) {
    auto a = Created("a");
    auto b = Created("b");
    auto c = Created("c");
    auto d = Created("d");
    a->ShareObjectsWith(b.get());
    c->ShareObjectsWith(d.get());
    b->ShareObjectsWith(c.get());
    // b held a's list [a, b]; c's group [c, d] follows it.
    const std::vector<TGLContext*> all{a.get(), b.get(), c.get(), d.get()};
    for (TGLContext* member : all) EXPECT_EQ(member->ShareGroup(), all);
}

TEST(GLContextHandles, ListAndTextureHandlesUseTheirGLCalls) {
    TCurrentReset reset;
    TGLRecorder rec;
    auto c = Created("a");
    c->MakeCurrent();
    TGLListHandle list;
    TGLTextureHandle texture;
    list.Allocate();
    texture.Allocate();
    EXPECT_EQ(rec.Texts({"glGenLists", "glGenTextures"}),
              (Texts{"glGenLists(1)", "glGenTextures(1, ptr)"}));
    EXPECT_EQ(list.OwnerContext(), c.get());
    EXPECT_EQ(texture.OwnerContext(), c.get());
    EXPECT_EQ(c->OwnedHandles(), (std::vector<TGLContextHandle*>{&list, &texture}));
    const std::string listName = std::to_string(list.GLName());
    const std::string textureName = std::to_string(texture.GLName());
    ASSERT_EQ(rec.LiveLists().count(list.GLName()), 1u);
    ASSERT_EQ(rec.LiveTextures().count(texture.GLName()), 1u);

    rec.Clear();
    list.Release();
    // Drain (one read answers "no error"), delete, check.
    EXPECT_EQ(rec.Texts(), (Texts{"glGetError()", "glDeleteLists(" + listName + ", 1)", "glGetError()"}));
    rec.Clear();
    texture.Release();
    EXPECT_EQ(rec.Texts(),
              (Texts{"glGetError()", "glDeleteTextures(1, {" + textureName + "})", "glGetError()"}));
    EXPECT_EQ(list.GLName(), 0u);
    EXPECT_EQ(texture.OwnerContext(), nullptr);
    EXPECT_TRUE(c->OwnedHandles().empty());
    EXPECT_TRUE(rec.LiveLists().empty());
    EXPECT_TRUE(rec.LiveTextures().empty());
    rec.Clear();
    list.Release();
    EXPECT_EQ(rec.Size(), 0u) << "an empty handle releases nothing";
    c->ReleaseCurrent();
}

TEST(GLContextHandles, TextureDeletionReadsTheOldErrorOnceAndReportsItsOwn) {
    TCurrentReset reset;
    TGLRecorder rec;
    auto c = Created("a");
    c->MakeCurrent();
    TGLTextureHandle texture;
    texture.Allocate();
    // A stale error of the caller's is swallowed by the one read; an error pushed behind it
    // stands for one raised by the deletion.
    rec.PushError(GL_INVALID_VALUE);
    rec.PushError(GL_INVALID_OPERATION);
    EXPECT_EQ(MessageOf<EOpenGLError>([&] { texture.Release(); }), "invalid operation");
    EXPECT_EQ(texture.GLName(), 0u) << "the handle is empty even though the deletion complained";
    EXPECT_TRUE(c->OwnedHandles().empty());
    c->ReleaseCurrent();
}

struct TVirtualOwner {
    std::vector<std::string> calls;
    std::uint32_t nextName = 40;
    void Allocate(TGLVirtualHandle* sender, std::uint32_t& name) {
        calls.push_back("allocate in " + std::string(CurrentContext() ? "a context" : "none"));
        (void)sender;
        name = nextName++;
    }
    void Release(TGLVirtualHandle*, std::uint32_t& name) {
        calls.push_back("release " + std::to_string(name));
    }
};

TEST(GLContextHandles, VirtualHandleCallsItsOwnersEvents) {
    TCurrentReset reset;
    TGLRecorder rec;
    auto c = Created("a");
    c->MakeCurrent();
    TVirtualOwner owner;
    TGLVirtualHandle handle;
    handle.SetAllocateCallback(TGLVirtualHandleEvent::Bind<&TVirtualOwner::Allocate>(&owner));
    handle.SetReleaseCallback(TGLVirtualHandleEvent::Bind<&TVirtualOwner::Release>(&owner));
    handle.Allocate();
    EXPECT_EQ(handle.GLName(), 40u);
    handle.Release();
    EXPECT_EQ(owner.calls, (Texts{"allocate in a context", "release 40"}));
    EXPECT_EQ(handle.GLName(), 0u);

    // Without an allocate event the name stays 0: the handle is empty and not listed.
    TGLVirtualHandle bare;
    bare.Allocate();
    EXPECT_EQ(bare.GLName(), 0u);
    EXPECT_EQ(bare.OwnerContext(), nullptr);
    EXPECT_TRUE(c->OwnedHandles().empty());
    c->ReleaseCurrent();
}

TEST(GLContextHandles, DestroyingASharingContextHandsHandlesToTheHeir) {
    TGLRecorder rec;
    Texts log;
    auto a = Created("a", &log);
    auto b = Created("b", &log);
    a->ShareObjectsWith(b.get());
    TGLListHandle first, second;
    a->MakeCurrent();
    first.Allocate();
    second.Allocate();
    a->ReleaseCurrent();
    const std::uint32_t firstName = first.GLName(), secondName = second.GLName();
    rec.Clear();
    a->DestroyPlatformContext();
    EXPECT_EQ(rec.Count("glDeleteLists"), 0u);
    EXPECT_EQ(first.GLName(), firstName);
    EXPECT_EQ(second.GLName(), secondName);
    EXPECT_EQ(first.OwnerContext(), b.get());
    // Handed over from the last to the first.
    EXPECT_EQ(b->OwnedHandles(), (std::vector<TGLContextHandle*>{&second, &first}));
    EXPECT_TRUE(a->OwnedHandles().empty());

    // A later release deletes the name in the heir.
    log.clear();
    first.Release();
    EXPECT_EQ(rec.Texts({"glDeleteLists"}), Texts{"glDeleteLists(" + std::to_string(firstName) + ", 1)"});
    EXPECT_EQ(log, (Texts{"b.make", "b.release"}));
    EXPECT_EQ(b->OwnedHandles(), std::vector<TGLContextHandle*>{&second});
}

TEST(GLContextHandles, DestroyingTheLastContextOfAGroupDeletesEveryName) {
    TGLRecorder rec;
    Texts log;
    auto a = Created("a", &log);
    TGLListHandle list;
    TGLTextureHandle texture;
    a->MakeCurrent();
    list.Allocate();
    texture.Allocate();
    a->ReleaseCurrent();
    const std::uint32_t listName = list.GLName(), textureName = texture.GLName();
    rec.Clear();
    log.clear();
    a->DestroyPlatformContext();
    // Last handle first, with the dying context current.
    EXPECT_EQ(rec.Texts({"glDeleteLists", "glDeleteTextures"}),
              (Texts{"glDeleteTextures(1, {" + std::to_string(textureName) + "})",
                     "glDeleteLists(" + std::to_string(listName) + ", 1)"}));
    EXPECT_EQ(log, (Texts{"a.make", "a.release", "a.destroy"}));
    EXPECT_EQ(list.GLName(), 0u);
    EXPECT_EQ(texture.OwnerContext(), nullptr);
    EXPECT_TRUE(rec.LiveLists().empty());
    EXPECT_TRUE(rec.LiveTextures().empty());
}

TEST(GLContextHandles, AFailedDeletionDoesNotStopTheDestruction) {
    TGLRecorder rec;
    Texts log;
    auto a = Created("a", &log);
    TGLListHandle first, second;
    a->MakeCurrent();
    first.Allocate();
    second.Allocate();
    a->ReleaseCurrent();
    log.clear();
    // second is deleted first; its deletion reports an error.
    int deletions = 0;
    rec.Override(glDeleteLists, [&](GLuint, GLsizei) {
        if (deletions++ == 0) rec.PushError(GL_INVALID_OPERATION);
    });
    EXPECT_EQ(MessageOf<EOpenGLError>([&] { a->DestroyPlatformContext(); }), "invalid operation");
    EXPECT_EQ(deletions, 2);
    EXPECT_EQ(first.GLName(), 0u);
    EXPECT_EQ(second.GLName(), 0u);
    EXPECT_FALSE(a->HasPlatformContext());
    EXPECT_EQ(log, (Texts{"a.make", "a.release", "a.destroy"}));
}

TEST(GLContextHandles, ReleaseFromAnUnrelatedContextSwitchesToTheOwnerAndBack) {
    TCurrentReset reset;
    TGLRecorder rec;
    Texts log;
    auto owner = Created("owner", &log);
    auto other = Created("other", &log);
    TGLListHandle handle;
    owner->MakeCurrent();
    handle.Allocate();
    owner->ReleaseCurrent();
    other->MakeCurrent();
    other->MakeCurrent();
    log.clear();
    rec.Clear();
    handle.Release();
    EXPECT_EQ(log, (Texts{"other.release", "owner.make", "owner.release", "other.make"}));
    EXPECT_EQ(rec.Count("glDeleteLists"), 1u);
    EXPECT_EQ(CurrentContext(), other.get());
    EXPECT_EQ(other->ActivationCount(), 2);
    EXPECT_TRUE(owner->OwnedHandles().empty());
    other->SetCurrentState(false);
}

TEST(GLContextHandles, ReleaseInASharingContextDeletesWithoutSwitching) {
    TCurrentReset reset;
    TGLRecorder rec;
    Texts log;
    auto owner = Created("owner", &log);
    auto other = Created("other", &log);
    owner->ShareObjectsWith(other.get());
    TGLListHandle handle;
    owner->MakeCurrent();
    handle.Allocate();
    owner->ReleaseCurrent();
    other->MakeCurrent();
    log.clear();
    handle.Release();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(rec.Count("glDeleteLists"), 1u);
    other->ReleaseCurrent();
}

TEST(GLContextHandles, ReleaseWithNoCurrentContextVisitsTheOwner) {
    TGLRecorder rec;
    Texts log;
    auto owner = Created("owner", &log);
    auto handle = std::make_unique<TGLTextureHandle>();
    owner->MakeCurrent();
    handle->Allocate();
    owner->ReleaseCurrent();
    log.clear();
    handle.reset();  // the destructor releases
    EXPECT_EQ(log, (Texts{"owner.make", "owner.release"}));
    EXPECT_TRUE(rec.LiveTextures().empty());
    EXPECT_TRUE(owner->OwnedHandles().empty());
    EXPECT_EQ(CurrentContext(), nullptr);
}

TEST(GLContextHandles, AHandleThatCannotReachItsOwnerStaysHeld) {
    TGLRecorder rec;
    auto owner = Created("owner");
    TGLListHandle handle;
    owner->MakeCurrent();
    handle.Allocate();
    owner->ReleaseCurrent();
    owner->failMakeCurrent = true;
    EXPECT_THROW(handle.Release(), EGLContext);
    EXPECT_NE(handle.GLName(), 0u);
    EXPECT_EQ(owner->OwnedHandles(), std::vector<TGLContextHandle*>{&handle});
    owner->failMakeCurrent = false;
    handle.Release();
    EXPECT_EQ(handle.GLName(), 0u);
}

TEST(GLErrors, RaisePendingGLErrorUsesTheGLUTextOfTheFirstError) {
    TGLRecorder rec;
    EXPECT_NO_THROW(RaisePendingGLError());
    EXPECT_EQ(rec.Count("glGetError"), 1u);

    rec.Clear();
    rec.PushError(GL_OUT_OF_MEMORY);
    rec.PushError(GL_INVALID_ENUM);
    EXPECT_EQ(MessageOf<EOpenGLError>([] { RaisePendingGLError(); }), "out of memory");
    EXPECT_EQ(rec.PendingErrors(), 0u) << "the queue is drained";
    EXPECT_EQ(rec.Texts({"gluErrorString"}), Texts{"gluErrorString(GL_OUT_OF_MEMORY)"});

    // An implementation that never clears its error: one read, at most 7 more, then the error.
    rec.Clear();
    rec.Override(glGetError, [] { return GLenum(GL_INVALID_VALUE); });
    EXPECT_EQ(MessageOf<EOpenGLError>([] { RaisePendingGLError(); }), "invalid value");
    EXPECT_EQ(rec.Count("glGetError"), 8u);
}

TEST(GLErrors, AnErrorGLUDoesNotKnowStillHasAMessage) {
    TGLRecorder rec;
    rec.PushError(0x1234);
    EXPECT_EQ(MessageOf<EOpenGLError>([] { RaisePendingGLError(); }), "Unknown OpenGL error 0x1234");
}

TEST(GLErrors, DrainGLErrorsReadsAtMostSevenTimes) {
    struct Case {
        int pending;
        std::size_t reads;
    };
    const Case cases[] = {{0, 1}, {1, 2}, {6, 7}, {7, 7}, {10, 7}};
    for (const Case& c : cases) {
        TGLRecorder rec;
        for (int i = 0; i < c.pending; ++i) rec.PushError(GL_INVALID_ENUM);
        DrainGLErrors();
        EXPECT_EQ(rec.Count("glGetError"), c.reads) << c.pending << " pending";
    }
}

TEST(GLContextManager, CountsRegisteredContexts) {
    const std::int32_t before = ContextManager->RegisteredCount();
    {
        TFakeContext a("a"), b("b");
        EXPECT_EQ(ContextManager->RegisteredCount(), before + 2);
        TGLContextListLock lock(*ContextManager);
        EXPECT_EQ(lock.Contexts().back(), &b);
    }
    EXPECT_EQ(ContextManager->RegisteredCount(), before);
}

TEST(GLContextManager, NewContextCreatesTheFirstRegisteredClass) {
    const std::vector<const TClassInfo*> saved = RegisteredContextClasses();
    for (const TClassInfo* c : saved) UnRegisterContextClass(*c);
    EXPECT_EQ(ContextManager->NewContext(), nullptr);

    RegisterContextClass(TFakeContext::StaticClass());
    for (const TClassInfo* c : saved) RegisterContextClass(*c);
    std::unique_ptr<TGLContext> context = ContextManager->NewContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(&context->ClassType(), &TFakeContext::StaticClass());
    context.reset();

    UnRegisterContextClass(TFakeContext::StaticClass());
    EXPECT_EQ(RegisteredContextClasses(), saved);
}

TEST(GLContextManager, OnlyContextClassesWithAConstructorRegister) {
    EXPECT_THROW(RegisterContextClass(TGLListHandle::StaticClass()), EAssertionFailed);
    EXPECT_THROW(RegisterContextClass(TGLContext::StaticClass()), EAssertionFailed);
}

TEST(GLContextManager, ShutdownKeepsTheManagerWhileContextsLive) {
    const std::vector<const TClassInfo*> saved = RegisteredContextClasses();
    TGLContextManager* manager = ContextManager;
    {
        TFakeContext alive("a");
        ShutdownContextManager();
        EXPECT_EQ(ContextManager, manager);
    }
    // The class list is gone with the module end; put it back for the other tests.
    EXPECT_TRUE(RegisteredContextClasses().empty());
    for (const TClassInfo* c : saved) RegisterContextClass(*c);
}

}  // namespace
}  // namespace tovaro
