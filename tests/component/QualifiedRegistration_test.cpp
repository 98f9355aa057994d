// Classes of a user's static library registered at global scope by their qualified names.
#include <gtest/gtest.h>

#include <tovaro/base/Classes.h>
#include <tovaro/component/DescriptionReader.h>

#include "library/StarShapes.h"

namespace tovaro {
namespace {

TEST(QualifiedRegistration, BareClassNameDropsEveryNamespace) {
    struct TCase {
        const char* text;
        const char* bare;
    };
    const TCase cases[] = {
        {"TStar", "TStar"},
        {"shapes::TStar", "TStar"},
        {"::shapes::stars::TStar", "TStar"},
        {"shapes :: stars :: TStar", "TStar"},
    };
    for (const TCase& c : cases) EXPECT_STREQ(BareClassName(c.text), c.bare) << c.text;
}

// The library is linked like any static library, so nothing of it would be in the program had
// the test not named a class of it: this reference is what the header tells users to write.
TEST(QualifiedRegistration, ClassesOfAStaticLibraryAreCreatedByTheirBareNames) {
    RegisterClass(shapes::stars::TStar::StaticClass());

    const TClassInfo* comet = GetClass("TComet");
    ASSERT_NE(comet, nullptr) << "a class registered in the same unit as the referenced one";
    EXPECT_STREQ(comet->parent->name, "TStar");
    EXPECT_EQ(GetClass("shapes::stars::TStar"), nullptr);

    auto root = ReadRootDescription(
        "object Sky: TStar\n"
        "  Points = 7\n"
        "  object Halley: TComet\n"
        "    Points = 1\n"
        "  end\n"
        "end\n");
    auto* sky = dynamic_cast<shapes::stars::TStar*>(root.get());
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->Points(), 7);
    auto* halley = dynamic_cast<shapes::stars::TComet*>(sky->FindComponent("Halley"));
    ASSERT_NE(halley, nullptr);
    EXPECT_EQ(halley->ClassName(), "TComet");
    EXPECT_EQ(halley->Points(), 1);
}

}  // namespace
}  // namespace tovaro
