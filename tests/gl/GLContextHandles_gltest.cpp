// Handles of GL objects against the GL call recorder: the GL calls of each kind, deletion in the
// right context, handover to a sharing context on destruction, and the GL error functions.
#include <tovaro/gl/GLContextHandles.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <tovaro/base/Exceptions.h>
#include "gl/FakeGLContext.h"
#include <tovaro/gl/GLContext.h>
#include "support/GLRecorder.h"

namespace tovaro {
namespace {

// Follows a list handle and a texture handle through allocation, release and a second release. The
// recorder keeps the text of each GL call, so the test compares exact call sequences instead of
// asking a real driver.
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
    // The context lists its handles in the order they were allocated. The destruction tests
    // further down depend on this order, because handles are deleted or handed over from the back
    // of the list.
    EXPECT_EQ(c->OwnedHandles(), (std::vector<TGLContextHandle*>{&list, &texture}));
    // The names are copied into strings now because Release sets GLName back to 0, and the
    // expected delete calls below still need the old values.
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
    // The second Release meets a handle whose name is already 0. It must return before the error
    // drain as well, so not even a glGetError may show up in the recorder.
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
    // Two errors are now queued. The read before the deletion takes GL_INVALID_VALUE, and the read
    // after it finds GL_INVALID_OPERATION, which becomes the exception text. Draining the whole
    // queue up front would swallow both and nothing would be thrown.
    rec.PushError(GL_INVALID_OPERATION);
    EXPECT_EQ(MessageOf<EOpenGLError>([&] { texture.Release(); }), "invalid operation");
    EXPECT_EQ(texture.GLName(), 0u) << "the handle is empty even though the deletion complained";
    EXPECT_TRUE(c->OwnedHandles().empty());
    c->ReleaseCurrent();
}

// Plays the owner of a virtual handle: it hands out names from a counter instead of GL and logs
// each event, so the test can see when the handle calls back and with which name.
struct TVirtualOwner {
    std::vector<std::string> calls;
    // Starts above 0 because a name of 0 means an empty handle; the first allocation therefore
    // yields 40.
    std::uint32_t nextName = 40;
    // The name arrives by reference, and what is written here becomes the GLName of the handle.
    // Leaving it at 0 would leave the handle empty, just as if no event were set.
    void Allocate(TGLVirtualHandle* sender, std::uint32_t& name) {
        calls.push_back("allocate in " + std::string(CurrentContext() ? "a context" : "none"));
        (void)sender;
        name = nextName++;
    }
    // The name still holds its value when this runs, hence "release 40" in the log. The callback
    // does not clear it; the handle resets its own name to 0 afterwards.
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
    // The binding holds the address of owner. Since owner is declared before handle, it is
    // destroyed after it, and the pointer stays valid as long as the handle exists.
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
    // From here on a and b form one share group, so b can take over the names that a created when
    // a goes away.
    a->ShareObjectsWith(b.get());
    TGLListHandle first, second;
    a->MakeCurrent();
    first.Allocate();
    second.Allocate();
    a->ReleaseCurrent();
    const std::uint32_t firstName = first.GLName(), secondName = second.GLName();
    rec.Clear();
    a->DestroyPlatformContext();
    // The GL objects live on in the group, so destroying a may only move the bookkeeping. A delete
    // call here would leave b owning names that no longer exist, which is why the names are
    // compared with the saved ones too.
    EXPECT_EQ(rec.Count("glDeleteLists"), 0u);
    EXPECT_EQ(first.GLName(), firstName);
    EXPECT_EQ(second.GLName(), secondName);
    EXPECT_EQ(first.OwnerContext(), b.get());
    // Handed over from the last to the first.
    EXPECT_EQ(b->OwnedHandles(), (std::vector<TGLContextHandle*>{&second, &first}));
    EXPECT_TRUE(a->OwnedHandles().empty());

    // A later release deletes the name in the heir.
    log.clear();
    // No context is current at this point, so the release has to activate the new owner b, delete
    // the name there and deactivate b again. The log below shows exactly that pair.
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
    // With no other member in the share group there is no heir, so both names must be deleted
    // while the context can still be made current. One activation serves both deletions: the log
    // holds a single make and release, followed by the destroy.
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
        // Only the first deletion pushes an error; the counter then moves on, so the second one
        // succeeds. This tells a destruction that carries on from one that stops at the first
        // failure.
        if (deletions++ == 0) rec.PushError(GL_INVALID_OPERATION);
    });
    // The error is held back until the work is done and raised at the end. By then both handles
    // are empty and the platform context is gone, as the checks below confirm.
    EXPECT_EQ(MessageOf<EOpenGLError>([&] { a->DestroyPlatformContext(); }), "invalid operation");
    EXPECT_EQ(deletions, 2);
    EXPECT_EQ(first.GLName(), 0u);
    EXPECT_EQ(second.GLName(), 0u);
    EXPECT_FALSE(a->HasPlatformContext());
    EXPECT_EQ(log, (Texts{"a.make", "a.release", "a.destroy"}));
}

TEST(GLContextHandles, DestructionFinishesWhenThePlatformRefusesActivation) {
    TGLRecorder rec;
    Texts log;
    auto a = Created("a", &log);
    auto b = Created("b", &log);
    // Sets up both outcomes: handed belongs to a and can pass to b, while deleted belongs to b,
    // which will be the last member of the group when its turn comes.
    a->ShareObjectsWith(b.get());
    TGLListHandle handed, deleted;
    a->MakeCurrent();
    handed.Allocate();
    a->ReleaseCurrent();
    b->MakeCurrent();
    deleted.Allocate();
    b->ReleaseCurrent();
    log.clear();
    rec.Clear();

    a->failMakeCurrent = true;
    // The refusal is reported as an exception, but only after the handover and the platform
    // destruction have taken place. A caller that catches it is left with an uncreated context,
    // not a half destroyed one.
    EXPECT_THROW(a->DestroyPlatformContext(), EGLContext);
    EXPECT_FALSE(a->HasPlatformContext());
    EXPECT_EQ(handed.OwnerContext(), b.get()) << "handed over without GL";
    // The group has shrunk to b alone, so the destruction of b finds no heir and takes the other
    // path, the one that would normally delete.
    EXPECT_EQ(b->ShareGroup(), std::vector<TGLContext*>{b.get()});

    b->failMakeCurrent = true;
    EXPECT_THROW(b->DestroyPlatformContext(), EGLContext);
    EXPECT_FALSE(b->HasPlatformContext());
    // Nothing can be deleted without a current context; the handles are emptied all the same.
    EXPECT_EQ(rec.Count("glDeleteLists"), 0u);
    // This handle started in a and moved to b, so it is emptied along with the handles b allocated
    // itself.
    EXPECT_EQ(handed.GLName(), 0u);
    EXPECT_EQ(deleted.OwnerContext(), nullptr);
    // A refused activation leaves no make entry and needs no release, so each context logs its
    // destroy and nothing else.
    EXPECT_EQ(log, (Texts{"a.destroy", "b.destroy"}));
    EXPECT_EQ(CurrentContext(), nullptr);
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
    // The second activation brings the count to 2. The switch to the owner has to remember this
    // depth and restore it, which a single activation would not prove.
    other->MakeCurrent();
    log.clear();
    rec.Clear();
    handle.Release();
    // Only one context can be current on a thread, so other must be released before the owner is
    // made current, and the reverse on the way back. Each appears once per direction although
    // other was nested two deep.
    EXPECT_EQ(log, (Texts{"other.release", "owner.make", "owner.release", "other.make"}));
    EXPECT_EQ(rec.Count("glDeleteLists"), 1u);
    EXPECT_EQ(CurrentContext(), other.get());
    EXPECT_EQ(other->ActivationCount(), 2);
    EXPECT_TRUE(owner->OwnedHandles().empty());
    // Ends both activations in one call, where ReleaseCurrent would be needed twice.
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
    // The current context belongs to the owner's share group and knows the same names, so the
    // deletion runs in it directly. An entry in the log would mean a needless platform switch.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(rec.Count("glDeleteLists"), 1u);
    other->ReleaseCurrent();
}

TEST(GLContextHandles, ReleaseWithNoCurrentContextVisitsTheOwner) {
    TGLRecorder rec;
    Texts log;
    auto owner = Created("owner", &log);
    // Held through a pointer so that the test can choose the moment of destruction, while the
    // owner is still alive.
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
    // The handle keeps its name and its place in the owner's list when the owner cannot be
    // activated. Emptying it here would lose the only record of a GL object that still exists.
    EXPECT_THROW(handle.Release(), EGLContext);
    EXPECT_NE(handle.GLName(), 0u);
    EXPECT_EQ(owner->OwnedHandles(), std::vector<TGLContextHandle*>{&handle});
    owner->failMakeCurrent = false;
    // With the refusal lifted, the same call succeeds. It also leaves nothing for the destructor
    // of handle to delete.
    handle.Release();
    EXPECT_EQ(handle.GLName(), 0u);
}

TEST(GLErrors, RaisePendingGLErrorUsesTheGLUTextOfTheFirstError) {
    TGLRecorder rec;
    // Without a pending error the first read already answers "no error", so there is nothing to
    // raise and no reason to read again.
    EXPECT_NO_THROW(RaisePendingGLError());
    EXPECT_EQ(rec.Count("glGetError"), 1u);

    rec.Clear();
    rec.PushError(GL_OUT_OF_MEMORY);
    rec.PushError(GL_INVALID_ENUM);
    // Two errors are queued and the older one supplies the message. The later GL_INVALID_ENUM is
    // read only to empty the queue, so gluErrorString is asked once.
    EXPECT_EQ(MessageOf<EOpenGLError>([] { RaisePendingGLError(); }), "out of memory");
    EXPECT_EQ(rec.PendingErrors(), 0u) << "the queue is drained";
    EXPECT_EQ(rec.Texts({"gluErrorString"}), Texts{"gluErrorString(GL_OUT_OF_MEMORY)"});

    // An implementation that never clears its error: one read, at most 7 more, then the error.
    rec.Clear();
    // This override never answers "no error", so a loop that waited for that answer would hang.
    // The limit on further reads is what ends it: 1 + 7 = 8.
    rec.Override(glGetError, [] { return GLenum(GL_INVALID_VALUE); });
    EXPECT_EQ(MessageOf<EOpenGLError>([] { RaisePendingGLError(); }), "invalid value");
    EXPECT_EQ(rec.Count("glGetError"), 8u);
}

TEST(GLErrors, AnErrorGLUDoesNotKnowStillHasAMessage) {
    TGLRecorder rec;
    // GLU has no text for this code, so the message falls back to the number itself in
    // hexadecimal.
    rec.PushError(0x1234);
    EXPECT_EQ(MessageOf<EOpenGLError>([] { RaisePendingGLError(); }), "Unknown OpenGL error 0x1234");
}

TEST(GLErrors, DrainGLErrorsReadsAtMostSevenTimes) {
    struct Case {
        int pending;
        // Counts the final read that answers "no error" as well. Six pending errors take 6 + 1 = 7
        // reads; seven also take 7, since the limit stops the loop before that last read, and ten
        // leave three errors unread.
        std::size_t reads;
    };
    const Case cases[] = {{0, 1}, {1, 2}, {6, 7}, {7, 7}, {10, 7}};
    for (const Case& c : cases) {
        // A new recorder for each case starts with an empty error queue and a call count of 0.
        TGLRecorder rec;
        for (int i = 0; i < c.pending; ++i) rec.PushError(GL_INVALID_ENUM);
        DrainGLErrors();
        EXPECT_EQ(rec.Count("glGetError"), c.reads) << c.pending << " pending";
    }
}

}  // namespace
}  // namespace tovaro
