// Line objects: TLineBase holds the line style (colour, stipple pattern, width, anti-aliasing)
// and frames every line drawing with it; TLines draws its nodes as a polyline or as a cubic
// spline through them, with an optional marker at each node, and TGLLinesNode is a node with its
// own colour.
//
// A TLines owns its line colour, its node colour and its node collection, which owns the nodes;
// each node owns its colour. The spline built for drawing lives for one geometry build. Lines are
// compiled into the object's display list; every change of nodes, colours or style stales it.
#pragma once

#include <cstdint>
#include <memory>

#include <tovaro/component/Set.h>
#include <tovaro/core/GLNodes.h>
#include <tovaro/materials/GLColor.h>
#include <tovaro/scene/GLSceneObject.h>

namespace tovaro {

enum TLineNodesAspect : std::uint8_t { lnaInvisible, lnaAxes, lnaCube, lnaDodecahedron };
inline constexpr const char* kLineNodesAspectNames[] = {"lnaInvisible", "lnaAxes", "lnaCube", "lnaDodecahedron"};

enum TLineSplineMode : std::uint8_t { lsmLines, lsmCubicSpline };
inline constexpr const char* kLineSplineModeNames[] = {"lsmLines", "lsmCubicSpline"};

enum TLinesOption : std::uint8_t { loUseNodeColorForLines };
using TLinesOptions = TSet<TLinesOption, std::uint8_t>;
inline constexpr const char* kLinesOptionNames[] = {"loUseNodeColorForLines"};

class TLineBase : public TGLImmaterialSceneObject {
    TOVARO_CLASS(TLineBase)
public:
    explicit TLineBase(TComponent* owner);
    ~TLineBase() override;

    TGLColor* LineColor() const { return mLineColor.get(); }
    // Takes the given colour's value (always, even an equal one).
    void SetLineColor(const TGLColor* value);
    std::uint16_t LinePattern() const { return mLinePattern; }
    void SetLinePattern(std::uint16_t value);
    float LineWidth() const { return mLineWidth; }
    void SetLineWidth(float value);
    bool AntiAliased() const { return mAntiAliased; }
    void SetAntiAliased(bool value);

    // From another line object: the line style only (colour, pattern, width, anti-aliasing).
    // From anything else: the custom scene object's assignment.
    void Assign(const TPersistent* source) override;

protected:
    // Unlit, stippled unless the pattern is solid, smoothed when anti-aliased, of LineWidth, in
    // LineColor (blended when it is not opaque). Pushes the attributes RestoreLineStyle pops.
    void SetupLineStyle();
    void RestoreLineStyle();

private:
    std::unique_ptr<TGLColor> mLineColor;
    std::uint16_t mLinePattern = 0xFFFF;
    float mLineWidth = 1.0f;
    bool mAntiAliased = false;
};

// A node of a TLines with a colour of its own, which starts as the lines' NodeColor when the
// node joins them.
class TGLLinesNode : public TGLNode {
    TOVARO_CLASS(TGLLinesNode)
public:
    explicit TGLLinesNode(TCollection* collection = nullptr);
    ~TGLLinesNode() override;

    TGLColor* Color() const { return mColor.get(); }
    void SetColor(const TGLColor* value);
    // Stored only when it differs from the owning lines' NodeColor.
    bool StoresColor() const;

    // From another lines node: its colour and its coordinates. Otherwise the node assignment.
    void Assign(const TPersistent* source) override;

private:
    void ColorChanged(TObject* sender);

    std::unique_ptr<TGLColor> mColor;
};

// The nodes of a TLines: a change stales the lines' display list.
class TGLLinesNodes : public TGLNodes {
    TOVARO_CLASS(TGLLinesNodes)
public:
    explicit TGLLinesNodes(TComponent* owner);
    void NodesChanged() override;
    TGLLinesNode* LinesNodeAt(int index) const { return static_cast<TGLLinesNode*>(NodeAt(index)); }

protected:
    // A node joining the lines starts in their NodeColor.
    void Notify(TCollectionItem* item, TCollectionNotification action) override;
};

class TLines : public TLineBase {
    TOVARO_CLASS(TLines)
public:
    explicit TLines(TComponent* owner);
    ~TLines() override;

    TGLLinesNodes* Nodes() const { return mNodes.get(); }
    void SetNodes(const TGLLinesNodes* value);
    TGLLinesNode* AddNode(float x, float y, float z);
    TLineNodesAspect NodesAspect() const { return mNodesAspect; }
    void SetNodesAspect(TLineNodesAspect value);
    // A change recolours every node that still has the previous node colour.
    TGLColor* NodeColor() const { return mNodeColor.get(); }
    void SetNodeColor(const TGLColor* value);
    // Segments per node interval in spline mode; stored raised to at least 1.
    std::int32_t Division() const { return mDivision; }
    void SetDivision(std::int32_t value);
    TLineSplineMode SplineMode() const { return mSplineMode; }
    void SetSplineMode(TLineSplineMode value);
    TLinesOptions Options() const { return mOptions; }
    void SetOptions(TLinesOptions value);
    // Edge length of the node markers; a value not above 0 stores 1.
    float NodeSize() const { return mNodeSize; }
    void SetNodeSize(float value);

    // From other lines: nodes, aspect, node colour, division and spline mode; then in every case
    // the line base's assignment.
    void Assign(const TPersistent* source) override;
    // The largest absolute value of each component over the nodes; Scale is not applied.
    TVec4f AxisAlignedHalfExtents() override;
    void BuildGeometry(TRenderContextInfo& rci) override;
    // The node colour read from a description becomes the colour the next change compares with.
    void Loaded() override;

private:
    void NodeColorChanged(TObject* sender);
    void DrawNodeMarker(const TGLLinesNode& node);

    // Created first: the colours below report to it through the nodes' change hooks.
    std::unique_ptr<TGLLinesNodes> mNodes;
    TLineNodesAspect mNodesAspect = lnaAxes;
    std::unique_ptr<TGLColor> mNodeColor;
    std::int32_t mDivision = 10;
    TLineSplineMode mSplineMode = lsmLines;
    TLinesOptions mOptions;
    float mNodeSize = 1.0f;
    TVec4f mOldNodeColor = ColorBlue;
};

}  // namespace tovaro
