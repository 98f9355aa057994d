// The attribute-list operations of the GLX context: no X server or GL needed.
#include <tovaro/platform/GLXContext.h>

#include <gtest/gtest.h>

#include <vector>

#include <tovaro/gl/GLContextManager.h>

namespace tovaro {
namespace {

using List = std::vector<int>;

// The returned list includes its 0 terminator, so it is not empty even before an attribute is
// added.
TEST(GLXContextAttributes, StartsAsTheTerminatorAlone) {
    TGLXContext context;
    EXPECT_EQ(context.IntAttributeList(), List{0});
}

// The edits must work on key and value pairs, not on single ints. In the start list the pairs
// begin at indexes 0, 2 and 4, so SetIntAttribute(20, 7) passes over the 20 at index 3, which is a
// value, and puts a new pair 20, 7 before the 0.
TEST(GLXContextAttributes, OperationsKeepOneTerminator) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture; they get the
        // context as their argument.
        void (*apply)(TGLXContext&);
        List expected;
    };
    // Every case starts from [1, 10, 2, 20, 1, 30, 0]: key 1 appears twice, so the "first pair"
    // rule is visible.
    const Case cases[] = {
        {"append adds before the terminator", [](TGLXContext& c) { c.AppendIntAttribute(3, 40); },
         {1, 10, 2, 20, 1, 30, 3, 40, 0}},
        {"set replaces the first pair only", [](TGLXContext& c) { c.SetIntAttribute(1, 11); },
         {1, 11, 2, 20, 1, 30, 0}},
        {"set of an absent key appends", [](TGLXContext& c) { c.SetIntAttribute(5, 50); },
         {1, 10, 2, 20, 1, 30, 5, 50, 0}},
        {"set does not match a value that equals the key",
         [](TGLXContext& c) { c.SetIntAttribute(20, 7); }, {1, 10, 2, 20, 1, 30, 20, 7, 0}},
        {"remove drops the first pair only", [](TGLXContext& c) { c.RemoveIntAttribute(1); },
         {2, 20, 1, 30, 0}},
        {"remove of the last pair", [](TGLXContext& c) { c.RemoveIntAttribute(2); },
         {1, 10, 1, 30, 0}},
        {"remove of an absent key changes nothing",
         [](TGLXContext& c) { c.RemoveIntAttribute(9); }, {1, 10, 2, 20, 1, 30, 0}},
        {"remove does not match a value", [](TGLXContext& c) { c.RemoveIntAttribute(30); },
         {1, 10, 2, 20, 1, 30, 0}},
        {"clear", [](TGLXContext& c) { c.ClearIntAttributes(); }, {0}},
    };
    // A new context for each row keeps the edits of one case out of the next.
    for (const Case& c : cases) {
        TGLXContext context;
        context.AppendIntAttribute(1, 10);
        context.AppendIntAttribute(2, 20);
        context.AppendIntAttribute(1, 30);
        c.apply(context);
        EXPECT_EQ(context.IntAttributeList(), c.expected) << c.what;
    }
}

TEST(GLXContextClass, IsTheClassTheManagerCreates) {
    std::unique_ptr<TGLContext> context = ContextManager->NewContext();
    ASSERT_NE(context, nullptr);
    // Compares the addresses of the class objects, so the manager must create exactly this class;
    // a class derived from it would not pass.
    EXPECT_EQ(&context->ClassType(), &TGLXContext::StaticClass());
    EXPECT_FALSE(context->HasPlatformContext());
    EXPECT_EQ(context->Acceleration(), haUnknown);
}

}  // namespace
}  // namespace tovaro
