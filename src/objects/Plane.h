// The flat primitives: TPlane, a rectangle in the local XY plane facing +Z, drawn as one quad or
// as a grid of tiles with repeating texture coordinates; and TSprite, a rectangle that always
// faces the viewer, turned in the screen plane by Rotation. Both are emitted every frame
// (NoDisplayList); the sprite is never culled. Owned by the scene tree like every scene object.
#pragma once

#include <cstdint>

#include <tovaro/component/Set.h>
#include <tovaro/scene/GLSceneObject.h>

namespace tovaro {

enum TPlaneStyle : std::uint8_t { psSingleQuad, psTileTexture };
using TPlaneStyles = TSet<TPlaneStyle, std::uint8_t>;
inline constexpr const char* kPlaneStyleNames[] = {"psSingleQuad", "psTileTexture"};

class TPlane : public TGLSceneObject {
    TOVARO_CLASS(TPlane)
public:
    explicit TPlane(TComponent* owner);

    // Texture offsets, used when tiling.
    float XOffset() const { return mXOffset; }
    void SetXOffset(float value);
    float YOffset() const { return mYOffset; }
    void SetYOffset(float value);
    float Width() const { return mWidth; }
    void SetWidth(float value);
    float Height() const { return mHeight; }
    void SetHeight(float value);
    // Texture repeats, and grid columns and rows when not drawn as a single quad.
    std::uint32_t XTiles() const { return mXTiles; }
    void SetXTiles(std::uint32_t value);
    std::uint32_t YTiles() const { return mYTiles; }
    void SetYTiles(std::uint32_t value);
    TPlaneStyles Style() const { return mStyle; }
    void SetStyle(TPlaneStyles value);

    // From another plane: Width and Height only, then the custom scene object's assignment.
    void Assign(const TPersistent* source) override;
    TVec4f AxisAlignedHalfExtents() override;
    // From either side, within the rectangle; a ray parallel to the plane never hits it.
    bool IntersectRay(const TVec4f& rayStart, const TVec4f& rayVector, TVec4f* hitPoint,
                      TVec4f* hitNormal) override;
    void BuildGeometry(TRenderContextInfo& rci) override;

private:
    float mXOffset = 0;
    float mYOffset = 0;
    float mWidth = 1.0f;
    float mHeight = 1.0f;
    std::uint32_t mXTiles = 1;
    std::uint32_t mYTiles = 1;
    TPlaneStyles mStyle{psSingleQuad, psTileTexture};
};

class TSprite : public TGLSceneObject {
    TOVARO_CLASS(TSprite)
public:
    explicit TSprite(TComponent* owner);

    float Width() const { return mWidth; }
    void SetWidth(float value);
    float Height() const { return mHeight; }
    void SetHeight(float value);
    // Degrees, in the screen plane.
    float Rotation() const { return mRotation; }
    void SetRotation(float value);
    // Stored clamped to [0, 1]; below 1 it replaces the front material's diffuse alpha.
    float AlphaChannel() const { return mAlphaChannel; }
    void SetAlphaChannel(float value);
    // Draws without writing depth.
    bool NoZWrite() const { return mNoZWrite; }
    void SetNoZWrite(bool value);

    void Assign(const TPersistent* source) override;
    // A quad spanned by the viewer's right and up axes as the current modelview matrix gives
    // them in the object's coordinates.
    void BuildGeometry(TRenderContextInfo& rci) override;

private:
    float mWidth = 1.0f;
    float mHeight = 1.0f;
    float mRotation = 0;
    float mAlphaChannel = 1.0f;
    bool mNoZWrite = false;
};

}  // namespace tovaro
