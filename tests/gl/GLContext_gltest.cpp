// Contexts and the context manager: activation, misuse, lifecycle and share groups, with the
// fake platform context of FakeGLContext.h.
#include <tovaro/gl/GLContext.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <tovaro/base/Exceptions.h>
#include "gl/FakeGLContext.h"
#include <tovaro/gl/GLContextHandles.h>
#include <tovaro/gl/GLContextManager.h>
#include "support/GLRecorder.h"

namespace tovaro {

// Gives TFakeContext its class info, with TGLContext as parent and a factory that creates an
// instance. The NewContext test below needs the factory: the manager knows only the class info and
// creates the context through it. The new object belongs to the caller.
TOVARO_DEFINE_CLASS_INFO(TFakeContext, TGLContext,
                         [](TObject*) -> TObject* { return new TFakeContext(); })

namespace {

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
    // After two of three releases the count is still 1, so the platform has been asked for nothing
    // beyond the first activation. Only the release that brings the count to 0 reaches it.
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
    // Starts out as a non-null pointer, so the nullptr expected below can only come from the
    // assignment inside the thread.
    TGLContext* seenElsewhere = c.get();
    std::string elsewhereError;
    std::thread([&] {
        seenElsewhere = CurrentContext();
        // The exception has to be caught inside the thread function; one that escaped from it
        // would end the whole program through std::terminate.
        elsewhereError = MessageOf<EAssertionFailed>([&] { c->MakeCurrent(); });
    }).join();
    EXPECT_EQ(seenElsewhere, nullptr);
    EXPECT_NE(elsewhereError.find("TGLContext.MakeCurrent: the context is active on another thread"),
              std::string::npos)
        << elsewhereError;
    // The refused attempt from the other thread must leave the count alone, or the single release
    // below would not balance it.
    EXPECT_EQ(c->ActivationCount(), 1);
    c->ReleaseCurrent();
}

TEST(GLContextActivation, FailedPlatformActivationLeavesTheCountAtZero) {
    auto c = Created("a");
    c->failMakeCurrent = true;
    // The count may rise only once the platform has agreed. Otherwise a failed call would owe a
    // release that its caller, having received an exception, would not make.
    EXPECT_THROW(c->MakeCurrent(), EGLContext);
    EXPECT_EQ(c->ActivationCount(), 0);
    EXPECT_EQ(CurrentContext(), nullptr);
}

TEST(GLContextActivation, SetCurrentStateReachesTheWantedState) {
    Texts log;
    auto c = Created("a", &log);
    c->SetCurrentState(true);
    // Unlike MakeCurrent, this sets a state and does not nest: asking for true twice still gives a
    // count of 1.
    c->SetCurrentState(true);
    EXPECT_EQ(c->ActivationCount(), 1);
    c->MakeCurrent();
    c->MakeCurrent();
    // The count is 1 + 2 = 3 here, and this one call takes it to 0 with a single platform release.
    c->SetCurrentState(false);
    EXPECT_EQ(c->ActivationCount(), 0);
    EXPECT_EQ(log, (Texts{"a.make", "a.release"}));
}

TEST(GLContextMisuse, MessagesOfEachMisuse) {
    TCurrentReset reset;
    // Each case gets one created and one uncreated context, does something wrong with them and
    // names the exact text of the resulting EGLContext.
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
             // The count went from 0 to 1 and back, so this release has nothing left to undo. It
             // must throw without taking the count below 0, which is checked after each case.
             c.ReleaseCurrent();
         },
         "Unbalanced context activations"},
        {"register twice", [](TFakeContext& c, TFakeContext&) { ContextManager->AddContext(&c); },
         "Invalid context registration"},
        {"unregister twice",
         [](TFakeContext&, TFakeContext& u) {
             // Constructing a context registers it, so the first removal is valid and only the
             // second one is the misuse.
             ContextManager->RemoveContext(&u);
             try {
                 ContextManager->RemoveContext(&u);
             } catch (...) {
                 // Puts the context back on the manager's list before passing the error on, so
                 // that its destructor finds it registered as usual.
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
        // Compares the property with its default. Each setter in the table uses a value other than
        // the default, such as 16 against 32 colour bits, so one predicate shows both that a
        // change was refused and, later, that it was taken.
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
        // Having a platform context does not lock the wishes; being active does. The same setter
        // that threw a moment ago now goes through.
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
        // Both contexts are declared before the handle, so the handle is destroyed first. In the
        // last case it still holds a name by then and needs its owner a to delete it.
        TFakeContext a("a"), b("b");
        a.CreateOnDevice(1);
        b.CreateOnDevice(2);
        TGLListHandle handle;
        std::string message;
        try {
            c.action(a, b, handle);
            // Stands in when nothing was thrown, so the prefix test below fails with a readable
            // message instead of comparing an empty string.
            message = "no exception";
        } catch (const Exception& e) {
            message = e.what();
        }
        // Searching backwards from position 0 can only match at the very start, which makes this a
        // prefix test. Whatever follows the expected text in the message is left open.
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.what << ": " << message;
        // The first and last cases leave a current. Without this cleanup the next case would start
        // with a current context, and the one that allocates without any would not fail as
        // expected.
        if (CurrentContext()) CurrentContext()->SetCurrentState(false);
    }
}

TEST(GLContextMisuse, ReleaseOfAContextCurrentOnlyOnAnotherThreadIsAnAssertion) {
    auto c = Created("a");
    // The thread ends without a release. Its own notion of the current context ends with it, but
    // the count is kept in the context object and stays at 1, which gives a context that is active
    // yet current nowhere.
    std::thread([&] { c->MakeCurrent(); }).join();
    // The other thread has ended with the context still counted as active there.
    std::string message = MessageOf<EAssertionFailed>([&] { c->ReleaseCurrent(); });
    EXPECT_EQ(message.rfind("TGLContext.ReleaseCurrent: the context is not current on this thread", 0),
              0u)
        << message;
    // The refused release must not lower the count, since this thread never made the activation
    // that it stands for.
    EXPECT_EQ(c->ActivationCount(), 1);
}

TEST(GLContextLifecycle, CreationJoinsItsOwnShareGroupAndDestructionResets) {
    Texts log;
    TFakeContext c("a", &log);
    // A context belongs to no group, not even its own, until its platform context exists.
    // Destroying that returns it to this state.
    EXPECT_TRUE(c.ShareGroup().empty());
    c.CreateOnDevice(7);
    EXPECT_EQ(c.ShareGroup(), std::vector<TGLContext*>{&c});
    EXPECT_EQ(c.Acceleration(), haHardware);
    c.DestroyPlatformContext();
    EXPECT_TRUE(c.ShareGroup().empty());
    EXPECT_EQ(c.Acceleration(), haUnknown);
    // It can be created again.
    c.CreateOffscreen(0, 64, 32);
    // The make and release come from the destruction, which activates the context first even
    // though it owns no handles. The offscreen creation follows on the same object.
    EXPECT_EQ(log, (Texts{"a.create 7", "a.make", "a.release", "a.destroy", "a.offscreen 64x32"}));
}

TEST(GLContextLifecycle, FailedCreationLeavesTheContextUncreated) {
    TFakeContext c("a");
    c.failCreate = true;
    EXPECT_THROW(c.CreateOnDevice(1), EOSError);
    EXPECT_FALSE(c.HasPlatformContext());
    // The context joins its own group only after the platform creation has succeeded, so a failure
    // leaves nothing to take back.
    EXPECT_TRUE(c.ShareGroup().empty());
}

TEST(GLContextLifecycle, DestroyingANestedCurrentContextReleasesItFully) {
    Texts log;
    auto c = Created("a", &log);
    c->MakeCurrent();
    c->MakeCurrent();
    c->MakeCurrent();
    // The context is current three deep. Destruction drops the whole count at once, and because
    // the context is already current, no second make appears in the log.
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
    // The order matters: b has to give up the thread before a can be activated for its cleanup,
    // and b comes back only after a is gone.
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
    // New members are appended behind the sharing context, so the order follows the two calls
    // above.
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
    // Destroying the object has the same effect on the group as DestroyPlatformContext: the
    // remaining members drop the pointer, which would otherwise dangle.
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
    // The call names b and c, yet a and d have to end up in the joined group as well.
    b->ShareObjectsWith(c.get());
    // b held a's list [a, b]; c's group [c, d] follows it.
    const std::vector<TGLContext*> all{a.get(), b.get(), c.get(), d.get()};
    // Looks at the list from each member, because a join that updated only the two contexts named
    // in the call would leave a and d with their old pairs.
    for (TGLContext* member : all) EXPECT_EQ(member->ShareGroup(), all);
}

TEST(GLContextManager, CountsRegisteredContexts) {
    // Contexts from elsewhere may already be registered, so the test compares with this starting
    // count and not with 0.
    const std::int32_t before = ContextManager->RegisteredCount();
    {
        TFakeContext a("a"), b("b");
        EXPECT_EQ(ContextManager->RegisteredCount(), before + 2);
        // Gives access to the registered list while it is held. It is declared after a and b and
        // so is released first, before their destructors take them off that list.
        TGLContextListLock lock(*ContextManager);
        EXPECT_EQ(lock.Contexts().back(), &b);
    }
    EXPECT_EQ(ContextManager->RegisteredCount(), before);
}

TEST(GLContextManager, NewContextCreatesTheFirstRegisteredClass) {
    const std::vector<const TClassInfo*> saved = RegisteredContextClasses();
    // Empties the class list to reach the case without any candidate, in which NewContext returns
    // null instead of throwing.
    for (const TClassInfo* c : saved) UnRegisterContextClass(*c);
    EXPECT_EQ(ContextManager->NewContext(), nullptr);

    // Registered ahead of the saved classes, so the fake is first in the list and must win
    // although others are available.
    RegisterContextClass(TFakeContext::StaticClass());
    for (const TClassInfo* c : saved) RegisterContextClass(*c);
    std::unique_ptr<TGLContext> context = ContextManager->NewContext();
    ASSERT_NE(context, nullptr);
    // Class infos are compared by address: there is one object per class, so the same address
    // means the same class.
    EXPECT_EQ(&context->ClassType(), &TFakeContext::StaticClass());
    context.reset();

    UnRegisterContextClass(TFakeContext::StaticClass());
    // Removing the fake leaves the saved classes in their original order, as later tests expect to
    // find them.
    EXPECT_EQ(RegisteredContextClasses(), saved);
}

TEST(GLContextManager, OnlyContextClassesWithAConstructorRegister) {
    // A list handle has class info but does not descend from TGLContext. The base class on the
    // next line does qualify as a context class and is refused for want of a constructor.
    EXPECT_THROW(RegisterContextClass(TGLListHandle::StaticClass()), EAssertionFailed);
    EXPECT_THROW(RegisterContextClass(TGLContext::StaticClass()), EAssertionFailed);
}

TEST(GLContextManager, ShutdownKeepsTheManagerWhileContextsLive) {
    const std::vector<const TClassInfo*> saved = RegisteredContextClasses();
    TGLContextManager* manager = ContextManager;
    {
        // A registered context still refers to the manager, so the shutdown may clear the class
        // list but must leave the manager in place until the context has gone.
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
