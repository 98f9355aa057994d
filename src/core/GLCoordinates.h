// TGLCoordinates: the four-single property object behind every position, direction, up vector,
// scale and rotation of the scene graph, with its stored form "Coordinates" (x, y, z, w as
// little-endian IEEE singles, 16 bytes).
//
// A coordinates object is owned by the object it reports its changes to (normally a scene
// object, which frees it with itself). Owners that want to react to the coordinates themselves,
// rather than through the generic change path, implement IGLCoordinatesObserver.
#pragma once

#include <cstdint>
#include <memory>

#include <tovaro/base/VectorTypes.h>
#include <tovaro/core/GLUpdateAbleObject.h>

namespace tovaro {

class TGLCoordinates;

// Fixed at construction. The names are part of the stored form of enumerated properties.
enum TGLCoordinatesKind : uint8_t {
    ckPoint,   // setters keep w = 1
    ckVector,  // setters keep w = 0
    ckFree,    // w as given
};

// Implemented by owners (scene objects) that take each change of their coordinates directly: the
// coordinates then call CoordinatesModified instead of the generic SignalChange path, and their
// OnChangeSignal does not fire.
class IGLCoordinatesObserver {
public:
    virtual void CoordinatesModified(TGLCoordinates* sender) = 0;

protected:
    ~IGLCoordinatesObserver() = default;
};

// Process-wide. When on, coordinates remember their initial value and their stored form omits
// them while they still hold it (an editing tool's way to keep stored forms small). Off by
// default; the colour property objects read it too.
extern bool RecordDefaultCoordinates;

class TGLCoordinates : public TGLUpdateAbleObject {
    TOVARO_CLASS(TGLCoordinates)
public:
    TGLCoordinates(TPersistent* owner, const TVec4f& initial, TGLCoordinatesKind kind = ckFree);
    ~TGLCoordinates() override;

    TGLCoordinatesKind Kind() const { return mKind; }

    // value := v without notification; with RecordDefaultCoordinates on, v is also remembered
    // as the value the stored form may omit.
    void SetInitialValue(const TVec4f& v);

    // Assertion failure (and nothing written) on a ckPoint coordinate.
    void SetVectorXYZ(float x, float y, float z);
    void SetVectorXYZW(float x, float y, float z, float w);
    // Assertion failure (and nothing written) on a ckVector coordinate.
    void SetPointXYZ(float x, float y, float z);
    // w follows the kind: 1 for points, 0 for vectors, as given for free coordinates.
    void SetAsVec4(const TVec4f& v);
    // Writes one component (0 = x .. 3 = w) and notifies; the kind's w rule is not applied.
    // An index outside 0..3 is an assertion failure.
    void SetComponent(int index, float value);

    float X() const { return mValue.x; }
    float Y() const { return mValue.y; }
    float Z() const { return mValue.z; }
    float W() const { return mValue.w; }
    void SetX(float v) { SetComponent(0, v); }
    void SetY(float v) { SetComponent(1, v); }
    void SetZ(float v) { SetComponent(2, v); }

    const TVec4f& AsVec4() const { return mValue; }
    TVec3f AsVec3() const { return {mValue.x, mValue.y, mValue.z}; }
    // The four singles for callers that read or write them in place, bypassing notification and
    // the kind's w rule.
    float* DataPointer() { return &mValue.x; }
    const float* DataPointer() const { return &mValue.x; }
    // Direct write of the value, without notification and without the w rule: for owners that
    // correct their own coordinates while reacting to a change of them.
    void SetDirectValue(const TVec4f& v) { mValue = v; }

    // xyz divided by their length, w := 0; no notification. A zero vector gives NaN.
    void Normalize();
    // Length over all four components.
    double Length() const;
    // Bitwise equality of all four components.
    bool EqualsVec4(const TVec4f& v) const;

    // From another TGLCoordinates: the four components, without notification.
    void Assign(const TPersistent* source) override;
    void SignalChange(TObject* sender) override;
    void DefineProperties(TFiler& filer) override;

    // The stored form. Reading takes exactly 16 bytes verbatim (no notification, no w rule) and
    // raises EReadError for any other size, leaving the value unchanged.
    bool StoresCoordinates() const;
    void ReadCoordinates(const uint8_t* data, std::size_t size);
    void WriteCoordinates(uint8_t out[16]) const;

private:
    TGLCoordinatesKind mKind;  // in the base's last bytes
    TVec4f mValue;
};

}  // namespace tovaro
