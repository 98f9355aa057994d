/*
 * Checks the runtime class support of the base library with GoogleTest: lookup and creation by
 * name, casts, assignment, assertions, events and floating-point masking. Macros at namespace
 * scope enter three of the test classes in a registry, which has to happen before a test body asks
 * for them by name. The two classes with an interface stay out of the registry and serve the cast
 * test, where dynamic_cast is the reference.
 */
#include <tovaro/base/Classes.h>

#include <gtest/gtest.h>

#include <tovaro/base/Assert.h>
#include <tovaro/base/Events.h>
#include <tovaro/base/FloatingPoint.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tovaro {
namespace {

class TTestShape : public TPersistent {
    TOVARO_CLASS(TTestShape)
public:
    int sides = 3;
    // Accepts a TTestShape or anything derived from it. A null source makes dynamic_cast yield
    // null too, so it ends in the base version like an unrelated class, and both are expected to
    // raise EConvertError.
    void Assign(const TPersistent* source) override {
        if (auto* s = dynamic_cast<const TTestShape*>(source)) {
            sides = s->sides;
            return;
        }
        TPersistent::Assign(source);
    }
};

class TTestSquare : public TTestShape {
    TOVARO_CLASS(TTestSquare)
public:
    TTestSquare() { sides = 4; }
};

// Declares no pure virtual function of its own; the abstract registration further down is what
// makes Create() fail.
class TTestAbstract : public TPersistent {
    TOVARO_CLASS(TTestAbstract)
};

// An interface beside the TObject hierarchy: reached by a cross-cast, at an offset of its own.
class ITestCorners {
public:
    virtual ~ITestCorners() = default;
    virtual int Corners() const = 0;
};

// Has no TOVARO_CLASS, so ClassName() still reports TTestShape. The two differ only in their C++
// type, and a cast that remembered outcomes by class name would mix them up.
class TTestCornered : public TTestShape, public ITestCorners {
public:
    int Corners() const override { return sides; }
};

class TTestCorneredSquare : public TTestSquare, public ITestCorners {
public:
    int pad[3] = {};  // moves the interface to another offset than in TTestCornered
    int Corners() const override { return 4; }
};

}  // namespace

TOVARO_REGISTER_CLASS(TTestShape, TPersistent)
TOVARO_REGISTER_CLASS(TTestSquare, TTestShape)
TOVARO_REGISTER_ABSTRACT(TTestAbstract, TPersistent)

namespace {

TEST(ClassRegistry, FindsRegisteredClassAndCreatesThroughVirtualConstructor) {
    const TClassInfo& info = FindClass("TTestSquare");
    // Compares addresses, not contents: the registry must hand back the very object that
    // StaticClass() returns.
    EXPECT_EQ(&info, &TTestSquare::StaticClass());
    auto obj = info.Create();
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->ClassName(), "TTestSquare");
    // 4 instead of 3 proves that the constructor of the derived class ran, since the base
    // initialises sides to 3.
    EXPECT_EQ(dynamic_cast<TTestSquare*>(obj.get())->sides, 4);
    EXPECT_TRUE(obj->InheritsFrom(TTestShape::StaticClass()));
    EXPECT_TRUE(obj->InheritsFrom(TPersistent::StaticClass()));
    EXPECT_FALSE(TTestShape::StaticClass().InheritsFrom(TTestSquare::StaticClass()));
}

TEST(ClassRegistry, UnknownNameRaisesClassNotFound) {
    // GetClass reports an unknown name with null, FindClass with an exception.
    EXPECT_EQ(GetClass("TNoSuchClass"), nullptr);
    try {
        FindClass("TNoSuchClass");
        FAIL() << "expected EClassNotFound";
    } catch (const EClassNotFound& e) {
        EXPECT_STREQ(e.what(), "Class TNoSuchClass not found");
    }
}

TEST(ClassRegistry, AbstractClassCannotBeCreated) {
    EXPECT_THROW(FindClass("TTestAbstract").Create(), EAbstractError);
}

TEST(ClassRegistry, SecondClassUnderTakenNameIsRefused) {
    // Static storage keeps this object alive after the test, which matters to a registry that
    // deals in addresses.
    static const TClassInfo impostor{"TTestShape", &TPersistent::StaticClass(), nullptr};
    EXPECT_THROW(RegisterClass(impostor), EAssertionFailed);
    // The refused registration must leave the first entry in place.
    EXPECT_EQ(&FindClass("TTestShape"), &TTestShape::StaticClass());
    RegisterClass(TTestShape::StaticClass());  // the same class again is fine
}

// The outcome remembered for one class must never answer for another: objects of several
// classes, met in turns and more than once, get exactly what dynamic_cast gives.
TEST(CastByType, AnswersAsDynamicCastForEveryClassMetInTurns) {
    TTestShape shape;
    TTestSquare square;
    TTestCornered cornered;
    TTestCorneredSquare corneredSquare;
    // Neighbours differ in class, and each object comes twice per round, so a remembered answer is
    // asked for again after other classes came between. Null outcomes are repeated in the same
    // way.
    const std::vector<TPersistent*> objects = {&shape, &cornered, &square, &corneredSquare,
                                               &cornered, &shape, &corneredSquare, &square};
    for (int round = 0; round < 3; ++round) {
        for (TPersistent* object : objects) {
            SCOPED_TRACE(object->ClassName());
            EXPECT_EQ(CastByType<TTestSquare>(object), dynamic_cast<TTestSquare*>(object));
            EXPECT_EQ(CastByType<ITestCorners>(object), dynamic_cast<ITestCorners*>(object));
            const TPersistent* constant = object;
            EXPECT_EQ(CastByType<const ITestCorners>(constant), dynamic_cast<const ITestCorners*>(constant));
            if (ITestCorners* corners = CastByType<ITestCorners>(object)) {
                // Calling through the pointer also tests its offset, as a wrong one would miss the
                // interface's virtual table. TTestCornered returns its inherited 3 sides,
                // TTestCorneredSquare 4.
                EXPECT_EQ(corners->Corners(), dynamic_cast<TTestSquare*>(object) ? 4 : 3);
            }
        }
    }
    EXPECT_EQ(CastByType<TTestSquare>(static_cast<TPersistent*>(nullptr)), nullptr);
    EXPECT_EQ(CheckedCast<TTestShape>(&square), &square);
    EXPECT_THROW(CheckedCast<TTestSquare>(&shape), EInvalidCast);
}

TEST(Persistent, AssignBetweenUnrelatedClassesNamesBoth) {
    TTestShape shape;
    TTestSquare square;
    shape.Assign(&square);
    EXPECT_EQ(shape.sides, 4);
    // Without TOVARO_CLASS it goes by the name of its base, hence "TPersistent" as the target in
    // the message.
    class TOther : public TPersistent {};
    TOther other;
    try {
        other.Assign(&shape);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a TTestShape to a TPersistent");
    }
    EXPECT_THROW(shape.Assign(nullptr), EConvertError);
}

TEST(Assertions, ThrowWithMessageAndSourceLocation) {
    try {
        Assert(false, "TFoo.Bar: count >= 0 expected");
        FAIL();
    } catch (const EAssertionFailed& e) {
        std::string msg = e.what();
        // rfind with position 0 can match only at the start, so this is a prefix test. The line
        // number is left open, and edits above don't break it.
        EXPECT_EQ(msg.rfind("TFoo.Bar: count >= 0 expected (", 0), 0u) << msg;
        EXPECT_NE(msg.find("Classes_test.cpp, line "), std::string::npos) << msg;
    }
    EXPECT_NO_THROW(Assert(true, "never"));
}

struct Listener {
    int calls = 0;
    TObject* last = nullptr;
    void OnNotify(TObject* sender) { ++calls; last = sender; }
    // Adds 100 so that a call to the wrong method would show in the count.
    void OnOther(TObject*) { calls += 100; }
};

TEST(Events, BindCallCompareAndClear) {
    Listener a, b;
    TNotifyEvent e;
    EXPECT_FALSE(e);
    e(nullptr);  // an empty event does nothing
    e = TNotifyEvent::Bind<&Listener::OnNotify>(&a);
    TTestShape sender;
    e(&sender);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(a.last, &sender);
    EXPECT_EQ(e, TNotifyEvent::Bind<&Listener::OnNotify>(&a));
    // Equality needs the same object and the same method; this line varies the object, the next
    // one the method.
    EXPECT_FALSE(e == TNotifyEvent::Bind<&Listener::OnNotify>(&b));
    EXPECT_FALSE(e == TNotifyEvent::Bind<&Listener::OnOther>(&a));
    e.Clear();
    EXPECT_FALSE(e);
}

TEST(FloatingPoint, ExceptionsAreMaskedSoDivisionByZeroGivesInfinity) {
    EXPECT_TRUE(FloatingPointExceptionsMasked());
    // volatile keeps the compiler from folding the divisions, so they really run under the current
    // exception mask.
    volatile float zero = 0.0f;
    volatile float one = 1.0f;
    EXPECT_TRUE(std::isinf(one / zero));
    EXPECT_TRUE(std::isnan(zero / zero));
    // On x86 targets with an 80-bit long double this runs on the x87 unit, whose exception mask is
    // separate from that of SSE.
    volatile long double lz = 0.0L;
    EXPECT_TRUE(std::isnan(lz / lz));
}

}  // namespace
}  // namespace tovaro
