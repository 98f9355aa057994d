// The render-context record: the one value that travels through a frame.
//
// The scene fills a TRenderContextInfo at the start of every frame and passes it by reference
// down the whole drawing traversal; objects, materials and primitives read it, and some fields
// are changed and restored on the way down (objects sorting and visibility culling by the
// traversal, the two counters by materials, the enabled states only through EnableGLState and
// DisableGLState). It lives for one frame, on the stack of the code that draws the frame, and
// owns nothing: the pointers refer to the scene, the buffer and its matrix for that frame.
#pragma once

#include <cstdint>

#include <tovaro/base/VectorTypes.h>
#include <tovaro/core/GLStateCache.h>

namespace tovaro {

// Defined with their values beside the other shared scene enumerations; the record only stores
// them.
enum TGLObjectsSorting : std::uint8_t;
enum TGLVisibilityCulling : std::uint8_t;

class TGLScene;
class TGLSceneBuffer;
class TGLCamera;

struct TRenderContextInfo {
    // Who is drawing: set by the scene for the frame.
    TGLScene* scene = nullptr;
    TGLSceneBuffer* buffer = nullptr;
    TGLCamera* camera = nullptr;

    TVec4f cameraPosition{};
    TVec4f cameraDirection{};               // unit length, w = 0
    const TMat4f* modelViewMatrix = nullptr;  // the buffer's view matrix, read back after the camera set-up
    std::int32_t viewPortWidth = 0;         // pixels
    std::int32_t viewPortHeight = 0;
    std::int32_t renderDPI = 96;
    std::int32_t fogDisabledCounter = 0;       // nesting of materials that switched fog off
    std::int32_t lightingDisabledCounter = 0;  // nesting of materials that switched lighting off
    TGLObjectsSorting objectsSorting{};        // in force for the children being drawn
    TGLVisibilityCulling visibilityCulling{};  // in force for the objects being drawn
    TGLCachedStates glStates;                  // capabilities enabled in GL
    TRenderContextClippingInfo rcci{};         // view-clipping input of the visibility tests
    bool bufferFaceCull = false;               // the buffer's FaceCulling
    bool ignoreMaterials = false;              // no colour buffer: geometry without materials
    std::int32_t objectsDrawn = 0;             // objects that drew themselves so far this frame
    // The buffer's OpenGL error checking: glGetError after every object, the first error raised
    // with the object and the frame (CheckGLErrorAfter). Off, it costs one test per object.
    bool checkGLErrors = false;
    std::int64_t frameNumber = 0;              // the buffer's frames so far, this one included
};

}  // namespace tovaro
