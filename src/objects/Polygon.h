// Filled polygons: TPolygonBase holds a node list (with optional spline-smoothed edges) shared by
// polygon objects; TPolygon draws it as a planar polygon through the GLU tessellator, its top face
// following the nodes and its bottom face running them backwards.
//
// A polygon owns its node collection, which owns the nodes. Polygons are compiled into the
// object's display list; any change of the nodes stales it.
#pragma once

#include <cstdint>
#include <memory>

#include <tovaro/component/Set.h>
#include <tovaro/core/GLNodes.h>
#include <tovaro/objects/Lines.h>
#include <tovaro/scene/GLSceneObject.h>

namespace tovaro {

enum TPolygonPart : std::uint8_t { ppTop, ppBottom };
using TPolygonParts = TSet<TPolygonPart, std::uint8_t>;
inline constexpr const char* kPolygonPartNames[] = {"ppTop", "ppBottom"};

class TPolygonBase : public TGLSceneObject {
    TOVARO_CLASS(TPolygonBase)
public:
    explicit TPolygonBase(TComponent* owner);
    ~TPolygonBase() override;

    // Segments per node interval in spline mode; stored raised to at least 1.
    std::int32_t Division() const { return mDivision; }
    void SetDivision(std::int32_t value);
    TLineSplineMode SplineMode() const { return mSplineMode; }
    void SetSplineMode(TLineSplineMode value);
    TGLNodes* Nodes() const { return mNodes.get(); }
    void SetNodes(const TGLNodes* value);
    TGLNode* AddNode(float x, float y, float z) { return mNodes->AddNode(x, y, z); }

    // A change reported by the own node collection stales the display list first.
    void SignalChange(TObject* sender) override;
    // From another polygon object: nodes, division and spline mode. From anything else: the
    // custom scene object's assignment.
    void Assign(const TPersistent* source) override;

protected:
    // Makes the node collection. The constructor runs this class's own version (C++ does not
    // dispatch to a descendant during construction); a descendant with a node class of its own
    // overrides it and calls RecreateNodes in its constructor.
    virtual std::unique_ptr<TGLNodes> CreateNodes();
    void RecreateNodes() { mNodes = CreateNodes(); }

private:
    std::int32_t mDivision = 10;
    TLineSplineMode mSplineMode = lsmLines;
    std::unique_ptr<TGLNodes> mNodes;
};

class TPolygon : public TPolygonBase {
    TOVARO_CLASS(TPolygon)
public:
    explicit TPolygon(TComponent* owner) : TPolygonBase(owner) {}

    TPolygonParts Parts() const { return mParts; }
    void SetParts(TPolygonParts value);

    void Assign(const TPersistent* source) override;
    // The top face along the nodes, the bottom face backwards with the opposite normal; nothing
    // with fewer than two nodes.
    void BuildGeometry(TRenderContextInfo& rci) override;

private:
    TPolygonParts mParts{ppTop, ppBottom};
};

}  // namespace tovaro
