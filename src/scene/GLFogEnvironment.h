// TGLFogEnvironment: the fog settings a render buffer sends to OpenGL while its FogEnable is on.
//
// Owned by its buffer, to which it reports every change. The settings reach OpenGL in ApplyFog
// only when they are marked changed: by a change of any property, by assignment, when the
// environment is new and whenever the buffer creates its context again (a new context starts
// with OpenGL's default fog, so what the user chose must be sent once more). Every other frame
// sends nothing.
#pragma once

#include <cstdint>
#include <memory>

#include <tovaro/core/GLUpdateAbleObject.h>
#include <tovaro/materials/GLColor.h>

namespace tovaro {

enum TFogMode : uint8_t { fmLinear, fmExp, fmExp2 };
enum TFogDistance : uint8_t { fdDefault, fdEyeRadial, fdEyePlane };
inline constexpr const char* kFogModeNames[] = {"fmLinear", "fmExp", "fmExp2"};
inline constexpr const char* kFogDistanceNames[] = {"fdDefault", "fdEyeRadial", "fdEyePlane"};

class TGLSceneBuffer;

class TGLFogEnvironment : public TGLUpdateAbleObject {
    TOVARO_CLASS(TGLFogEnvironment)
public:
    // owner is the buffer the environment reports to and whose context it sends to; null for a
    // free-standing copy.
    explicit TGLFogEnvironment(TPersistent* owner);
    ~TGLFogEnvironment() override;

    TGLColor* FogColor() const { return mFogColor.get(); }
    void SetFogColor(const TGLColor* value);
    float FogStart() const { return mFogStart; }
    void SetFogStart(float value);
    float FogEnd() const { return mFogEnd; }
    void SetFogEnd(float value);
    TFogMode FogMode() const { return mFogMode; }
    void SetFogMode(TFogMode value);
    TFogDistance FogDistance() const { return mFogDistance; }
    // A value outside the enumeration is an assertion failure when it is applied.
    void SetFogDistance(TFogDistance value);

    // Sends the settings when they are marked changed and the buffer has a context, then clears
    // the mark (also on error). The buffer's context is made current for the call.
    void ApplyFog();
    // Colour (0, 0, 0, 1) bitwise, start 10, end 1000, linear, default distance.
    bool IsAtDefaults() const;
    bool Changed() const { return mChanged; }
    // The next ApplyFog sends every setting; the buffer calls it for each new context.
    void MarkChanged() { mChanged = true; }

    void SignalChange(TObject* sender) override;
    // From another fog environment: the five settings, marked changed.
    void Assign(const TPersistent* source) override;

private:
    TGLSceneBuffer* mBuffer;
    std::unique_ptr<TGLColor> mFogColor;
    float mFogStart = 10;
    float mFogEnd = 1000;
    TFogMode mFogMode = fmLinear;
    TFogDistance mFogDistance = fdDefault;
    // Set by every change and by construction; cleared by ApplyFog.
    bool mChanged = true;
};

}  // namespace tovaro
