/*
 * Checks coordinate objects from two sides. One group of tests covers the value itself: the w rule
 * of each kind, refused writes, the 16-byte stored form and the comparison with a recorded
 * default. The other follows change reports as they climb from an object to its owner, with
 * recording owners at the top and bound counters noting who was named as sender.
 * RecordDefaultCoordinates is global and takes effect while an object is constructed, so the tests
 * that set it clear it again right after.
 */
#include <tovaro/core/GLCoordinates.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <tovaro/base/Assert.h>

namespace tovaro {
namespace {

// A component at the top of a change chain that records who told it.
class TRecordingComponent : public TGLUpdateAbleComponent {
public:
    TRecordingComponent() : TGLUpdateAbleComponent(nullptr) {}
    // Does not call the inherited version, so a report ends here and is noted exactly as it
    // arrived.
    void SignalChange(TObject* sender) override { senders.push_back(sender); }
    std::vector<TObject*> senders;
};

// An owner that takes coordinate changes directly, as scene objects do.
class TObservingOwner : public TPersistent, public IGLCoordinatesObserver {
public:
    void CoordinatesModified(TGLCoordinates* sender) override { modified.push_back(sender); }
    std::vector<TGLCoordinates*> modified;
};

// Target for a bound event: count tells a missing report from a repeated one, and last shows which
// object was named as sender.
struct Counter {
    int count = 0;
    TObject* last = nullptr;
    void Handle(TObject* sender) {
        ++count;
        last = sender;
    }
};

// Gives two lowercase digits per byte, high half first, in memory order: the bytes 00 00 40 40
// become "00004040".
std::string Hex(const uint8_t* bytes, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

// Inverse of Hex. The bound i + 1 drops an odd last digit instead of parsing half a pair, and
// std::stoi throws if a pair does not begin with a number.
std::vector<uint8_t> Bytes(const std::string& hex) {
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Allows a difference of four units in the last place and takes 0 and -0 as equal, so it cannot
// stand in for a bitwise check.
void ExpectVec(const TVec4f& v, float x, float y, float z, float w) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
    EXPECT_FLOAT_EQ(v.w, w);
}

TEST(TGLCoordinates, SetAsVec4AppliesTheKindsWRule) {
    struct Case { TGLCoordinatesKind kind; float w; };
    // Each case writes w = 7: a point turns it into 1, a vector into 0, and the free kind keeps
    // it.
    const Case cases[] = {{ckPoint, 1}, {ckVector, 0}, {ckFree, 7}};
    for (const Case& c : cases) {
        TGLCoordinates coords(nullptr, {0, 0, 0, 0}, c.kind);
        coords.SetAsVec4({1, 2, 3, 7});
        ExpectVec(coords.AsVec4(), 1, 2, 3, c.w);
    }
}

TEST(TGLCoordinates, KindRefusesTheWrongWriteAndKeepsTheValue) {
    TGLCoordinates point(nullptr, {1, 2, 3, 1}, ckPoint);
    EXPECT_THROW(point.SetVectorXYZ(9, 9, 9), EAssertionFailed);
    EXPECT_THROW(point.SetVectorXYZW(9, 9, 9, 9), EAssertionFailed);
    // Looks at the value as well as the exception, because a setter that stored first and asserted
    // afterwards would throw just the same.
    ExpectVec(point.AsVec4(), 1, 2, 3, 1);
    point.SetPointXYZ(4, 5, 6);
    ExpectVec(point.AsVec4(), 4, 5, 6, 1);

    TGLCoordinates vector(nullptr, {0, 0, 1, 0}, ckVector);
    EXPECT_THROW(vector.SetPointXYZ(9, 9, 9), EAssertionFailed);
    ExpectVec(vector.AsVec4(), 0, 0, 1, 0);
    // An explicit w is kept by this setter, here 4, although SetAsVec4 would have forced it to 0
    // for a vector.
    vector.SetVectorXYZW(1, 2, 3, 4);
    ExpectVec(vector.AsVec4(), 1, 2, 3, 4);

    // Direct writes bypass the w rule.
    point.SetComponent(3, 0.5f);
    EXPECT_FLOAT_EQ(point.W(), 0.5f);
    // Valid indices run from 0 to 3; one step beyond either end is refused.
    EXPECT_THROW(point.SetComponent(4, 1), EAssertionFailed);
    EXPECT_THROW(point.SetComponent(-1, 1), EAssertionFailed);
}

TEST(TGLCoordinates, NormalizeLengthAndEquality) {
    TGLCoordinates c(nullptr, {3, 0, 4, 5}, ckFree);
    // All four components: sqrt(9 + 16 + 25).
    EXPECT_DOUBLE_EQ(c.Length(), std::sqrt(50.0));
    // Scales by the length of x, y and z alone and clears w: sqrt(9 + 16) = 5 gives 0.6 and 0.8,
    // while Length above also counted w.
    c.Normalize();
    ExpectVec(c.AsVec4(), 0.6f, 0, 0.8f, 0);
    EXPECT_TRUE(c.EqualsVec4(c.AsVec4()));
    // 0.0f == -0.0f holds in C++, but the sign bits differ, so this value separates a comparison
    // of bits from one of numbers.
    TVec4f negativeZero = c.AsVec4();
    negativeZero.y = -0.0f;
    EXPECT_FALSE(c.EqualsVec4(negativeZero)) << "equality is bitwise";
}

TEST(TGLCoordinates, StoredFormIsFourLittleEndianSingles) {
    TGLCoordinates c(nullptr, {3, 3, 3, 1}, ckPoint);
    uint8_t bytes[16];
    c.WriteCoordinates(bytes);
    // 3.0f is 0x40400000 and 1.0f is 0x3f800000; each is written low byte first, in the order x,
    // y, z, w.
    EXPECT_EQ(Hex(bytes, 16), "0000404000004040000040400000803f");

    TGLCoordinates read(nullptr, {0, 0, 0, 1}, ckPoint);
    auto data = Bytes("0000404000004040000040400000803f");
    read.ReadCoordinates(data.data(), data.size());
    ExpectVec(read.AsVec4(), 3, 3, 3, 1);
}

TEST(TGLCoordinates, ReadingTakesTheDataVerbatimWithoutNotifying) {
    TRecordingComponent top;
    TGLCoordinates c(&top, {0, 0, 0, 1}, ckPoint);
    // (0, 0, 1, 0) into a point: w stays 0.
    auto data = Bytes("00000000000000000000803f00000000");
    // SetAsVec4 would make w 1 for a point and the setters would tell the owner; reading does
    // neither.
    c.ReadCoordinates(data.data(), data.size());
    ExpectVec(c.AsVec4(), 0, 0, 1, 0);
    EXPECT_TRUE(top.senders.empty());
}

TEST(TGLCoordinates, MalformedStoredFormRaisesAndKeepsTheValue) {
    TGLCoordinates c(nullptr, {1, 2, 3, 1}, ckPoint);
    // Exactly 16 bytes are accepted. 12 would fill three whole components, 15 and 17 miss by one,
    // and 32 is a multiple of the right size. For 0 the data pointer may be null, so the size has
    // to be judged before a byte is read.
    for (std::size_t size : {0u, 4u, 12u, 15u, 17u, 32u}) {
        std::vector<uint8_t> data(size, 0xAB);
        EXPECT_THROW(c.ReadCoordinates(data.data(), data.size()), EReadError) << size;
        ExpectVec(c.AsVec4(), 1, 2, 3, 1);
    }
}

TEST(TGLCoordinates, RecordDefaultCoordinatesDecidesWhatIsStored) {
    {
        TGLCoordinates c(nullptr, {1, 2, 3, 1}, ckPoint);
        EXPECT_TRUE(c.StoresCoordinates()) << "without the flag every coordinate is written";
    }
    // The three objects made while the flag is set remember {1, 2, 3, 1} as their default, and
    // still do after it is cleared.
    RecordDefaultCoordinates = true;
    TGLCoordinates unchanged(nullptr, {1, 2, 3, 1}, ckPoint);
    TGLCoordinates wOnly(nullptr, {1, 2, 3, 1}, ckPoint);
    TGLCoordinates restored(nullptr, {1, 2, 3, 1}, ckPoint);
    RecordDefaultCoordinates = false;
    EXPECT_FALSE(unchanged.StoresCoordinates());
    // The comparison includes w: x, y and z are untouched here, yet the value must be stored.
    wOnly.SetComponent(3, 0);
    EXPECT_TRUE(wOnly.StoresCoordinates());
    // What counts is the present value, not whether a setter ran: after going to 5, 5, 5 and back,
    // nothing needs storing.
    restored.SetPointXYZ(5, 5, 5);
    restored.SetPointXYZ(1, 2, 3);
    EXPECT_FALSE(restored.StoresCoordinates());
}

TEST(TGLCoordinates, AssignCopiesSilentlyAndRefusesUnrelatedClasses) {
    TRecordingComponent top;
    TGLCoordinates source(nullptr, {1, 2, 3, 4}, ckFree);
    TGLCoordinates dest(&top, {0, 0, 0, 1}, ckPoint);
    // The kind of the destination is not applied, so this point takes over the w of 4 from the
    // free source.
    dest.Assign(&source);
    ExpectVec(dest.AsVec4(), 1, 2, 3, 4);
    EXPECT_TRUE(top.senders.empty());
    TRecordingComponent unrelated;
    EXPECT_THROW(dest.Assign(&unrelated), EConvertError);
}

TEST(ChangeReporting, EachLevelNamesItselfToTheLevelAbove) {
    TRecordingComponent top;
    TGLUpdateAbleObject middle(&top);
    TGLCoordinates coords(&middle, {0, 0, 0, 1}, ckPoint);
    Counter middleEvents, coordEvents;
    middle.SetOnChangeSignal(TNotifyEvent::Bind<&Counter::Handle>(&middleEvents));
    coords.SetOnChangeSignal(TNotifyEvent::Bind<&Counter::Handle>(&coordEvents));

    // One write runs both handlers and reaches the top once; each handler is given its own object,
    // not the one where the change began.
    coords.SetPointXYZ(1, 1, 1);
    ASSERT_EQ(top.senders.size(), 1u);
    EXPECT_EQ(top.senders[0], &middle);
    EXPECT_EQ(middleEvents.count, 1);
    EXPECT_EQ(middleEvents.last, &middle);
    EXPECT_EQ(coordEvents.count, 1);
    EXPECT_EQ(coordEvents.last, &coords);
}

TEST(ChangeReporting, SuspensionAndMissingOwnerSilenceEverything) {
    TRecordingComponent top;
    TGLUpdateAbleObject middle(&top);
    Counter events;
    middle.SetOnChangeSignal(TNotifyEvent::Bind<&Counter::Handle>(&events));
    // Batches nest by counting: the first EndUpdate lowers the count from 2 to 1 and stays silent,
    // and the second brings it to 0 and reports.
    middle.BeginUpdate();
    middle.BeginUpdate();
    middle.SignalChange(nullptr);
    middle.EndUpdate();
    EXPECT_TRUE(top.senders.empty());
    EXPECT_EQ(events.count, 0);
    middle.EndUpdate();
    EXPECT_EQ(top.senders.size(), 1u) << "the end of the batch reports once";
    EXPECT_EQ(events.count, 1);
    // An unmatched EndUpdate must leave the count at 0, since -1 would put every later pair out of
    // step.
    EXPECT_THROW(middle.EndUpdate(), EAssertionFailed);
    EXPECT_EQ(middle.UpdateCount(), 0);

    TGLUpdateAbleObject orphan(nullptr);
    Counter orphanEvents;
    orphan.SetOnChangeSignal(TNotifyEvent::Bind<&Counter::Handle>(&orphanEvents));
    // Without an owner even the object's own handler is not called, so a handler needs an owned
    // object to be of use.
    orphan.SignalChange(nullptr);
    EXPECT_EQ(orphanEvents.count, 0);
}

TEST(ChangeReporting, ComponentsPassChangesToUpdateAbleOwnersOnly) {
    TRecordingComponent top;
    auto* child = new TGLUpdateAbleComponent(&top);
    child->SignalChange(nullptr);
    ASSERT_EQ(top.senders.size(), 1u);
    EXPECT_EQ(top.senders[0], child);

    TComponent plainOwner;
    // A wrong kind of owner raises, while having no owner at all, as below, is accepted.
    auto* stray = new TGLUpdateAbleComponent(&plainOwner);
    EXPECT_THROW(stray->SignalChange(nullptr), EInvalidCast);

    TGLUpdateAbleComponent ownerless(nullptr);
    EXPECT_NO_THROW(ownerless.SignalChange(nullptr));
}

TEST(ChangeReporting, ObservingOwnersTakeCoordinateChangesDirectly) {
    TObservingOwner owner;
    TGLCoordinates coords(&owner, {0, 0, 1, 0}, ckVector);
    Counter events;
    coords.SetOnChangeSignal(TNotifyEvent::Bind<&Counter::Handle>(&events));
    // The observer is told once per write and receives the coordinates themselves; the object's
    // own handler is passed over on this path.
    coords.SetVectorXYZ(1, 0, 0);
    coords.SetComponent(1, 2);
    ASSERT_EQ(owner.modified.size(), 2u);
    EXPECT_EQ(owner.modified[0], &coords);
    EXPECT_EQ(events.count, 0);
}

// Handlers and recorded defaults are kept beside the objects, by address: what one object had
// must never reach another made later at the same place, and the two kinds of entry must not
// disturb each other.
TEST(ChangeReporting, HandlersAndRecordedDefaultsBelongToTheirObjectAlone) {
    TRecordingComponent top;
    // Raw storage makes both objects take the same address in turn, which ordinary locals would
    // not guarantee. With placement new the destructors have to be called by hand.
    alignas(TGLCoordinates) unsigned char storage[sizeof(TGLCoordinates)];
    Counter events;
    RecordDefaultCoordinates = true;
    auto* first = new (storage) TGLCoordinates(&top, {1, 2, 3, 1}, ckPoint);
    RecordDefaultCoordinates = false;
    first->SetOnChangeSignal(TNotifyEvent::Bind<&Counter::Handle>(&events));
    first->SetOnChangeSignal({});  // the handler goes, the recorded default stays
    EXPECT_FALSE(first->StoresCoordinates());
    first->SetOnChangeSignal(TNotifyEvent::Bind<&Counter::Handle>(&events));
    first->SetPointXYZ(4, 5, 6);
    EXPECT_EQ(events.count, 1);
    // Handler and default are both still set at this point, so the destructor alone has to remove
    // the two entries.
    first->~TGLCoordinates();

    auto* second = new (storage) TGLCoordinates(&top, {1, 2, 3, 1}, ckPoint);
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(storage));
    EXPECT_FALSE(second->OnChangeSignal());
    EXPECT_TRUE(second->StoresCoordinates()) << "no default recorded for this one";
    // An entry left over from the first object would run here and raise the count to 2.
    second->SetPointXYZ(7, 8, 9);
    EXPECT_EQ(events.count, 1) << "the freed object's handler fired for its successor";
    second->~TGLCoordinates();
}

// A handler may replace or clear itself while it runs; the next change calls what is set then.
struct SwitchingHandler {
    TGLUpdateAbleObject* object = nullptr;
    Counter* next = nullptr;
    int calls = 0;
    void Handle(TObject*) {
        ++calls;
        // Replaces the very event that is being called, so the code that calls it cannot rely on
        // the stored one surviving the call.
        object->SetOnChangeSignal(next ? TNotifyEvent::Bind<&Counter::Handle>(next) : TNotifyEvent{});
    }
};

TEST(ChangeReporting, AHandlerMayReplaceOrClearItselfWhileItRuns) {
    TRecordingComponent top;
    TGLUpdateAbleObject object(&top);
    Counter replacement;
    // In the first pass the second change goes to the replacement, in the other to nobody, so the
    // replacement ends with one call. The cast gives both list entries the same type, without
    // which the loop would not compile.
    for (Counter* next : {&replacement, static_cast<Counter*>(nullptr)}) {
        SwitchingHandler handler{&object, next};
        object.SetOnChangeSignal(TNotifyEvent::Bind<&SwitchingHandler::Handle>(&handler));
        object.SignalChange(nullptr);
        object.SignalChange(nullptr);
        EXPECT_EQ(handler.calls, 1);
        EXPECT_EQ(bool(object.OnChangeSignal()), next != nullptr);
    }
    EXPECT_EQ(replacement.count, 1);
}

}  // namespace
}  // namespace tovaro
