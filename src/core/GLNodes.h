// Node collections: TGLNode, a 3D point in a collection, and TGLNodes, the owned collection of
// them that line and polygon objects draw from, with spline evaluation through the nodes and
// filled-polygon drawing through the GLU tessellator.
//
// A TGLNodes belongs to the object that publishes it (its owner, normally a scene object), which
// frees it; the collection owns its nodes. A change of a node, of the list or the end of a batch
// update is reported to the owner (NodesChanged). The tessellator, its vertex store and a spline
// built for drawing exist only during one RenderTessellated call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tovaro/base/CubicSpline.h>
#include <tovaro/base/VectorTypes.h>
#include <tovaro/component/Collection.h>

namespace tovaro {

class TGLNodes;

class TGLNode : public TCollectionItem {
    TOVARO_CLASS(TGLNode)
public:
    explicit TGLNode(TCollection* collection = nullptr) : TCollectionItem(collection) {}

    float X() const { return mCoords[0]; }
    float Y() const { return mCoords[1]; }
    float Z() const { return mCoords[2]; }
    float W() const { return mCoords[3]; }
    void SetX(float value) { SetComponent(0, value); }
    void SetY(float value) { SetComponent(1, value); }
    void SetZ(float value) { SetComponent(2, value); }
    // component (0 x, 1 y, 2 z, 3 w) := value, then the collection reports the change. A
    // collection that is not a TGLNodes raises EInvalidCast (after the value is stored).
    void SetComponent(int index, float value);
    TVec4f AsVec4() const { return {mCoords[0], mCoords[1], mCoords[2], mCoords[3]}; }
    // x, y, z in place (w follows), for glVertex3fv and the tessellator.
    float* DataPointer() { return mCoords; }
    const float* DataPointer() const { return mCoords; }

    // From another node: x, y, z and w. Otherwise the persistent default.
    void Assign(const TPersistent* source) override;

protected:
    // "x; y; z" with four decimals.
    std::string GetDisplayName() const override;

private:
    float mCoords[4] = {0, 0, 0, 0};
};

// Where the tessellator's combined vertices and the spline points of one polygon live while it
// is being tessellated. GLU keeps the addresses it was given until the polygon ends, so a vertex
// never moves once handed out: the store grows by whole blocks and never reallocates a block.
class TGLVertexStore {
public:
    // Vertices per block; at least 1.
    explicit TGLVertexStore(std::size_t blockSize);
    // The next unused vertex (three singles).
    float* Next();
    std::size_t Count() const { return mCount; }
    std::size_t BlockCount() const { return mBlocks.size(); }

private:
    std::size_t mBlockSize;
    std::size_t mCount = 0;
    std::vector<std::unique_ptr<float[]>> mBlocks;
};

class TGLNodes : public TOwnedCollection {
    TOVARO_CLASS(TGLNodes)
public:
    // itemClass must derive from TGLNode; TGLNode when none is given.
    explicit TGLNodes(TPersistent* owner, const TClassInfo* itemClass = nullptr);

    TGLNode* NodeAt(int index) const;
    TGLNode* AddNode(float x, float y, float z);

    // Tells the owner, when no batch update is open and the owner is an update-able component:
    // its SignalChange with this collection as the sender.
    virtual void NodesChanged();
    // The unit normal of the plane through the first three nodes; (0, 0, 0) with fewer than three
    // nodes or when those three do not span a plane.
    TVec3f NodesNormal() const;
    // A spline through the nodes' x, y and z; the caller owns it.
    std::unique_ptr<TCubicSpline> MakeSpline() const;
    // Draws the nodes as one filled polygon through the GLU tessellator: vertex callbacks go to
    // glVertex3fv (after RoutedTexCoord2fv with the vertex when textured), begin and end to glBegin
    // and glEnd. With a normal, it is sent (glNormal3fv) and given to the tessellator. With more
    // than one spline division the outline follows the spline through the nodes. Reversed runs
    // the outline backwards. Fewer than three nodes draw nothing. A tessellation error is raised
    // as an assertion failure "<number>: <GLU's text>" once the tessellator has been freed.
    void RenderTessellated(bool textured, const TVec3f* normal, std::int32_t splineDivisions, bool reversed);

protected:
    // Runs the collection's own update handling, then NodesChanged.
    void Update(TCollectionItem* item) override;
};

}  // namespace tovaro
