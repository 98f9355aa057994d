/*
 * Draws a strip through a collection of coloured nodes, straight or as a spline, with optional
 * markers. Changes travel upwards: a node's colour reports to its collection, which stales the
 * owning object's display list, while the lines' own setters do so directly. NodeColor works as a
 * shared default: nodes take it on joining, follow its changes while they still match it, and
 * leave it out when stored. BuildGeometry brackets the strip with SetupLineStyle and
 * RestoreLineStyle and draws the markers afterwards.
 */
#include <tovaro/objects/Lines.h>

#include <cmath>

#include <tovaro/base/Assert.h>
#include <tovaro/base/VectorGeometry.h>
#include <tovaro/component/Properties.h>
#include <tovaro/core/GLLimits.h>
#include <tovaro/core/GLStateCache.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/objects/Cube.h>
#include <tovaro/objects/Dodecahedron.h>

namespace tovaro {

// ---- TLineBase ----

TOVARO_DEFINE_CLASS_INFO(TLineBase, TGLImmaterialSceneObject,
                         [](TObject* owner) -> TObject* { return new TLineBase(CheckedCast<TComponent>(owner)); })

TOVARO_PUBLISHED(TLineBase) {
    using T = TLineBase;
    props.Object("LineColor", &T::LineColor, &T::SetLineColor);
    props.Integer("LinePattern", &T::LinePattern, &T::SetLinePattern).Default(0xFFFF);
    props.Float("LineWidth", &T::LineWidth, &T::SetLineWidth).Default(1.0f);
    props.Boolean("AntiAliased", &T::AntiAliased, &T::SetAntiAliased).Default(false);
}

TLineBase::TLineBase(TComponent* owner)
    : TGLImmaterialSceneObject(owner), mLineColor(std::make_unique<TGLColor>(this, ColorWhite)) {}

TLineBase::~TLineBase() { TearDownSceneObject(); }

void TLineBase::SetLineColor(const TGLColor* value) {
    if (!value) return;
    mLineColor->SetColorValue(value->ColorValue());
    InvalidateStructure();
}

void TLineBase::SetLinePattern(std::uint16_t value) {
    if (value == mLinePattern) return;
    mLinePattern = value;
    InvalidateStructure();
}

void TLineBase::SetLineWidth(float value) {
    if (value == mLineWidth) return;
    CheckPositive(*this, "LineWidth", value);  // glLineWidth refuses 0 and below
    mLineWidth = value;
    InvalidateStructure();
}

void TLineBase::SetAntiAliased(bool value) {
    if (value == mAntiAliased) return;
    mAntiAliased = value;
    InvalidateStructure();
}

void TLineBase::Assign(const TPersistent* source) {
    if (auto* src = dynamic_cast<const TLineBase*>(source)) {
        mLineColor->SetColorValue(src->mLineColor->ColorValue());
        mLinePattern = src->mLinePattern;
        mLineWidth = src->mLineWidth;
        mAntiAliased = src->mAntiAliased;
        return;
    }
    TGLImmaterialSceneObject::Assign(source);
}

void TLineBase::SetupLineStyle() {
    // Covers what is changed below: blending and its function, the enables, the stipple and width,
    // and the current colour. Each call needs a matching RestoreLineStyle, or the attribute stack
    // keeps growing.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    // 0xFFFF has all sixteen bits set, a solid line, so stippling is not needed. Other patterns
    // are read from the lowest bit at one pixel per bit: 0x00FF draws eight pixels, then skips
    // eight.
    if (mLinePattern != 0xFFFF) {
        glEnable(GL_LINE_STIPPLE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glLineStipple(1, mLinePattern);
    }
    if (mAntiAliased) glEnable(GL_LINE_SMOOTH);
    else glDisable(GL_LINE_SMOOTH);
    glLineWidth(mLineWidth);
    if (mLineColor->Alpha() != 1) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4fv(mLineColor->ColorAddress());
    } else {
        glColor3fv(mLineColor->ColorAddress());
    }
}

void TLineBase::RestoreLineStyle() { glPopAttrib(); }

// ---- TGLLinesNode ----

TOVARO_REGISTER_COLLECTION_ITEM(TGLLinesNode, TGLNode)

TOVARO_PUBLISHED(TGLLinesNode) {
    props.Object("Color", &TGLLinesNode::Color, &TGLLinesNode::SetColor).Stored(&TGLLinesNode::StoresColor);
}

namespace {

// Goes from a node's collection to the TLines that owns it. Gives null for a node in no
// collection, and for a collection owned by something else.
TLines* LinesOf(TCollection* collection) {
    auto* nodes = dynamic_cast<TGLLinesNodes*>(collection);
    return nodes ? dynamic_cast<TLines*>(nodes->Owner()) : nullptr;
}

}  // namespace

TGLLinesNode::TGLLinesNode(TCollection* collection)
    : TGLNode(collection),
      mColor(std::make_unique<TGLColor>(this, ColorBlue, TNotifyEvent::Bind<&TGLLinesNode::ColorChanged>(this))) {}

TGLLinesNode::~TGLLinesNode() = default;

void TGLLinesNode::SetColor(const TGLColor* value) {
    if (value) mColor->Assign(value);
}

bool TGLLinesNode::StoresColor() const {
    TLines* lines = LinesOf(Collection());
    // Without owning lines there is no default to come back to, so the colour is stored.
    return !lines || !Vec4Equal(mColor->ColorValue(), lines->NodeColor()->ColorValue());
}

void TGLLinesNode::Assign(const TPersistent* source) {
    if (auto* node = dynamic_cast<const TGLLinesNode*>(source)) mColor->Assign(node->mColor.get());
    // The coordinates come with the node assignment: copying the colour alone would move every
    // node of a copied line to the origin.
    TGLNode::Assign(source);
}

// Bound to mColor in the constructor. A node outside a collection has nobody to tell.
void TGLLinesNode::ColorChanged(TObject*) {
    if (auto* nodes = dynamic_cast<TGLNodes*>(Collection())) nodes->NodesChanged();
}

// ---- TGLLinesNodes ----

TOVARO_DEFINE_CLASS_INFO(TGLLinesNodes, TGLNodes, nullptr)

TGLLinesNodes::TGLLinesNodes(TComponent* owner) : TGLNodes(owner, &TGLLinesNode::StaticClass()) {}

void TGLLinesNodes::Notify(TCollectionItem* item, TCollectionNotification action) {
    TGLNodes::Notify(item, action);
    // Items are made first and inserted afterwards, so a new node learns the lines' colour here.
    if (action == cnAdded)
        if (auto* lines = dynamic_cast<TLines*>(Owner()))
            static_cast<TGLLinesNode*>(item)->Color()->InitializeColor(lines->NodeColor()->ColorValue());
}

void TGLLinesNodes::NodesChanged() {
    if (auto* object = dynamic_cast<TGLBaseSceneObject*>(Owner())) object->InvalidateStructure();
}

// ---- TLines ----

TOVARO_DEFINE_CLASS_INFO(TLines, TLineBase,
                         [](TObject* owner) -> TObject* { return new TLines(CheckedCast<TComponent>(owner)); })

// NodeColor goes before Nodes: nodes read from a description start with the node colour read
// before them, so the nodes that store no colour of their own come back in it.
TOVARO_PUBLISHED(TLines) {
    using T = TLines;
    props.Object("NodeColor", &T::NodeColor, &T::SetNodeColor);
    props.Collection("Nodes", &T::Nodes);
    props.Enum("NodesAspect", &T::NodesAspect, &T::SetNodesAspect, kLineNodesAspectNames).Default(lnaAxes);
    props.Integer("Division", &T::Division, &T::SetDivision).Default(10);
    props.Enum("SplineMode", &T::SplineMode, &T::SetSplineMode, kLineSplineModeNames).Default(lsmLines);
    props.Set("Options", &T::Options, &T::SetOptions, kLinesOptionNames);
    props.Float("NodeSize", &T::NodeSize, &T::SetNodeSize).Default(1.0f);
}

// mOldNodeColor starts as ColorBlue in the class, like mNodeColor here. If the two differed, the
// first change would miss the nodes still in the initial colour.
TLines::TLines(TComponent* owner)
    : TLineBase(owner),
      mNodes(std::make_unique<TGLLinesNodes>(this)),
      mNodeColor(std::make_unique<TGLColor>(this, ColorBlue, TNotifyEvent::Bind<&TLines::NodeColorChanged>(this))) {}

TLines::~TLines() {
    TearDownSceneObject();
    // Nodes go first, while the node colour they are compared with still exists; implicit
    // destruction, in reverse order of declaration, would drop the colour first.
    mNodes.reset();
    mNodeColor.reset();
}

void TLines::SetNodes(const TGLLinesNodes* value) {
    if (value) mNodes->Assign(value);
    InvalidateStructure();
}

TGLLinesNode* TLines::AddNode(float x, float y, float z) { return static_cast<TGLLinesNode*>(mNodes->AddNode(x, y, z)); }

void TLines::SetNodesAspect(TLineNodesAspect value) {
    if (value == mNodesAspect) return;
    mNodesAspect = value;
    InvalidateStructure();
}

void TLines::SetNodeColor(const TGLColor* value) {
    if (value) mNodeColor->SetColorValue(value->ColorValue());
    InvalidateStructure();
}

// Going from blue to red turns the blue nodes red and leaves a green one green. A node set to the
// old colour on purpose cannot be told apart and follows too. The old colour is replaced only
// after the loop, which compares with it.
void TLines::NodeColorChanged(TObject*) {
    const TVec4f colour = mNodeColor->ColorValue();
    for (int i = 0; i < mNodes->Count(); ++i) {
        TGLLinesNode* node = mNodes->LinesNodeAt(i);
        if (Vec4Equal(node->Color()->ColorValue(), mOldNodeColor)) node->Color()->Assign(mNodeColor.get());
    }
    mOldNodeColor = colour;
}

void TLines::SetDivision(std::int32_t value) {
    if (value == mDivision) return;
    CheckAtMost(*this, "Division", value, kMaxCurveDivision);
    // The lower end is raised instead of refused: 0 and -5 both store 1.
    mDivision = value < 1 ? 1 : value;
    InvalidateStructure();
}

void TLines::SetSplineMode(TLineSplineMode value) {
    if (value == mSplineMode) return;
    mSplineMode = value;
    InvalidateStructure();
}

void TLines::SetOptions(TLinesOptions value) {
    mOptions = value;
    InvalidateStructure();
}

void TLines::SetNodeSize(float value) {
    mNodeSize = value > 0 ? value : 1.0f;
    InvalidateStructure();
}

void TLines::Loaded() {
    TLineBase::Loaded();
    // Brings the compared colour in line with the one read; otherwise the next change could look
    // for nodes in a colour they no longer have.
    mOldNodeColor = mNodeColor->ColorValue();
}

void TLines::Assign(const TPersistent* source) {
    // The test against this keeps the node collection from being assigned to itself.
    if (auto* src = dynamic_cast<const TLines*>(source); src && src != this) {
        SetNodes(src->mNodes.get());
        mNodesAspect = src->mNodesAspect;
        mNodeColor->SetColorValue(src->mNodeColor->ColorValue());
        mDivision = src->mDivision;
        mSplineMode = src->mSplineMode;
    }
    TLineBase::Assign(source);
}

// The extents are measured from the local origin, not from the middle of the nodes: nodes (1, -3,
// 0) and (-2, 1, 0) give 2, 3 and 0. Without nodes all components are 0.
TVec4f TLines::AxisAlignedHalfExtents() {
    TVec4f result{0, 0, 0, 0};
    for (int i = 0; i < mNodes->Count(); ++i) {
        const TVec4f p = mNodes->NodeAt(i)->AsVec4();
        for (int k = 0; k < 4; ++k) result[k] = std::fmax(result[k], std::fabs(p[k]));
    }
    return result;
}

void TLines::BuildGeometry(TRenderContextInfo&) {
    const int count = mNodes->Count();
    // A single node gives no line, and it gets no marker either, as the return comes before both.
    if (count < 2) return;
    const bool nodeColours = mOptions.Contains(loUseNodeColorForLines);
    SetupLineStyle();
    glBegin(GL_LINE_STRIP);
    // Division is bounded, the number of nodes is not: a long curve is drawn coarser.
    const std::int32_t division = CurveDivision(count, mDivision);
    // With a division of 1 the curve would be sampled at the nodes alone, which is the straight
    // strip of the other branch.
    if (division >= 2 && mSplineMode == lsmCubicSpline) {
        const std::unique_ptr<TCubicSpline> spline = mNodes->MakeSpline();
        const float f = 1.0f / float(division);
        // Widened before multiplying so that many nodes times the division cannot overflow 32
        // bits. Four nodes at a division of 10 give last = 30, hence 31 vertices.
        const std::int64_t last = std::int64_t(count - 1) * division;
        for (std::int64_t a = 0; a <= last; ++a) {
            float x, y, z;
            // Computed from the step each time, so rounding does not add up from vertex to vertex.
            spline->EvaluateXYZ(float(a) * f, x, y, z);
            if (nodeColours) {
                const std::int64_t b = a / division;
                TVec4f colour;
                // Only the final step has b equal to count - 1, where node b + 1 does not exist.
                // Before it, step 17 at a division of 10 gives b = 1 and t = 0.7, a colour 70
                // percent of the way from node 1 to node 2.
                if (b < count - 1) {
                    const TVec4f& from = mNodes->LinesNodeAt(int(b))->Color()->ColorValue();
                    const TVec4f& to = mNodes->LinesNodeAt(int(b) + 1)->Color()->ColorValue();
                    const float t = float(a % division) * f;
                    for (int k = 0; k < 4; ++k) colour[k] = from[k] + (to[k] - from[k]) * t;
                } else {
                    colour = mNodes->LinesNodeAt(count - 1)->Color()->ColorValue();
                }
                glColor4fv(&colour.x);
            }
            glVertex3f(x, y, z);
        }
    } else {
        for (int i = 0; i < count; ++i) {
            const TGLLinesNode* node = mNodes->LinesNodeAt(i);
            if (nodeColours) glColor4fv(node->Color()->ColorAddress());
            glVertex3f(node->X(), node->Y(), node->Z());
        }
    }
    glEnd();
    // Popped before the markers, which would otherwise inherit the line's disabled lighting and
    // its stipple; the dodecahedron's material colours need lighting to show.
    RestoreLineStyle();
    if (mNodesAspect != lnaInvisible) {
        glPushAttrib(GL_ENABLE_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        for (int i = 0; i < count; ++i) DrawNodeMarker(*mNodes->LinesNodeAt(i));
        glPopAttrib();
    }
}

void TLines::DrawNodeMarker(const TGLLinesNode& node) {
    glPushMatrix();
    glTranslatef(node.X(), node.Y(), node.Z());
    switch (mNodesAspect) {
        case lnaAxes: DrawAxes(0xCCCC, mNodeSize * 0.5f); break;
        case lnaCube: DrawWireCube(false, node.Color()->ColorValue(), mNodeSize); break;
        case lnaDodecahedron: {
            // DrawDodecahedron has a fixed size, so NodeSize is applied through the matrix; at
            // size 1 the extra push is saved.
            const bool scaled = mNodeSize != 1;
            if (scaled) {
                glPushMatrix();
                glScalef(mNodeSize, mNodeSize, mNodeSize);
            }
            SetMaterialColorsCached(GL_FRONT, ColorBlack, ColorGray20, node.Color()->ColorValue(), ColorBlack, 0);
            DrawDodecahedron();
            if (scaled) glPopMatrix();
            break;
        }
        default:
            // This path relies on AssertionFailed not returning: it pops the matrix itself, and
            // the pop at the end would take a second one. lnaInvisible would land here too, but
            // BuildGeometry filters it out.
            glPopMatrix();
            AssertionFailed("TLines.DrawNodeMarker: an unknown node aspect");
    }
    glPopMatrix();
}

}  // namespace tovaro
