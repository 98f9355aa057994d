/*
 * Runs a render buffer that has no window. The constructor ties the buffer's events to the viewer;
 * a new size or a structural change then destroys the context, and the memory viewer builds
 * another with the current size when it next renders. The camera is kept in the buffer alone,
 * while the viewer keeps its free-notification in step with it. Copying to a texture needs a live
 * context, makes it current for the call and releases it at the end.
 */
#include <tovaro/scene/GLNonVisualViewer.h>

#include <exception>
#include <vector>

#include <tovaro/base/Exceptions.h>
#include <tovaro/component/Properties.h>
#include <tovaro/core/GLLimits.h>
#include <tovaro/core/GLStateCache.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/gl/GLExtensions.h>
#include <tovaro/materials/GLTexture.h>
#include <tovaro/materials/GLTextureImage.h>
#include <tovaro/scene/GLCamera.h>

namespace tovaro {

namespace {

// glGetError hands out one recorded error per call, so it is asked repeatedly until none is left;
// an error left behind would be blamed on later, unrelated calls. The bound ends the loop even if
// the driver keeps reporting errors.
void DrainCopyErrors() {
    for (int i = 0; i < 17; ++i)
        if (glGetError() == GL_NO_ERROR) return;
}

}  // namespace

TOVARO_REGISTER_COMPONENT(TGLNonVisualViewer, TComponent)
TOVARO_REGISTER_COMPONENT(TGLMemoryViewer, TGLNonVisualViewer)

TOVARO_PUBLISHED(TGLNonVisualViewer) {
    using T = TGLNonVisualViewer;
    props.Component("Camera", &T::Camera, &T::SetCamera);
    props.Integer("Width", &T::Width, &T::SetWidth).Default(256);
    props.Integer("Height", &T::Height, &T::SetHeight).Default(256);
    props.Event("BeforeRender", &T::BeforeRender, &T::SetBeforeRender);
    props.Event("PostRender", &T::PostRender, &T::SetPostRender);
    props.Event("AfterRender", &T::AfterRender, &T::SetAfterRender);
    props.Object("Buffer", &T::Buffer, &T::SetBuffer);
}

TGLNonVisualViewer::TGLNonVisualViewer(TComponent* owner)
    : TComponent(owner), mBuffer(std::make_unique<TGLSceneBuffer>(this)) {
    mBuffer->SetOnChange(TNotifyEvent::Bind<&TGLNonVisualViewer::BufferChanged>(this));
    mBuffer->SetOnStructuralChange(TNotifyEvent::Bind<&TGLNonVisualViewer::BufferStructureChanged>(this));
    mBuffer->SetOnPrepareContext(TNotifyEvent::Bind<&TGLNonVisualViewer::PrepareContext>(this));
    ListenToOwner();
}

TGLNonVisualViewer::~TGLNonVisualViewer() {
    // Notifications go out while the viewer is whole; the buffer (and its context) goes next.
    BeforeDestruction();
    // Must come before the reset: the buffer holds the only record of which camera is linked.
    if (TGLCamera* camera = mBuffer->Camera()) RemoveFreeNotification(camera);
    // Reset here rather than with the members, so that events the buffer raises while it goes
    // still reach a whole viewer.
    mBuffer.reset();
}

// The qualified call runs TPersistent's own Assign and bypasses an override in the buffer.
void TGLNonVisualViewer::SetBuffer(const TGLSceneBuffer* value) { mBuffer->TPersistent::Assign(value); }

void TGLNonVisualViewer::SetCamera(TGLCamera* value) {
    TGLCamera* old = mBuffer->Camera();
    if (value == old) return;
    if (old) RemoveFreeNotification(old);
    mBuffer->SetCamera(value);
    // Asks the buffer again instead of using value, because the buffer may not take the camera; a
    // link to a refused one would never be removed by the next SetCamera.
    if (TGLCamera* taken = mBuffer->Camera()) FreeNotification(taken);
}

void TGLNonVisualViewer::SetWidth(int32_t value) {
    if (value == mWidth) return;
    // The upper limit is checked before the store, so a refused width leaves the size and the
    // context alone. At the lower end 0 or -5 is stored as 1.
    CheckAtMost(*this, "Width", value, kMaxPixelBufferSide);
    mWidth = value > 0 ? value : 1;
    BufferStructureChanged(this);
}

void TGLNonVisualViewer::SetHeight(int32_t value) {
    if (value == mHeight) return;
    CheckAtMost(*this, "Height", value, kMaxPixelBufferSide);
    mHeight = value > 0 ? value : 1;
    BufferStructureChanged(this);
}

void TGLNonVisualViewer::BufferChanged(TObject*) {}

void TGLNonVisualViewer::BufferStructureChanged(TObject*) { mBuffer->DestroyRenderingContext(); }

void TGLNonVisualViewer::Render() { throw EAbstractError("Abstract Error"); }

void TGLNonVisualViewer::PrepareContext(TObject*) {}

void TGLNonVisualViewer::Notification(TComponent* component, TOperation operation) {
    // Clears the buffer's pointer before the camera is gone. mBuffer is tested because the
    // destructor resets it before the base class is torn down.
    if (operation == opRemove && mBuffer && component == mBuffer->Camera()) mBuffer->SetCamera(nullptr);
    TComponent::Notification(component, operation);
}

void TGLNonVisualViewer::CopyToTexture(TGLTexture* texture) {
    CopyToTextureRect(texture, 0, 0, mWidth, mHeight, 0, 0);
}

void TGLNonVisualViewer::CopyToTextureRect(TGLTexture* texture, int32_t xSrc, int32_t ySrc, int32_t width,
                                           int32_t height, int32_t xDest, int32_t yDest) {
    TGLContext* context = mBuffer->RenderingContext();
    if (!context || !texture) return;
    context->MakeCurrent();
    // Releases the context on each way out, including an exception from the pixel block's
    // allocation. Errors are swallowed because a throw from a destructor during unwinding would
    // end the program.
    struct TRelease {
        TGLContext* context;
        ~TRelease() {
            try {
                context->ReleaseCurrent();
            } catch (...) {
            }
        }
    } release{context};

    GLenum target = texture->Image() ? texture->Image()->TextureTarget() : GL_TEXTURE_2D;
    // Must be read before AllocateTextureHandle, after which the texture has a handle and would
    // look like an existing one.
    mReadBack = !texture->HandleAllocated();
    const GLuint name = mReadBack ? texture->AllocateTextureHandle() : texture->TextureHandle();
    BindTextureCached(0, target, name);
    // A cube map is bound as a whole, but image calls need a single face, so the target changes
    // only after the bind.
    if (target == GL_TEXTURE_CUBE_MAP_ARB) target = GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB;
    if (mReadBack) {
        // Four bytes per pixel, 1,228,800 for 640 x 480. The casts come first so that the product
        // is not computed in 32 bits.
        std::vector<uint8_t> block(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, block.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        const TGLMinFilter filter = texture->MinFilter();
        const GLint internalFormat = texture->InternalFormat();
        // These two filters sample level 0 alone. The others need the full chain of levels,
        // without which OpenGL treats the texture as incomplete.
        if (filter == miNearest || filter == miLinear) {
            glTexImage2D(target, 0, internalFormat, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, block.data());
        } else if (GL_SGIS_generate_mipmap && target == GL_TEXTURE_2D) {
            // Must precede the upload, since defining level 0 is what triggers the generation of
            // the other levels.
            glTexParameteri(target, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
            glTexImage2D(target, 0, internalFormat, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, block.data());
        } else {
            gluBuild2DMipmaps(target, internalFormat, width, height, GL_RGBA, GL_UNSIGNED_BYTE, block.data());
        }
    } else {
        // The copy keeps the texture's size, so the target rectangle must fit inside level 0;
        // otherwise OpenGL records an error, which is drained below.
        glCopyTexSubImage2D(target, 0, xDest, yDest, xSrc, ySrc, width, height);
    }
    mReadBack = false;
    DrainCopyErrors();
}

// The size is read only when there is no context. That is enough because SetWidth and SetHeight
// destroy the context on a change.
void TGLMemoryViewer::EnsureContext() {
    TGLSceneBuffer* buffer = Buffer();
    if (buffer->RenderingContext()) return;
    buffer->SetViewportRect(0, 0, Width(), Height());
    buffer->CreateRenderingContext(0, true);
}

void TGLMemoryViewer::Render() {
    EnsureContext();
    Buffer()->RenderFrame();
}

void TGLMemoryViewer::RenderToBitmap(TGLBitmap32& bitmap) {
    EnsureContext();
    Buffer()->RenderFrameTo(bitmap);
}

}  // namespace tovaro
