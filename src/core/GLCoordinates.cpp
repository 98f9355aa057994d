/*
 * Holds four singles and tells the owner when they change. Setters that notify write the value
 * first and then call SignalChange, which picks one of two routes: an owner implementing
 * IGLCoordinatesObserver is called directly, others go through the base class. Initial values,
 * Assign and reading the stored block write silently. The stored form is one binary block, left
 * out while the value still equals a recorded default.
 */
#include <tovaro/core/GLCoordinates.h>

#include <cstring>

#include <tovaro/base/Assert.h>
#include <tovaro/base/VectorGeometry.h>
#include <tovaro/component/Filer.h>
#include <tovaro/component/Properties.h>
#include <tovaro/core/GLLimits.h>

namespace tovaro {

bool RecordDefaultCoordinates = false;

namespace {

constexpr std::size_t kCoordinatesSize = 16;
constexpr const char* kComponentNames[] = {"X", "Y", "Z", "W"};

// memcpy copies the bit pattern without breaking the aliasing rules, as a pointer cast would.
uint32_t SingleBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float SingleFromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace

TOVARO_REGISTER_ABSTRACT(TGLCoordinates, TGLUpdateAbleObject)

// The components are reached through the "Coordinates" block; these exist for code and editors.
TOVARO_PUBLISHED(TGLCoordinates) {
    props.Float("X", &TGLCoordinates::X, &TGLCoordinates::SetX).Stored(false);
    props.Float("Y", &TGLCoordinates::Y, &TGLCoordinates::SetY).Stored(false);
    props.Float("Z", &TGLCoordinates::Z, &TGLCoordinates::SetZ).Stored(false);
}

TGLCoordinates::TGLCoordinates(TPersistent* owner, const TVec4f& initial, TGLCoordinatesKind kind)
    : TGLUpdateAbleObject(owner), mKind(kind), mValue(initial) {
    SetInitialValue(initial);
}

TGLCoordinates::~TGLCoordinates() = default;

// The flag is consulted only here, so switching it on later records nothing for coordinates
// already initialised. With it off, a default recorded earlier stays in force.
void TGLCoordinates::SetInitialValue(const TVec4f& v) {
    mValue = v;
    if (RecordDefaultCoordinates) SetRecordedDefault(v);
}

// The kind is tested by exclusion, so a ckFree coordinate accepts both the vector and the point
// setters.
void TGLCoordinates::SetVectorXYZ(float x, float y, float z) {
    Assert(mKind != ckPoint, "TGLCoordinates.SetVectorXYZ: a vector cannot be written to a point");
    mValue = {x, y, z, 0.0f};
    SignalChange(this);
}

void TGLCoordinates::SetVectorXYZW(float x, float y, float z, float w) {
    Assert(mKind != ckPoint, "TGLCoordinates.SetVectorXYZW: a vector cannot be written to a point");
    mValue = {x, y, z, w};
    SignalChange(this);
}

void TGLCoordinates::SetPointXYZ(float x, float y, float z) {
    Assert(mKind != ckVector, "TGLCoordinates.SetPointXYZ: a point cannot be written to a vector");
    mValue = {x, y, z, 1.0f};
    SignalChange(this);
}

// Unlike the XYZ setters this accepts every kind and corrects w: {1, 2, 3, 5} becomes w = 1 on a
// point, w = 0 on a vector and keeps 5 on a free coordinate.
void TGLCoordinates::SetAsVec4(const TVec4f& v) {
    mValue = v;
    if (mKind == ckPoint) mValue.w = 1.0f;
    else if (mKind == ckVector) mValue.w = 0.0f;
    SignalChange(this);
}

void TGLCoordinates::SetComponent(int index, float value) {
    Assert(index >= 0 && index < 4, "TGLCoordinates.SetComponent: index 0..3 expected");
    // Checked before the write, so a NaN or infinity raises ERangeError naming the component and
    // leaves the old value with no notification.
    CheckFinite(*this, kComponentNames[index], value);
    mValue[index] = value;
    SignalChange(this);
}

void TGLCoordinates::Normalize() { Vec4Normalize(mValue); }

double TGLCoordinates::Length() const { return Vec4Length(mValue); }

bool TGLCoordinates::EqualsVec4(const TVec4f& v) const { return Vec4Equal(mValue, v); }

void TGLCoordinates::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLCoordinates*>(source)) {
        mValue = other->mValue;
        return;
    }
    TGLUpdateAbleObject::Assign(source);
}

void TGLCoordinates::SignalChange(TObject* sender) {
    if (auto* observer = CastByType<IGLCoordinatesObserver>(Owner())) {
        // Suspension still holds: a batch of writes reports nothing until it ends.
        if (UpdateCount() == 0) observer->CoordinatesModified(this);
        // Returns even while updates are suspended, so an observing owner never gets the base
        // class's generic signal as well.
        return;
    }
    TGLUpdateAbleObject::SignalChange(sender);
}

bool TGLCoordinates::StoresCoordinates() const {
    const TVec4f* initial = RecordedDefault();
    // Without a recorded default the block is always stored; with one, only when the value differs
    // from it.
    return !initial || !Vec4Equal(mValue, *initial);
}

void TGLCoordinates::ReadCoordinates(const uint8_t* data, std::size_t size) {
    if (size != kCoordinatesSize)
        throw EReadError("Coordinates: 16 bytes expected, " + std::to_string(size) + " found");
    // Decoded into a local first, so a block that fails the finite check leaves mValue untouched.
    TVec4f value;
    for (int i = 0; i < 4; ++i) {
        const uint8_t* b = data + 4 * i;
        // Each byte is widened to uint32_t before shifting; as an int, a top byte of 0x80 or more
        // would be shifted into the sign bit.
        value[i] = SingleFromBits(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                  uint32_t(b[3]) << 24);
    }
    // An infinite or NaN position, direction or scale spreads through every matrix built from it
    // and leaves the depth sort and the bounds without an order.
    CheckFinite(*this, "Coordinates", value);
    mValue = value;
}

void TGLCoordinates::WriteCoordinates(uint8_t out[16]) const {
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first, whatever the host's byte order: 1.0 is 0x3F800000 and is written as
        // 00 00 80 3F.
        const uint32_t bits = SingleBits(mValue[i]);
        for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<uint8_t>(bits >> (8 * k));
    }
}

void TGLCoordinates::DefineProperties(TFiler& filer) {
    TGLUpdateAbleObject::DefineProperties(filer);
    filer.DefineBinaryProperty(
        "Coordinates",
        [this](TBinaryReadStream& s) { ReadCoordinates(s.Bytes().data(), s.Size()); },
        [this](TBinaryWriteStream& s) {
            uint8_t bytes[kCoordinatesSize];
            WriteCoordinates(bytes);
            s.WriteBuffer(bytes, sizeof bytes);
        },
        StoresCoordinates());
}

}  // namespace tovaro
