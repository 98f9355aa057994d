/*
 * Keeps a node collection and its curve settings for polygon objects, and fills the outline
 * through the collection's tessellated rendering. Changes reach the geometry by two paths: setters
 * call InvalidateStructure themselves, while the collection reports through SignalChange, which
 * recognises it by address. BuildGeometry then reads nodes, division, spline mode and parts
 * together.
 */
#include <tovaro/objects/Polygon.h>

#include <tovaro/component/Properties.h>
#include <tovaro/core/GLLimits.h>

namespace tovaro {

// ---- TPolygonBase ----

TOVARO_DEFINE_CLASS_INFO(TPolygonBase, TGLSceneObject,
                         [](TObject* owner) -> TObject* { return new TPolygonBase(CheckedCast<TComponent>(owner)); })

TOVARO_PUBLISHED(TPolygonBase) {
    using T = TPolygonBase;
    props.Integer("Division", &T::Division, &T::SetDivision).Default(10);
    props.Enum("SplineMode", &T::SplineMode, &T::SetSplineMode, kLineSplineModeNames).Default(lsmLines);
    props.Collection("Nodes", &T::Nodes);
}

TPolygonBase::TPolygonBase(TComponent* owner) : TGLSceneObject(owner) { mNodes = CreateNodes(); }

TPolygonBase::~TPolygonBase() {
    // Runs while the nodes still exist; by the time the base destructor starts, this class's
    // members are gone.
    TearDownSceneObject();
    mNodes.reset();
}

std::unique_ptr<TGLNodes> TPolygonBase::CreateNodes() { return std::make_unique<TGLNodes>(this); }

// The upper limit is checked on the value as given, then 0 and negatives become 1, so at least one
// segment per interval remains.
void TPolygonBase::SetDivision(std::int32_t value) {
    if (value == mDivision) return;
    CheckAtMost(*this, "Division", value, kMaxCurveDivision);
    mDivision = value < 1 ? 1 : value;
    InvalidateStructure();
}

void TPolygonBase::SetSplineMode(TLineSplineMode value) {
    if (value == mSplineMode) return;
    mSplineMode = value;
    InvalidateStructure();
}

// The pointer is not kept: the own collection takes over the contents through Assign. Null leaves
// the nodes alone but still invalidates the structure.
void TPolygonBase::SetNodes(const TGLNodes* value) {
    if (value) mNodes->Assign(value);
    InvalidateStructure();
}

void TPolygonBase::SignalChange(TObject* sender) {
    // The null test comes first because a null sender would equal mNodes while no collection
    // exists.
    if (sender && sender == mNodes.get()) InvalidateStructure();
    TGLSceneObject::SignalChange(sender);
}

void TPolygonBase::Assign(const TPersistent* source) {
    if (auto* src = dynamic_cast<const TPolygonBase*>(source)) {
        if (src != this) {
            // SetNodes also invalidates the structure, so the two settings can be stored directly.
            // Assigning an object to itself changes nothing.
            SetNodes(src->mNodes.get());
            mDivision = src->mDivision;
            mSplineMode = src->mSplineMode;
        }
        return;
    }
    TGLSceneObject::Assign(source);
}

// ---- TPolygon ----

TOVARO_DEFINE_CLASS_INFO(TPolygon, TPolygonBase,
                         [](TObject* owner) -> TObject* { return new TPolygon(CheckedCast<TComponent>(owner)); })

TOVARO_PUBLISHED(TPolygon) {
    props.Set("Parts", &TPolygon::Parts, &TPolygon::SetParts, kPolygonPartNames).Default(TPolygonParts{ppTop, ppBottom});
}

void TPolygon::SetParts(TPolygonParts value) {
    if (value == mParts) return;
    mParts = value;
    InvalidateStructure();
}

void TPolygon::Assign(const TPersistent* source) {
    // A source that is only a TPolygonBase has no parts to give, so mParts stays and the base
    // copies the rest.
    if (auto* src = dynamic_cast<const TPolygon*>(source)) mParts = src->mParts;
    TPolygonBase::Assign(source);
}

void TPolygon::BuildGeometry(TRenderContextInfo&) {
    TGLNodes* nodes = Nodes();
    if (nodes->Count() < 2) return;
    TVec3f n = nodes->NodesNormal();
    const bool hasNormal = n.x != 0 || n.y != 0 || n.z != 0;
    // Outside cubic spline mode the edges are straight and one segment per interval is enough.
    const std::int32_t divisions = SplineMode() == lsmCubicSpline ? CurveDivision(nodes->Count(), Division()) : 1;
    if (mParts.Contains(ppTop)) nodes->RenderTessellated(true, hasNormal ? &n : nullptr, divisions, false);
    if (mParts.Contains(ppBottom)) {
        // n is reversed in place, so the top face has to be drawn before this. hasNormal still
        // holds, as negation cannot turn a zero vector into a nonzero one.
        n = {-n.x, -n.y, -n.z};
        nodes->RenderTessellated(true, hasNormal ? &n : nullptr, divisions, true);
    }
}

}  // namespace tovaro
