#include <tovaro/materials/GLShader.h>

#include <algorithm>

#include <tovaro/base/Assert.h>
#include <tovaro/gl/GLContext.h>
#include <tovaro/gl/GLContextHandles.h>
#include <tovaro/materials/GLMaterialLibrary.h>

namespace tovaro {

TOVARO_REGISTER_ABSTRACT(TGLShader, TGLUpdateAbleComponent)

TGLShader::TGLShader(TComponent* owner)
    : TGLUpdateAbleComponent(owner), mVirtualHandle(std::make_unique<TGLVirtualHandle>()) {}

TGLShader::~TGLShader() {
    // Only for a shader deleted directly: the orderly paths have torn down already.
    TearDown();
}

void TGLShader::BeforeDestruction() {
    TearDown();
    TGLUpdateAbleComponent::BeforeDestruction();
}

void TGLShader::TearDown() noexcept {
    if (mTornDown) return;
    mTornDown = true;
    try {
        // The release callback finalises with the marker's context current.
        mVirtualHandle->Release();
    } catch (...) {
        // Nothing can report from here; a GL name that could not be reached dies with its
        // context.
    }
    try {
        FinalizeShader();
    } catch (...) {
    }
    while (!mLibMatUsers.empty()) {
        TGLLibMaterial* user = mLibMatUsers.back();
        try {
            user->SetShader(nullptr);
        } catch (...) {
        }
        // A user that could not let go must still not keep a pointer to a freed shader.
        if (!mLibMatUsers.empty() && mLibMatUsers.back() == user) mLibMatUsers.pop_back();
    }
}

void TGLShader::SignalChange(TObject*) {
    if (mUpdateCount != 0) return;
    // A user may drop the shader while it is told; walk a copy.
    const std::vector<TGLLibMaterial*> users = mLibMatUsers;
    for (auto it = users.rbegin(); it != users.rend(); ++it) (*it)->NotifyUsers();
}

void TGLShader::EndUpdate() {
    if (mUpdateCount <= 0) {
        mUpdateCount = 0;
        AssertionFailed("TGLShader.EndUpdate: BeginUpdate expected");
    }
    if (--mUpdateCount == 0) SignalChange(this);
}

void TGLShader::SetShaderStyle(TShaderStyle value) {
    if (value == mShaderStyle) return;
    Assert(!mShaderActive, "TGLShader.SetShaderStyle: the shader is being applied");
    mShaderStyle = value;
    SignalChange(this);
}

void TGLShader::ApplyShader(TRenderContextInfo& rci) {
    Assert(!mShaderActive, "Unbalanced shader application.");
    if (mVirtualHandle->GLName() == 0) InitializeShader();
    DoApply(rci);
    mShaderActive = true;
}

bool TGLShader::UnApplyShader(TRenderContextInfo& rci) {
    Assert(mShaderActive, "Unbalanced shader application.");
    bool again = false;
    try {
        again = DoUnApply(rci);
    } catch (...) {
        // A failed pass ends the application, or the next frame would meet an unbalanced shader.
        mShaderActive = false;
        throw;
    }
    if (!again) mShaderActive = false;
    return again;
}

void TGLShader::RegisterUser(TGLLibMaterial* libMaterial) {
    if (!libMaterial) return;
    if (std::find(mLibMatUsers.begin(), mLibMatUsers.end(), libMaterial) == mLibMatUsers.end())
        mLibMatUsers.push_back(libMaterial);
}

void TGLShader::UnRegisterUser(TGLLibMaterial* libMaterial) {
    auto it = std::find(mLibMatUsers.begin(), mLibMatUsers.end(), libMaterial);
    if (it != mLibMatUsers.end()) mLibMatUsers.erase(it);
}

void TGLShader::InitializeShader() {
    if (mVirtualHandle->GLName() != 0) return;
    mVirtualHandle->SetAllocateCallback(
        TGLVirtualHandleEvent::Bind<&TGLShader::AllocateMarker>(this));
    mVirtualHandle->SetReleaseCallback(TGLVirtualHandleEvent::Bind<&TGLShader::ReleaseMarker>(this));
    mVirtualHandle->Allocate();
    DoInitialize();
}

void TGLShader::FinalizeShader() {
    if (mVirtualHandle->GLName() == 0) return;
    TGLContext* markerContext = mVirtualHandle->OwnerContext();
    const bool activate = markerContext && markerContext != CurrentContext();
    if (activate) markerContext->MakeCurrent();
    try {
        DoFinalize();
    } catch (...) {
        if (activate) markerContext->ReleaseCurrent();
        throw;
    }
    if (activate) markerContext->ReleaseCurrent();
}

void TGLShader::AllocateMarker(TGLVirtualHandle*, std::uint32_t& name) { name = 1; }

void TGLShader::ReleaseMarker(TGLVirtualHandle*, std::uint32_t& name) {
    FinalizeShader();
    name = 0;
}

}  // namespace tovaro
