// TGLShader: the base of effects that run before, after or instead of a library material's
// fixed-function state, possibly over several passes of the same geometry.
//
// A shader is a component: its owner component frees it. Library materials (GLMaterialLibrary.h)
// refer to it without owning it; the shader keeps the list of those users, tells them when it
// changes, and makes them forget it when it is freed. Its context marker, a virtual handle, is
// owned by the shader and ties the shader's GL resources to the context it first ran in.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <tovaro/core/GLUpdateAbleObject.h>

namespace tovaro {

class TGLLibMaterial;
class TGLVirtualHandle;
struct TRenderContextInfo;

// When a shader runs relative to its library material. The names and the order are part of the
// stored form.
enum TShaderStyle : std::uint8_t {
    shBeforeMaterial,   // applied before the material, un-applied after it
    shAfterMaterial,    // applied after the material, un-applied before it
    shReplaceMaterial,  // applied instead of the material
};
inline constexpr const char* cShaderStyleNames[] = {"shBeforeMaterial", "shAfterMaterial",
                                                    "shReplaceMaterial"};

class TGLShader : public TGLUpdateAbleComponent {
    TOVARO_CLASS(TGLShader)
public:
    explicit TGLShader(TComponent* owner);
    ~TGLShader() override;

    // Runs the teardown while the derived parts still exist, so that DoFinalize of the concrete
    // shader is the one that runs.
    void BeforeDestruction() override;

    // Tells every user library material (the last registered first) unless updates are
    // suspended.
    void SignalChange(TObject* sender) override;
    // Counted suspension of SignalChange; the EndUpdate that brings the count to 0 signals once.
    // An unbalanced EndUpdate is an assertion failure and leaves the count at 0.
    void BeginUpdate() { ++mUpdateCount; }
    void EndUpdate();
    std::int32_t UpdateCount() const { return mUpdateCount; }

    TShaderStyle ShaderStyle() const { return mShaderStyle; }
    void SetShaderStyle(TShaderStyle value);

    // True between ApplyShader and the UnApplyShader that ends the last pass.
    bool Active() const { return mShaderActive; }

    // Raises the assertion "Unbalanced shader application." when already active. Initialises
    // the shader in the current context on its first use there.
    void ApplyShader(TRenderContextInfo& rci);
    // True when the shader wants the geometry drawn once more (it stays active then). Raises the
    // assertion "Unbalanced shader application." when not active.
    bool UnApplyShader(TRenderContextInfo& rci);

    // Library materials register here while they name this shader; each is kept once.
    void RegisterUser(TGLLibMaterial* libMaterial);
    void UnRegisterUser(TGLLibMaterial* libMaterial);
    const std::vector<TGLLibMaterial*>& Users() const { return mLibMatUsers; }

    // The marker: it has a GL name (1) while the shader is initialised in a context.
    const TGLVirtualHandle& ContextMarker() const { return *mVirtualHandle; }

protected:
    virtual void DoApply(TRenderContextInfo& rci) = 0;
    // True asks for another pass.
    virtual bool DoUnApply(TRenderContextInfo& rci) = 0;
    // Creating and deleting the shader's own GL resources; the context is current for both.
    virtual void DoInitialize() {}
    virtual void DoFinalize() {}

    void InitializeShader();
    void FinalizeShader();

private:
    void AllocateMarker(TGLVirtualHandle* sender, std::uint32_t& name);
    void ReleaseMarker(TGLVirtualHandle* sender, std::uint32_t& name);
    void TearDown() noexcept;

    std::vector<TGLLibMaterial*> mLibMatUsers;  // not owned; each removes itself when it lets go
    std::unique_ptr<TGLVirtualHandle> mVirtualHandle;
    TShaderStyle mShaderStyle = shAfterMaterial;
    std::int32_t mUpdateCount = 0;
    bool mShaderActive = false;
    bool mTornDown = false;
};

}  // namespace tovaro
