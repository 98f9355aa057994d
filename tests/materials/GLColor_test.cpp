/*
 * Checks the colour constants, system colour conversion, and the value, signal and storage rules
 * of TGLColor and TGLFaceProperties. No face is applied here, so no GL context is needed. A change
 * travels from a colour to its owner, which may be a face that passes it on to its own owner;
 * small owner classes at the end of that path count or log what arrives. Colour values are mostly
 * compared bit for bit, so a rounding difference counts as a failure.
 */
#include <tovaro/materials/GLColor.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include <tovaro/base/Exceptions.h>
#include <tovaro/core/GLCoordinates.h>
#include <tovaro/materials/GLFaceProperties.h>

namespace tovaro {
namespace {

// Compares the stored representation, which tells 0 from -0 where a float comparison would not.
std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// Compares bytes rather than numbers, for the same strictness as Bits, over all four components at
// once.
bool Same(const TVec4f& a, const TVec4f& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// An owner that records, in order, every structure invalidation and change that reaches it.
class TLoggingOwner : public TGLUpdateAbleComponent, public IGLStructureOwner {
    TOVARO_CLASS(TLoggingOwner)
public:
    TLoggingOwner() : TGLUpdateAbleComponent(nullptr) {}
    void InvalidateStructure() override { log.push_back("structure"); }
    void SignalChange(TObject*) override { log.push_back("change"); }
    // Both kinds of call go into one list, so that a test can check their order and not just their
    // number.
    std::vector<std::string> log;
};

// A plain update-able owner that counts the changes reported to it.
class TCountingOwner : public TGLUpdateAbleObject {
    TOVARO_CLASS(TCountingOwner)
public:
    TCountingOwner() : TGLUpdateAbleObject(nullptr) {}
    void SignalChange(TObject*) override { ++changes; }
    int changes = 0;
};

// Target for a bound TNotifyEvent. The event refers to this object, so the counter is declared
// before the colours that use it and is destroyed after them.
struct THandlerCounter {
    int calls = 0;
    void OnChange(TObject*) { ++calls; }
};

}  // namespace

// The unnamed namespace is closed before these macros and opened again after them, so that they
// expand directly in tovaro.
TOVARO_REGISTER_ABSTRACT(TLoggingOwner, TGLUpdateAbleComponent)
TOVARO_REGISTER_ABSTRACT(TCountingOwner, TGLUpdateAbleObject)

namespace {

TEST(GLColorTest, ConstantsHoldTheirSinglePrecisionValues) {
    struct Case {
        const char* name;
        TVec4f value;
        // Expected bits of each component as single precision: 0x3F800000 is 1.0, 0x3E4CCCCD is
        // the float nearest 0.2 and 0x3F4CCCCD the one nearest 0.8.
        std::uint32_t r, g, b, a;
    } cases[] = {
        {"ColorBlack", ColorBlack, 0, 0, 0, 0x3F800000},
        {"ColorGray20", ColorGray20, 0x3E4CCCCD, 0x3E4CCCCD, 0x3E4CCCCD, 0x3F800000},
        {"ColorGray80", ColorGray80, 0x3F4CCCCD, 0x3F4CCCCD, 0x3F4CCCCD, 0x3F800000},
        {"ColorWhite", ColorWhite, 0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000},
        {"ColorBlue", ColorBlue, 0, 0, 0x3F800000, 0x3F800000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Bits(c.value.x), c.r) << c.name;
        EXPECT_EQ(Bits(c.value.y), c.g) << c.name;
        EXPECT_EQ(Bits(c.value.z), c.b) << c.name;
        EXPECT_EQ(Bits(c.value.w), c.a) << c.name;
    }
}

TEST(GLColorTest, ColorFromSystemSplitsPlainAndSystemValues) {
    // Plain value 0x00804020: red 0x20, green 0x40, blue 0x80.
    const TVec4f plain = ColorFromSystem(0x00804020u, 0.5f);
    EXPECT_FLOAT_EQ(plain.x, 32.0f / 255);
    EXPECT_FLOAT_EQ(plain.y, 64.0f / 255);
    EXPECT_FLOAT_EQ(plain.z, 128.0f / 255);
    EXPECT_EQ(plain.w, 0.5f);

    // The window background is a light grey, text black, a window white.
    const TVec4f face = ColorFromSystem(clBtnFace);
    EXPECT_EQ(face.x, face.y);
    EXPECT_EQ(face.y, face.z);
    // Each component is 0xF0 / 255, about 0.94, which lies between these bounds.
    EXPECT_GT(face.x, 0.8f);
    EXPECT_LT(face.x, 1.0f);
    EXPECT_TRUE(Same(ColorFromSystem(clWindowText), ColorBlack));
    EXPECT_TRUE(Same(ColorFromSystem(clWindow), ColorWhite));
    EXPECT_EQ(ColorToRGB(clBtnFace), 0x00F0F0F0u);

    // An index past the table names no colour: black, not a read past the table.
    EXPECT_EQ(ColorToRGB(clSystemColor | 25), 0u);
    EXPECT_EQ(ColorToRGB(clSystemColor | 0xFF), 0u);
}

TEST(GLColorTest, SystemTableFollowsColorFromSystem) {
    const auto& table = SystemColors();
    for (int i = 0; i < cSystemColorCount; ++i)
        EXPECT_TRUE(Same(table[std::size_t(i)], ColorFromSystem(clSystemColor | TColor(i), 1))) << i;
    // The loop compares table and conversion at equal indices, so it can't tell which colour an
    // index stands for. This line ties index 15 to clBtnFace.
    EXPECT_TRUE(Same(table[15], ColorFromSystem(clBtnFace)));
}

TEST(GLColorTest, StoredFormIsFourLittleEndianSingles) {
    TCountingOwner owner;
    TGLColor colour(&owner, {0.8f, 0.8f, 0.8f, 0.81f});
    std::uint8_t bytes[16];
    colour.WriteColor(bytes);
    // The least significant byte comes first: 0.8f is 0x3F4CCCCD and is stored as cd cc 4c 3f, and
    // the alpha 0.81f is 0x3F4F5C29, stored as 29 5c 4f 3f.
    const std::uint8_t expected[16] = {0xcd, 0xcc, 0x4c, 0x3f, 0xcd, 0xcc, 0x4c, 0x3f,
                                       0xcd, 0xcc, 0x4c, 0x3f, 0x29, 0x5c, 0x4f, 0x3f};
    EXPECT_EQ(std::memcmp(bytes, expected, 16), 0);

    // 1.0, -2.0, 0.5, 0.25
    const std::uint8_t other[16] = {0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0xc0,
                                    0x00, 0x00, 0x00, 0x3f, 0x00, 0x00, 0x80, 0x3e};
    colour.ReadColor(other, 16);
    EXPECT_TRUE(Same(colour.ColorValue(), TVec4f{1.0f, -2.0f, 0.5f, 0.25f}));
    EXPECT_EQ(owner.changes, 0) << "reading a stored colour signals nothing";
}

TEST(GLColorTest, StoredFormOfAnotherSizeIsAReadErrorAndChangesNothing) {
    TGLColor colour(nullptr, ColorBlue);
    // Twenty bytes cover the largest size tried below. They are all zero, so even a partial read
    // of 12 bytes would wipe the blue component and be noticed.
    const std::uint8_t bytes[20] = {};
    for (std::size_t size : {std::size_t(0), std::size_t(12), std::size_t(15), std::size_t(17),
                             std::size_t(20)}) {
        EXPECT_THROW(colour.ReadColor(bytes, size), EReadError) << size;
        EXPECT_TRUE(Same(colour.ColorValue(), ColorBlue)) << size;
    }
}

TEST(GLColorTest, ComponentSettersSignalOnlyOnChange) {
    TCountingOwner owner;
    TGLColor colour(&owner);
    // Plain functions rather than member pointers: GCC 12 with the sanitizers misreports calls
    // through member-pointer arrays as using an uninitialised index.
    using Setter = void (*)(TGLColor&, float);
    // The order red, green, blue, alpha must match the component index, as the loop uses the same
    // i for the setter and for ColorValue.
    const Setter setters[] = {[](TGLColor& c, float v) { c.SetRed(v); },
                              [](TGLColor& c, float v) { c.SetGreen(v); },
                              [](TGLColor& c, float v) { c.SetBlue(v); },
                              [](TGLColor& c, float v) { c.SetAlpha(v); }};
    for (int i = 0; i < 4; ++i) {
        owner.changes = 0;
        const float current = colour.ColorValue()[i];
        // Writing back the value already held must stay silent. The 0.5 that follows has to differ
        // from every component of a default colour, or no change would be signalled.
        setters[i](colour, current);
        EXPECT_EQ(owner.changes, 0) << i;
        setters[i](colour, 0.5f);
        EXPECT_EQ(owner.changes, 1) << i;
        EXPECT_EQ(colour.ColorValue()[i], 0.5f) << i;
    }
    owner.changes = 0;
    colour.SetColorValue(colour.ColorValue());
    EXPECT_EQ(owner.changes, 1) << "setting the whole value always signals";
}

TEST(GLColorTest, HandlerFiresWithOwnerAndNothingSignalsWithout) {
    THandlerCounter counter;
    TCountingOwner owner;
    auto colour = TGLColor::CreateWithColor(&owner, ColorWhite,
                                            TNotifyEvent::Bind<&THandlerCounter::OnChange>(&counter));
    EXPECT_TRUE(Same(colour->ColorValue(), ColorWhite));
    EXPECT_EQ(counter.calls, 0) << "initialisation signals nothing";
    colour->SetRed(0.25f);
    EXPECT_EQ(counter.calls, 1);
    EXPECT_EQ(owner.changes, 1);

    // The handler is bound but there is no owner, and without one the handler is not called
    // either: the count stays at the 1 left by the first colour.
    TGLColor orphan(nullptr, ColorWhite, TNotifyEvent::Bind<&THandlerCounter::OnChange>(&counter));
    orphan.SetRed(0.25f);
    EXPECT_EQ(counter.calls, 1);
}

TEST(GLColorTest, ASceneObjectOwnerHasItsStructureInvalidatedBeforeTheChange) {
    // This owner implements IGLStructureOwner, which TCountingOwner does not, so one component
    // change has to arrive twice: first as an invalidated structure and then as the change itself.
    TLoggingOwner owner;
    TGLColor colour(&owner);
    colour.SetGreen(1);
    EXPECT_EQ(owner.log, (std::vector<std::string>{"structure", "change"}));
}

TEST(GLColorTest, AssignCopiesAColourAndRefusesOthers) {
    TCountingOwner owner;
    TGLColor colour(&owner);
    TGLColor source(nullptr, {0.1f, 0.2f, 0.3f, 0.4f});
    colour.Assign(&source);
    EXPECT_TRUE(Same(colour.ColorValue(), source.ColorValue()));
    EXPECT_EQ(owner.changes, 1);
    // Coordinates also hold four components, but they are not a colour. The refusal must come
    // before the value is touched, which the last check confirms.
    TGLCoordinates coordinates(nullptr, {1, 1, 1, 1});
    EXPECT_THROW(colour.Assign(&coordinates), EConvertError);
    EXPECT_TRUE(Same(colour.ColorValue(), source.ColorValue()));
}

TEST(GLColorTest, RecordedDefaultIsOmittedFromTheStoredForm) {
    EXPECT_TRUE(TGLColor(nullptr, ColorGray20).StoresColor()) << "without recording, always stored";
    // This global switch is read while a colour is constructed. It is on just for this constructor
    // and off again at once, so that colours built later record no default; the one built here
    // keeps its own after the switch is off.
    RecordDefaultCoordinates = true;
    TGLColor colour(nullptr, ColorGray20);
    RecordDefaultCoordinates = false;
    EXPECT_FALSE(colour.StoresColor());
    colour.SetAlpha(0.5f);
    EXPECT_TRUE(colour.StoresColor());
    // Whether to store is decided by comparing with the recorded default, not by remembering that
    // something changed, so going back to alpha 1 omits the colour again.
    colour.SetAlpha(1.0f);
    EXPECT_FALSE(colour.StoresColor());
}

TEST(GLFacePropertiesTest, NewFacePropertiesHaveTheLightingDefaults) {
    TGLFaceProperties face(nullptr);
    EXPECT_TRUE(Same(face.Ambient()->ColorValue(), {0.2f, 0.2f, 0.2f, 1}));
    EXPECT_TRUE(Same(face.Diffuse()->ColorValue(), {0.8f, 0.8f, 0.8f, 1}));
    EXPECT_TRUE(Same(face.Emission()->ColorValue(), {0, 0, 0, 1}));
    EXPECT_TRUE(Same(face.Specular()->ColorValue(), {0, 0, 0, 1}));
    EXPECT_EQ(face.Shininess(), 0);
    EXPECT_EQ(face.PolygonMode(), pmFill);
    // The face owns its colours; this link is what carries a colour change up to the owner of the
    // face.
    EXPECT_EQ(face.Diffuse()->Owner(), &face);
}

TEST(GLFacePropertiesTest, ColourChangesReachTheOwnerThroughTheFace) {
    TCountingOwner owner;
    TGLFaceProperties face(&owner);
    face.Emission()->SetBlue(1);
    // One change of a component gives exactly one signal at the far end, even though it passes
    // through the face.
    EXPECT_EQ(owner.changes, 1);
    TGLColor red(nullptr, {1, 0, 0, 1});
    face.SetDiffuse(&red);
    EXPECT_EQ(owner.changes, 2);
    EXPECT_TRUE(Same(face.Diffuse()->ColorValue(), {1, 0, 0, 1}));
}

TEST(GLFacePropertiesTest, ShininessAndPolygonModeSignalOnlyOnChange) {
    TCountingOwner owner;
    TGLFaceProperties face(&owner);
    // Zero and pmFill are the defaults, so both calls set what is already there.
    face.SetShininess(0);
    face.SetPolygonMode(pmFill);
    EXPECT_EQ(owner.changes, 0);
    face.SetShininess(128);
    face.SetPolygonMode(pmLines);
    EXPECT_EQ(owner.changes, 2);
    // 128 is the top of the accepted range. 129 raises an assertion and leaves the former value in
    // place.
    EXPECT_THROW(face.SetShininess(129), EAssertionFailed);
    EXPECT_EQ(face.Shininess(), 128);
}

TEST(GLFacePropertiesTest, AssignCopiesEverythingWithOneSignalAndIgnoresOthers) {
    TGLFaceProperties source(nullptr);
    // Every value set on the source differs from the default of a new face, so a member left out
    // of Assign would fail its check below.
    source.Ambient()->SetColorValue({0.1f, 0.2f, 0.3f, 0.4f});
    source.Diffuse()->SetColorValue({0.5f, 0.6f, 0.7f, 0.8f});
    source.Specular()->SetColorValue({0.9f, 1.0f, 0.0f, 0.5f});
    source.Emission()->SetColorValue({0.3f, 0.3f, 0.0f, 0.611f});
    source.SetShininess(64);
    source.SetPolygonMode(pmPoints);

    TCountingOwner owner;
    TGLFaceProperties face(&owner);
    face.Assign(&source);
    // Four colours, the shininess and the polygon mode are copied, yet the owner hears of it once
    // rather than six times.
    EXPECT_EQ(owner.changes, 1);
    EXPECT_TRUE(Same(face.Ambient()->ColorValue(), {0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_TRUE(Same(face.Diffuse()->ColorValue(), {0.5f, 0.6f, 0.7f, 0.8f}));
    EXPECT_TRUE(Same(face.Specular()->ColorValue(), {0.9f, 1.0f, 0.0f, 0.5f}));
    EXPECT_TRUE(Same(face.Emission()->ColorValue(), {0.3f, 0.3f, 0.0f, 0.611f}));
    EXPECT_EQ(face.Shininess(), 64);
    EXPECT_EQ(face.PolygonMode(), pmPoints);

    owner.changes = 0;
    TGLColor colour(nullptr);
    // A face ignores an object of another class without a signal, whereas TGLColor::Assign throws
    // in that case.
    EXPECT_NO_THROW(face.Assign(&colour));
    EXPECT_EQ(owner.changes, 0);
    EXPECT_EQ(face.Shininess(), 64);
}

}  // namespace
}  // namespace tovaro
