/*
 * Googletest cases for the typed lists over TBaseList: how storage grows and shrinks, the exact
 * bytes of their archives, assignment between lists, vector operations on whole lists, and sorting
 * a list of values together with a parallel array of objects. Many tests build a small list, run
 * one operation and then check count, capacity and items together, because those follow different
 * rules. Refused input matters as much as results: several cases check that a failed call leaves
 * the list as it was. The archive tests send lists through strings and read them back by class.
 */
#include <tovaro/base/VectorLists.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace tovaro {
namespace {

using Bytes = std::vector<uint8_t>;

// Built from iterators because the archives contain zero bytes, at which a conversion from a C
// string would stop.
std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Joins the parts in order, so an expected archive can be written field by field.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// EXPECT_FLOAT_EQ allows four units in the last place and accepts equal infinities, which the
// extents of an empty list need.
void ExpectVec(const TVec3f& v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

// ---------------------------------------------------------------------------------------------
// Growth and count

TEST(SingleList, GrowsBySixteenItems) {
    TSingleList list;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
    // AddValue returns the index of the new item, so the first call gives 0 and the seventeenth
    // gives 16.
    EXPECT_EQ(list.AddValue(1.5f), 0);
    EXPECT_EQ(list.Capacity(), 16);
    for (int i = 1; i < 16; ++i) list.AddValue(static_cast<float>(i));
    EXPECT_EQ(list.Capacity(), 16);
    EXPECT_EQ(list.AddValue(99.0f), 16);
    // The block was full at 16 items, so this one add raised the capacity by a whole step.
    EXPECT_EQ(list.Capacity(), 32);
    EXPECT_EQ(list.Count(), 17);
    EXPECT_EQ(list.Items(0), 1.5f);
    EXPECT_EQ(list.Items(16), 99.0f);
}

TEST(BaseList, GrowingTheCountZeroesEveryByteOfEveryNewItemUpToTheLast) {
    // Items that were in use before keep their bytes in the block when the count shrinks; growing
    // the count again must clear them all, the last byte of the last item included.
    TAffineVectorList affine;
    TVectorList vectors;
    TTexPointList points;
    TSingleList singles;
    for (TBaseList* list : std::initializer_list<TBaseList*>{&affine, &vectors, &points, &singles}) {
        SCOPED_TRACE(list->ClassName());
        list->SetItemCount(5);
        // ItemAddress(5) is one past the last item and serves only as the end of the range. The
        // fill is not zero, so any byte that growing fails to clear shows up.
        std::fill(list->ItemAddress(0), list->ItemAddress(5), uint8_t{0xAB});
        // Shrinking leaves the bytes where they are; the clearing is expected from the growing
        // call that follows.
        list->SetItemCount(1);
        list->SetItemCount(5);
        EXPECT_EQ(list->Capacity(), 5);
        EXPECT_EQ(*list->ItemAddress(0), 0xAB) << "the item in use is kept";
        // Counting zero bytes covers padding-free items of any size: for the affine list, four
        // items of 12 bytes give 48.
        EXPECT_EQ(std::count(list->ItemAddress(1), list->ItemAddress(5), uint8_t{0}), 4 * list->ItemSize());
        // Past the capacity the block moves: what it carries over and what it adds are cleared.
        std::fill(list->ItemAddress(0), list->ItemAddress(5), uint8_t{0xAB});
        list->SetItemCount(1);
        list->SetItemCount(9);
        // SetItemCount grows the block to exactly the count asked for, not by the step of 16 that
        // adding uses.
        EXPECT_EQ(list->Capacity(), 9);
        EXPECT_EQ(*list->ItemAddress(0), 0xAB);
        EXPECT_EQ(std::count(list->ItemAddress(1), list->ItemAddress(9), uint8_t{0}), 8 * list->ItemSize());
    }
}

TEST(SingleList, SetItemCountZeroFillsNewItemsAndKeepsCapacity) {
    TSingleList list;
    list.SetItemCount(5);
    EXPECT_EQ(list.Capacity(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(list.Items(i), 0.0f);
    for (int i = 0; i < 5; ++i) list.SetItems(i, 7.0f);
    list.SetItemCount(2);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Capacity(), 5);
    list.SetItemCount(4);
    EXPECT_EQ(list.Items(1), 7.0f);
    EXPECT_EQ(list.Items(2), 0.0f);  // ZeroFillOnGrow clears what comes back

    // A default-constructed option set holds no flags, so this takes ZeroFillOnGrow away from the
    // list.
    TBaseListOptions noFill;
    list.SetOptions(noFill);
    list.SetItems(3, 8.0f);
    // Item 3 drops out of use and comes back at once. Without the zero fill, code that raises the
    // count has to write the new items itself.
    list.SetItemCount(3);
    list.SetItemCount(4);
    EXPECT_EQ(list.Items(3), 8.0f);  // without it the old value is still there
}

TEST(SingleList, NegativeCountIsAnAssertionNamingTheSource) {
    TSingleList list;
    // Caught by hand instead of with EXPECT_THROW because the text of the message is checked too.
    try {
        list.SetItemCount(-1);
        FAIL() << "negative count accepted";
    } catch (const EAssertionFailed& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("TBaseList.SetItemCount"), std::string::npos) << message;
        EXPECT_NE(message.find("VectorLists.cpp"), std::string::npos) << message;
    }
}

TEST(SingleList, ShrinkingCapacityBelowTheCountShrinksTheCount) {
    TSingleList list;
    for (float v : {1.0f, 2.0f, 3.0f}) list.AddValue(v);
    // Three items no longer fit, so the last one is dropped and index 2, valid a moment ago, must
    // be refused.
    list.SetItemCapacity(2);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(1), 2.0f);
    EXPECT_THROW(list.Items(2), EListError);
    EXPECT_THROW(list.Items(-1), EListError);
    // Unlike a count of zero, which keeps the block, ClearList gives up the capacity as well.
    list.ClearList();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
}

TEST(BaseList, ExchangeItemsSwapsWholeItems) {
    TVectorList list;
    list.Add({1, 2, 3, 4});
    list.Add({5, 6, 7, 8});
    list.ExchangeItems(0, 1);
    // Exchanging an item with itself must leave it intact.
    list.ExchangeItems(1, 1);
    EXPECT_EQ(list.Items(0).w, 8.0f);
    EXPECT_EQ(list.Items(1).x, 1.0f);
    // The untyped address steps by the item size in bytes, so it must meet the typed pointer to
    // the same item.
    EXPECT_EQ(list.ItemAddress(1), reinterpret_cast<uint8_t*>(list.List() + 1));
}

TEST(BaseList, ExternalMemoryIsViewedThenCopiedOnGrowthAndNeverFreed) {
    float outside[3] = {1, 2, 3};
    TSingleList list;
    list.AddValue(42);  // its own block is released when it switches to the outside one
    // The list now works directly on the caller's array, so the array must live for as long as the
    // list views it. Writes through the list show up in it, as the next lines check.
    list.UseMemory(outside, 3);
    EXPECT_TRUE(list.Options().Contains(ExternalMemory));
    EXPECT_EQ(list.Count(), 3);
    list.SetItems(1, 20);
    EXPECT_EQ(outside[1], 20.0f);

    list.AddValue(4);  // grows: the items move to a block of the list's own
    EXPECT_FALSE(list.Options().Contains(ExternalMemory));
    // The outside block counted as a capacity of 3, and growth added the usual 16.
    EXPECT_EQ(list.Capacity(), 19);
    EXPECT_EQ(list.Items(0), 1.0f);
    EXPECT_EQ(list.Items(1), 20.0f);
    EXPECT_EQ(list.Items(3), 4.0f);
    list.SetItems(0, -1);
    // After the move the two are separate: the list's first item is -1 while the array keeps its
    // 1. The array still holds the 20 written while it was being viewed.
    EXPECT_EQ(outside[0], 1.0f);
}

// ---------------------------------------------------------------------------------------------
// Archives

TEST(VectorListArchive, AffineListWritesCountSizeBlockAndItsOwnVersion) {
    TAffineVectorList list;
    list.Add({1, 2, 3});
    list.Add({-1, 0.5f, 0});
    // Singles little-endian: 1 = 3F800000, 2 = 40000000, 3 = 40400000, -1 = BF800000, 0.5 = 3F000000.
    const Bytes expected = Cat({{0x02, 0x00, 0x02, 0x02, 0x02, 0x0C},
                                {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40},
                                {0, 0, 0x80, 0xBF, 0, 0, 0, 0x3F, 0, 0, 0, 0},
                                {0x02, 0x00}});
    // The order is the base version 0, the count 2, the item size 12, the 24 bytes of items and
    // then the affine list's own version 0. The exact bytes are compared so that a change of
    // layout, which would make stored archives unreadable, cannot pass unnoticed.
    EXPECT_EQ(list.SaveArchiveToString(), Str(expected));

    TSingleList empty;
    // An empty list still writes its count and item size, but no block follows. TSingleList adds
    // no version of its own at the end.
    EXPECT_EQ(empty.SaveArchiveToString(), Str({0x02, 0x00, 0x02, 0x00, 0x02, 0x04}));
}

TEST(VectorListArchive, EveryClassRoundTripsAloneAndInsideAnObjectList) {
    // The object list does not delete these by itself; FreeItems at the end of the test does, so
    // the raw pointers stay usable until then.
    auto* affine = new TAffineVectorList();
    affine->Add({1, 2, 3});
    auto* vectors = new TVectorList();
    vectors->Add({1, 2, 3, 4});
    vectors->Add({-5, 6, 7, 8});
    auto* texPoints = new TTexPointList();
    texPoints->Add({0.25f, 0.75f});
    auto* singles = new TSingleList();
    for (int i = 0; i < 40; ++i) singles->AddValue(i * 0.5f);

    TPersistentObjectList objects;
    for (TObject* o : std::initializer_list<TObject*>{affine, vectors, texPoints, singles, new TSingleList()})
        objects.AddItem(o);
    const std::string archive = objects.SaveArchiveToString();

    TPersistentObjectList back;
    back.LoadArchiveFromString(archive);
    ASSERT_EQ(back.Count(), 5);
    auto* a = dynamic_cast<TAffineVectorList*>(back.Item(0));
    auto* v = dynamic_cast<TVectorList*>(back.Item(1));
    auto* t = dynamic_cast<TTexPointList*>(back.Item(2));
    auto* s = dynamic_cast<TSingleList*>(back.Item(3));
    auto* e = dynamic_cast<TSingleList*>(back.Item(4));
    // The casts prove that the archive recreated the right class in each position, not just five
    // objects.
    ASSERT_TRUE(a && v && t && s && e);
    ExpectVec(a->Items(0), 1, 2, 3);
    EXPECT_EQ(v->Count(), 2);
    EXPECT_EQ(v->Items(1).x, -5.0f);
    EXPECT_EQ(v->Items(1).w, 8.0f);
    EXPECT_EQ(t->Items(0).t, 0.75f);
    EXPECT_EQ(s->Count(), 40);
    // Loading allocates exactly the stored count. The list that was saved had grown in steps of 16
    // and had a capacity of 48.
    EXPECT_EQ(s->Capacity(), 40);
    EXPECT_EQ(s->Items(39), 19.5f);
    EXPECT_EQ(e->Count(), 0);

    // Each list alone reads its own archive back.
    TVectorList alone;
    alone.LoadArchiveFromString(vectors->SaveArchiveToString());
    EXPECT_EQ(alone.Items(0).z, 3.0f);

    // This has to come last: it destroys the lists that the pointers above refer to, and vectors
    // is still being saved a few lines earlier.
    objects.FreeItems();
    back.FreeItems();
}

TEST(VectorListArchive, RefusesBadArchivesBeforeChangingTheList) {
    // The checks have to run before memory is reserved: a billion items of 4 bytes are
    // 4,000,000,000 bytes, more than a signed 32-bit integer can hold, so the size needs a wider
    // type too.
    const struct {
        const char* what;
        Bytes bytes;
        const char* messagePart;
    } cases[] = {
        {"item size of another list", {0x02, 0x00, 0x02, 0x01, 0x02, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "stored item size 12 differs from the list's item size 4"},
        {"negative count", {0x02, 0x00, 0x02, 0xFF, 0x02, 0x04}, "invalid item count -1"},
        // A billion items announced in a few bytes: refused without allocating.
        {"count past the end", {0x02, 0x00, 0x04, 0x00, 0xCA, 0x9A, 0x3B, 0x02, 0x04, 0, 0, 0, 0},
         "archive holds 1000000000 items of 4 bytes but only 4 bytes remain"},
        {"unknown version", {0x02, 0x01}, "TSingleList : unknown archive version 1"},
        {"count of the wrong kind", {0x02, 0x00, 0x06, 0x00}, "expected an integer"},
    };
    for (const auto& c : cases) {
        TSingleList list;
        // One known item lets the test see whether a refused load cleared or resized the list
        // first.
        list.AddValue(5);
        try {
            list.LoadArchiveFromString(Str(c.bytes));
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << c.what << ": " << e.what();
        }
        EXPECT_EQ(list.Count(), 1) << c.what;
        EXPECT_EQ(list.Items(0), 5.0f) << c.what;
    }

    TAffineVectorList vectors;
    try {
        // The base part is a valid empty list, so loading gets past it and fails on the second
        // version, the one that follows the items.
        vectors.LoadArchiveFromString(Str({0x02, 0x00, 0x02, 0x00, 0x02, 0x0C, 0x02, 0x02}));
        FAIL() << "vector-list version 2 accepted";
    } catch (const EFilerException& e) {
        EXPECT_STREQ(e.what(), "TAffineVectorList : unknown archive version 2");
    }
}

// ---------------------------------------------------------------------------------------------
// Assignment

TEST(VectorListAssign, CopiesItemsFromTheSameClass) {
    TAffineVectorList source;
    source.SetGrowthDelta(5);
    source.Add({1, 2, 3});
    source.Add({4, 5, 6});
    TAffineVectorList dest;
    dest.Add({9, 9, 9});
    dest.Assign(&source);
    EXPECT_EQ(dest.Count(), 2);
    // Assigning sizes the block to the source's count, even though dest had room for more after
    // its first add. The growth step is copied as well.
    EXPECT_EQ(dest.Capacity(), 2);
    EXPECT_EQ(dest.GrowthDelta(), 5);
    ExpectVec(dest.Items(1), 4, 5, 6);

    // Assigning a list to itself must not empty it before the items are copied.
    dest.Assign(&dest);
    EXPECT_EQ(dest.Count(), 2);
    ExpectVec(dest.Items(0), 1, 2, 3);

    // The clone comes back as an owning pointer to the base class, so the cast checks that the
    // class was kept.
    std::unique_ptr<TPersistentObject> clone = source.CloneObject();
    auto* copy = dynamic_cast<TAffineVectorList*>(clone.get());
    ASSERT_NE(copy, nullptr);
    ExpectVec(copy->Items(0), 1, 2, 3);
}

TEST(VectorListAssign, OtherListClassesGiveTheCountButNotTheItems) {
    TSingleList singles;
    for (float v : {1.0f, 2.0f, 3.0f}) singles.AddValue(v);
    TAffineVectorList dest;
    // The classes differ in item size, so the items cannot be copied as a block; dest takes the
    // count and its new items are zero.
    dest.Assign(&singles);
    EXPECT_EQ(dest.Count(), 3);
    for (int i = 0; i < 3; ++i) ExpectVec(dest.Items(i), 0, 0, 0);

    // A null source empties the list and releases its capacity.
    dest.Assign(nullptr);
    EXPECT_EQ(dest.Count(), 0);
    EXPECT_EQ(dest.Capacity(), 0);

    TPersistentObjectList notAList;
    EXPECT_THROW(dest.Assign(&notAList), EConvertError);
}

// ---------------------------------------------------------------------------------------------
// Whole-list vector operations

TEST(BaseVectorList, ExtentsAndSum) {
    TAffineVectorList list;
    TVec3f min{}, max{};
    // An empty list gives the starting values of the search, +infinity for the minimum and
    // -infinity for the maximum, so min is greater than max. Callers can recognise the empty case
    // by that.
    list.ListExtents(min, max);
    const float inf = std::numeric_limits<float>::infinity();
    ExpectVec(min, inf, inf, inf);
    ExpectVec(max, -inf, -inf, -inf);

    list.Add({1, 5, -2});
    list.Add({3, -1, 4});
    list.ListExtents(min, max);
    // The extents are taken per component, so they need not match any item: x comes from the first
    // item and y from the second.
    ExpectVec(min, 1, -1, -2);
    ExpectVec(max, 3, 5, 4);
    ExpectVec(list.ListSum(), 4, 4, 2);
}

TEST(BaseVectorList, NormalizeAndTranslateTouchOnlyXyz) {
    TAffineVectorList affine;
    affine.Add({3, 0, 4});
    affine.NormalizeItems();
    ExpectVec(affine.Items(0), 0.6f, 0, 0.8f);
    affine.TranslateItems({1, 1, 1});
    ExpectVec(affine.Items(0), 1.6f, 1, 1.8f);

    TVectorList vectors;
    vectors.Add({0, 3, 4, 7});
    // Dividing by the xyz length of 5 leaves w at 7. Vec4Normalize on a single vector sets w to 0
    // instead, so the two are not interchangeable.
    vectors.NormalizeItems();
    vectors.TranslateItems({1, 0, 0});
    EXPECT_FLOAT_EQ(vectors.Items(0).x, 1);
    EXPECT_FLOAT_EQ(vectors.Items(0).y, 0.6f);
    EXPECT_FLOAT_EQ(vectors.Items(0).z, 0.8f);
    EXPECT_EQ(vectors.Items(0).w, 7.0f);
}

TEST(BaseVectorList, PairwiseOperationsUseEachListsOwnStride) {
    TAffineVectorList a;
    a.Add({0, 0, 0});
    a.Add({1, 1, 1});
    TVectorList b;
    b.Add({1, 2, 3, 100});
    b.Add({1, 1, 2, 100});
    // The larger of the two pair distances: |1| + |2| + |3| = 6 against 0 + 0 + 1 = 1. The w of
    // 100 does not count, and reading b with a's 12-byte step would take it for the x of the
    // second item.
    EXPECT_FLOAT_EQ(a.MaxManhattanSpacing(b), 6);

    a.TranslateByList(b);
    ExpectVec(a.Items(1), 2, 2, 3);
    // The first item was already moved to (1, 2, 3) by the line above, so twice b's (1, 2, 3) on
    // top gives (3, 6, 9).
    a.AddScaledList(b, 2);
    ExpectVec(a.Items(0), 3, 6, 9);

    TAffineVectorList empty, otherEmpty;
    EXPECT_EQ(empty.MaxManhattanSpacing(otherEmpty), 0.0f);
}

TEST(BaseVectorList, CountPreconditionsAreAssertions) {
    TAffineVectorList two, one;
    two.Add({1, 1, 1});
    two.Add({2, 2, 2});
    one.Add({1, 1, 1});
    // Each call pairs a list of two items with a list of one, and each must be stopped before it
    // writes, which the check on two after the loop confirms.
    const std::function<void()> broken[] = {
        [&] { two.MaxManhattanSpacing(one); },
        [&] { two.TranslateByList(one); },
        [&] { two.AddScaledList(one, 1); },
        [&] { two.LerpItems(two, one, 0.5f); },
        [&] { two.LerpLists(&two, &one, 0.5f); },
    };
    for (const auto& call : broken) EXPECT_THROW(call(), EAssertionFailed);
    ExpectVec(two.Items(1), 2, 2, 2);
}

TEST(BaseVectorList, LerpListsOnlyBetweenListsOfItsOwnClass) {
    TAffineVectorList a, b, out;
    a.Add({0, 0, 0});
    a.Add({2, 4, 6});
    b.Add({10, 10, 10});
    b.Add({4, 4, 4});
    out.Add({7, 7, 7});
    // The result replaces what out held, so its one old item becomes two.
    out.LerpLists(&a, &b, 0.5f);
    ASSERT_EQ(out.Count(), 2);
    ExpectVec(out.Items(0), 5, 5, 5);
    ExpectVec(out.Items(1), 3, 4, 5);

    TVectorList v4;
    v4.Add({0, 0, 0, 0});
    TVectorList w4;
    w4.Add({4, 8, 12, 16});
    // v4 and w4 have equal counts, so it is the class that makes this call do nothing. It raises
    // no error, and the caller gets no sign that out was left alone.
    out.LerpLists(&v4, &w4, 0.25f);  // not affine lists: nothing happens
    EXPECT_EQ(out.Count(), 2);
    TVectorList out4;
    out4.LerpLists(&v4, &w4, 0.25f);
    EXPECT_FLOAT_EQ(out4.Items(0).y, 2);
    EXPECT_FLOAT_EQ(out4.Items(0).w, 4);

    // a is also the destination: the result replaces it in place.
    a.LerpLists(&a, &b, 1.0f);
    ExpectVec(a.Items(1), 4, 4, 4);
}

TEST(BaseVectorList, LerpItemsMixesClassesAndKeepsW) {
    TAffineVectorList a;
    a.Add({0, 0, 0});
    TVectorList b;
    b.Add({8, 4, 2, 50});
    TVectorList out;
    out.LerpItems(a, b, 0.5f);
    ASSERT_EQ(out.Count(), 1);
    EXPECT_FLOAT_EQ(out.Items(0).x, 4);
    EXPECT_FLOAT_EQ(out.Items(0).z, 1);
    // w is not blended: halfway to b's 50 would be 25, but the new item keeps the zero it was
    // created with. LerpLists between two TVectorLists does interpolate w.
    EXPECT_EQ(out.Items(0).w, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Sorting

using SortFn = void (*)(int32_t, int32_t, TSingleList&, std::vector<int*>&);

// Both sorts share one signature, so the tests can run the same inputs through each. The second
// accepts only values of zero or more, so negative input goes to cSorts[0] alone.
const SortFn cSorts[] = {&SortValuesWithObjects<std::vector<int*>>,
                         &SortNonNegativeValuesWithObjects<std::vector<int*>>};

TEST(SortValuesWithObjects, ThreeValuesCarryTheirObjects) {
    for (SortFn sort : cSorts) {
        TSingleList values;
        for (float v : {3.0f, 1.0f, 2.0f}) values.AddValue(v);
        int A = 0, B = 0, C = 0;
        std::vector<int*> objects{&A, &B, &C};
        // Both bounds are inclusive: 0 to 2 covers three values.
        sort(0, 2, values, objects);
        EXPECT_EQ(values.Items(0), 1.0f);
        EXPECT_EQ(values.Items(1), 2.0f);
        EXPECT_EQ(values.Items(2), 3.0f);
        // The addresses are compared, not the integers behind them: 1 arrived with B, 2 with C and
        // 3 with A.
        EXPECT_EQ(objects, (std::vector<int*>{&B, &C, &A}));
    }
}

// Sorts values with objects that remember each value's original index, then checks the order
// and that every value still sits beside its own object.
void CheckSort(SortFn sort, const std::vector<float>& input, bool ordered) {
    TSingleList values;
    for (float v : input) values.AddValue(v);
    // Sized once and never resized, because the objects are pointers into this vector and a
    // reallocation would leave them dangling.
    std::vector<int> ids(input.size());
    std::vector<int*> objects;
    for (size_t i = 0; i < ids.size(); ++i) {
        ids[i] = static_cast<int>(i);
        objects.push_back(&ids[i]);
    }
    // An empty input passes the range 0 to -1, which the sorts must accept as nothing to do.
    sort(0, values.Count() - 1, values, objects);
    for (int32_t i = 0; i < values.Count(); ++i) {
        // The object beside a value tells where that value started, so a value separated from its
        // object no longer matches its original.
        const float original = input[static_cast<size_t>(*objects[static_cast<size_t>(i)])];
        // NaN is not equal to itself, so the comparison below would fail even for a correct pair.
        if (std::isnan(original)) {
            EXPECT_TRUE(std::isnan(values.Items(i)));
        } else {
            EXPECT_EQ(values.Items(i), original);
        }
        if (ordered && i > 0) {
            EXPECT_LE(values.Items(i - 1), values.Items(i)) << i;
        }
    }
}

TEST(SortValuesWithObjects, SortsEveryShapeOfInput) {
    // The fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> distance(0.0f, 1000.0f);
    std::vector<float> many(2000), reversed(300), equal(50, 2.5f), fewDistinct(500);
    for (float& v : many) v = distance(random);
    for (size_t i = 0; i < reversed.size(); ++i) reversed[i] = static_cast<float>(reversed.size() - i);
    // Only 0, 1 and 2 occur among 500 values, so long runs of duplicates meet the pivot.
    for (float& v : fewDistinct) v = static_cast<float>(random() % 3);
    const std::vector<float> inputs[] = {{}, {4}, {1, 2}, {2, 1}, {2, 2}, {0, 0.5f, 0.25f}, many, reversed,
                                         equal, fewDistinct};
    for (SortFn sort : cSorts)
        for (const auto& input : inputs) CheckSort(sort, input, true);

    std::vector<float> signedValues(200);
    for (float& v : signedValues) v = distance(random) - 500.0f;
    CheckSort(cSorts[0], signedValues, true);
}

TEST(SortValuesWithObjects, NaNValuesNeverTakeTheScanOutsideTheList) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The NaN stands in the middle of seven values. Comparisons with it are false, so a scan that
    // relies on meeting a larger or smaller value to stop could run past the end.
    std::vector<float> nanPivot{5, 4, 3, nan, 2, 1, 0};
    std::vector<float> scattered(100);
    for (size_t i = 0; i < scattered.size(); ++i) scattered[i] = i % 7 == 0 ? nan : static_cast<float>(i % 13);
    // Only the pairing can be promised with NaNs present; the sanitizers watch the bounds.
    for (SortFn sort : cSorts) {
        CheckSort(sort, nanPivot, false);
        CheckSort(sort, scattered, false);
    }
}

TEST(SortValuesWithObjects, SortsOnlyTheGivenRangeAndChecksIt) {
    TSingleList values;
    for (float v : {9.0f, 3.0f, 2.0f, 1.0f, 0.0f}) values.AddValue(v);
    std::vector<TObject*> objects(5, nullptr);
    // Index 0 holds the largest value and index 4 the smallest, so sorting one item too many on
    // either side would move them.
    SortValuesWithObjects(1, 3, values, objects);
    EXPECT_EQ(values.Items(0), 9.0f);
    EXPECT_EQ(values.Items(1), 1.0f);
    EXPECT_EQ(values.Items(3), 3.0f);
    EXPECT_EQ(values.Items(4), 0.0f);

    // The upper bound is the last index, not the count, so 5 is already one too far for five
    // values.
    EXPECT_THROW(SortValuesWithObjects(0, 5, values, objects), EAssertionFailed);
    std::vector<TObject*> shortObjects(3, nullptr);
    // The values would allow index 4, but there are only three objects, so the range has to be
    // checked against both containers.
    EXPECT_THROW(SortNonNegativeValuesWithObjects(0, 4, values, shortObjects), EAssertionFailed);
}

TEST(VectorLists, TypedListsAreRegisteredForArchivesToName) {
    for (const char* name : {"TAffineVectorList", "TVectorList", "TTexPointList", "TSingleList"}) {
        // An archive stores class names, and loading creates objects through the same lookup; a
        // list class missing from it could not be read back.
        auto created = FindClass(name).Create();
        auto* list = dynamic_cast<TBaseList*>(created.get());
        ASSERT_NE(list, nullptr) << name;
        EXPECT_EQ(list->ClassName(), name);
        EXPECT_EQ(list->GrowthDelta(), 16);
    }
}

}  // namespace
}  // namespace tovaro
