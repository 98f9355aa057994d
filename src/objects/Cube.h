// The box-shaped primitives: TDummyCube, an invisible frame for children and a camera target
// that draws a dashed wire cube only when asked to, and TCube, a solid axis-aligned box with
// selectable faces; also the wire-cube routine they and the line objects share, and the
// enumerations the other solids use for their faces and normals.
//
// Both classes are scene objects: the scene tree (or the form that read them) owns them. A dummy
// cube owns its edge colour. Neither is compiled into a display list: both set NoDisplayList, so
// their geometry is emitted every frame.
#pragma once

#include <cstdint>
#include <memory>

#include <tovaro/component/Set.h>
#include <tovaro/materials/GLColor.h>
#include <tovaro/scene/GLSceneObject.h>

namespace tovaro {

// Which way emitted normals point; the winding never changes.
enum TNormalDirection : std::uint8_t { ndInside, ndOutside };
inline constexpr const char* kNormalDirectionNames[] = {"ndInside", "ndOutside"};

enum TCubePart : std::uint8_t { cpTop, cpBottom, cpFront, cpBack, cpLeft, cpRight };
using TCubeParts = TSet<TCubePart, std::uint8_t>;
inline constexpr const char* kCubePartNames[] = {"cpTop", "cpBottom", "cpFront", "cpBack", "cpLeft", "cpRight"};
inline constexpr TCubeParts kAllCubeParts{cpTop, cpBottom, cpFront, cpBack, cpLeft, cpRight};

// The 12 edges of a cube of edge length size centred on the origin, unlit, in colour (emission
// through colour material), dashed with a blended stipple when asked. Leaves GL's attributes as
// it found them; the material cache is reset.
void DrawWireCube(bool dashed, const TVec4f& colour, float size);

class TDummyCube : public TGLImmaterialSceneObject {
    TOVARO_CLASS(TDummyCube)
public:
    explicit TDummyCube(TComponent* owner);
    ~TDummyCube() override;

    float CubeSize() const { return mCubeSize; }
    void SetCubeSize(float value);
    TGLColor* EdgeColor() const { return mEdgeColor.get(); }
    // Takes the given colour's value; the owned colour stays.
    void SetEdgeColor(const TGLColor* value);
    bool VisibleAtRunTime() const { return mVisibleAtRunTime; }
    void SetVisibleAtRunTime(bool value);

    // From another dummy cube: size, edge colour and run-time visibility, then one change.
    void Assign(const TPersistent* source) override;
    // With children, the mean of their barycentres; else the world position.
    TVec4f AbsoluteBarycenter() override;
    TVec4f AxisAlignedHalfExtents() override;
    // A dummy cube is never hit.
    bool IntersectRay(const TVec4f& rayStart, const TVec4f& rayVector, TVec4f* hitPoint,
                      TVec4f* hitNormal) override;
    // The dashed wire cube, only in design mode or with VisibleAtRunTime.
    void BuildGeometry(TRenderContextInfo& rci) override;

private:
    float mCubeSize = 1.0f;
    std::unique_ptr<TGLColor> mEdgeColor;
    bool mVisibleAtRunTime = false;
};

class TCube : public TGLSceneObject {
    TOVARO_CLASS(TCube)
public:
    explicit TCube(TComponent* owner);

    float CubeWidth() const { return mWidth; }
    float CubeHeight() const { return mHeight; }
    float CubeDepth() const { return mDepth; }
    void SetCubeWidth(float value);
    void SetCubeHeight(float value);
    void SetCubeDepth(float value);
    TCubeParts Parts() const { return mParts; }
    void SetParts(TCubeParts value);
    TNormalDirection NormalDirection() const { return mNormalDirection; }
    void SetNormalDirection(TNormalDirection value);

    // The three sizes travel together as the 12-byte "CubeSize", written only when one of them
    // is not exactly 1.
    void DefineProperties(TFiler& filer) override;
    // From another cube: sizes, parts and normal direction (no change reported), then the
    // custom scene object's assignment.
    void Assign(const TPersistent* source) override;
    // Half the sizes times Scale; a negative size stays negative.
    TVec4f AxisAlignedHalfExtents() override;
    // The box itself, in the cube's own coordinates, so a ray is tested against what is drawn:
    // the bounding sphere of a long thin cube (a rotor blade) covers much that the cube does not.
    // The nearest point ahead of the ray start (the exit point from inside); the normal is the
    // face's, in world coordinates, unit length.
    bool IntersectRay(const TVec4f& rayStart, const TVec4f& rayVector, TVec4f* hitPoint,
                      TVec4f* hitNormal) override;
    // One GL_QUADS batch: front, back, left, right, top, bottom, each face with its normal and
    // four textured corners, counter-clockwise seen from outside.
    void BuildGeometry(TRenderContextInfo& rci) override;

    // The stored form of the sizes: three little-endian singles (width, height, depth). Reading
    // takes exactly 12 bytes straight into the sizes, and raises EReadError for any other size,
    // leaving the cube unchanged.
    bool StoresCubeSize() const;
    void ReadCubeSize(const std::uint8_t* data, std::size_t size);
    void WriteCubeSize(std::uint8_t out[12]) const;

private:
    void SetSize(float& field, float value);

    float mWidth = 1.0f;
    float mHeight = 1.0f;
    float mDepth = 1.0f;
    TCubeParts mParts = kAllCubeParts;
    TNormalDirection mNormalDirection = ndOutside;
};

}  // namespace tovaro
