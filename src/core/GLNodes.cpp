/*
 * Keeps 3D points as collection items, reports their changes to the owning component, and draws
 * them as a filled polygon through the GLU tessellator, along straight edges or a spline. A
 * coordinate written through SetComponent reaches the collection's NodesChanged, which stays
 * silent while a batch is open. Drawing hands GLU an address for each outline point, which comes
 * back later in the vertex callback, so it must stay valid until the polygon ends. The callbacks
 * find the vertex store and the first error through gTessellation.
 */
#include <tovaro/core/GLNodes.h>

#include <cmath>
#include <cstdio>

#include <tovaro/base/Assert.h>
#include <tovaro/base/VectorGeometry.h>
#include <tovaro/component/Properties.h>
#include <tovaro/core/GLLimits.h>
#include <tovaro/core/GLUpdateAbleObject.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/gl/TexCoordRouting.h>

namespace tovaro {

// ---- TGLNode ----

TOVARO_REGISTER_COLLECTION_ITEM(TGLNode, TCollectionItem)

TOVARO_PUBLISHED(TGLNode) {
    props.Float("X", &TGLNode::X, &TGLNode::SetX);
    props.Float("Y", &TGLNode::Y, &TGLNode::SetY);
    props.Float("Z", &TGLNode::Z, &TGLNode::SetZ);
}

void TGLNode::SetComponent(int index, float value) {
    Assert(index >= 0 && index < 4, "TGLNode.SetComponent: an index in 0..3 expected");
    static constexpr const char* kNames[] = {"X", "Y", "Z", "W"};
    // Checked before the store, so a value that raises here leaves the old coordinate in place and
    // reports nothing.
    CheckFinite(*this, kNames[index], value);
    mCoords[index] = value;
    if (Collection()) CheckedCast<TGLNodes>(Collection())->NodesChanged();
}

void TGLNode::Assign(const TPersistent* source) {
    if (auto* node = dynamic_cast<const TGLNode*>(source)) {
        for (int i = 0; i < 4; ++i) mCoords[i] = node->mCoords[i];
        return;
    }
    TCollectionItem::Assign(source);
}

std::string TGLNode::GetDisplayName() const {
    char text[128];
    // Very large coordinates can need more than the 127 characters available; snprintf then cuts
    // the text and still terminates it.
    std::snprintf(text, sizeof text, "%.4f; %.4f; %.4f", double(mCoords[0]), double(mCoords[1]), double(mCoords[2]));
    return text;
}

// ---- TGLVertexStore ----

TGLVertexStore::TGLVertexStore(std::size_t blockSize) : mBlockSize(blockSize < 1 ? 1 : blockSize) {}

// The vertex count alone gives the position. With a block size of 4, the fifth call sees mCount 4,
// so inBlock is 0 and a second block is added; the sixth returns that block's float 3.
float* TGLVertexStore::Next() {
    const std::size_t inBlock = mCount % mBlockSize;
    if (inBlock == 0) mBlocks.push_back(std::make_unique<float[]>(3 * mBlockSize));
    ++mCount;
    return mBlocks.back().get() + 3 * inBlock;
}

// ---- TGLNodes ----

TOVARO_DEFINE_CLASS_INFO(TGLNodes, TOwnedCollection, nullptr)

TGLNodes::TGLNodes(TPersistent* owner, const TClassInfo* itemClass)
    : TOwnedCollection(owner, itemClass ? *itemClass : TGLNode::StaticClass()) {
    // NodeAt and AddNode use static_cast, which checks nothing at run time, so the item class is
    // checked once here.
    Assert(ItemClass().InheritsFrom(TGLNode::StaticClass()), "TGLNodes.Create: a node class expected");
}

TGLNode* TGLNodes::NodeAt(int index) const { return static_cast<TGLNode*>(Items(index)); }

TGLNode* TGLNodes::AddNode(float x, float y, float z) {
    // The open batch keeps Add and the three setters from signalling the owner one by one; the
    // change is reported when the batch ends.
    BeginUpdate();
    auto* node = static_cast<TGLNode*>(Add());
    node->SetX(x);
    node->SetY(y);
    node->SetZ(z);
    EndUpdate();
    return node;
}

void TGLNodes::NodesChanged() {
    if (UpdateCount() != 0) return;
    if (auto* owner = dynamic_cast<TGLUpdateAbleComponent*>(Owner())) owner->SignalChange(this);
}

void TGLNodes::Update(TCollectionItem* item) {
    TOwnedCollection::Update(item);
    NodesChanged();
}

TVec3f TGLNodes::NodesNormal() const {
    if (Count() < 3) return {0, 0, 0};
    const TVec4f a = NodeAt(0)->AsVec4(), b = NodeAt(1)->AsVec4(), c = NodeAt(2)->AsVec4();
    // Three points on one line (or on one spot) span no plane; normalising their zero cross
    // product would give NaNs that GL and the tessellator take as a normal.
    const TVec3f u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
    const TVec3f n = Vec3Cross(u, v);
    // Nodes (0,0,0), (1,0,0) and (2,0,0) give a zero cross product and return here; with (0,1,0)
    // as the third node, n is (0,0,1).
    if (n.x == 0 && n.y == 0 && n.z == 0) return {0, 0, 0};
    const TVec3f result = PlaneNormalFrom3(a, b, c);
    // A nonzero cross product can still be too small to normalise in single precision: 1e-30
    // squared is already 0.
    if (!std::isfinite(result.x) || !std::isfinite(result.y) || !std::isfinite(result.z)) return {0, 0, 0};
    return result;
}

std::unique_ptr<TCubicSpline> TGLNodes::MakeSpline() const {
    const int n = Count();
    std::vector<float> xs(static_cast<std::size_t>(n)), ys(xs.size()), zs(xs.size());
    for (int i = 0; i < n; ++i) {
        const TGLNode* node = NodeAt(i);
        xs[std::size_t(i)] = node->X();
        ys[std::size_t(i)] = node->Y();
        zs[std::size_t(i)] = node->Z();
    }
    return std::make_unique<TCubicSpline>(xs.data(), ys.data(), zs.data(), nullptr, n);
}

namespace {

// The polygon being tessellated. GLU's combine callback has no user data in the form the engine
// registers it, so the store and the first error are reached through this; rendering runs on one
// thread at a time.
struct TTessellation {
    TGLVertexStore* store = nullptr;
    GLenum error = 0;
};
TTessellation* gTessellation = nullptr;

// The position doubles as the texture coordinate. It is sent first because glVertex emits the
// vertex with the attributes current at that moment.
void TexturedVertex(const float* v) {
    RoutedTexCoord2fv(v);
    glVertex3fv(v);
}

// GLU asks for a new vertex where outline edges cross. Only a position is carried, so neighbours
// and weights are ignored; it comes from the store because the vertex callback receives its
// address later.
void CombineVertex(const GLdouble coords[3], void* /*neighbours*/[4], const GLfloat /*weights*/[4], void** out) {
    float* v = gTessellation->store->Next();
    v[0] = static_cast<float>(coords[0]);
    v[1] = static_cast<float>(coords[1]);
    v[2] = static_cast<float>(coords[2]);
    *out = v;
}

// An exception must not unwind through the tessellator's C frames: the first error is kept and
// raised once GLU has returned.
void TessError(GLenum error) {
    if (gTessellation->error == 0) gTessellation->error = error;
}

template <class F>
GLUfuncptr Callback(F f) {
    return reinterpret_cast<GLUfuncptr>(f);
}

// Frees the tessellator and ends the module's polygon, also when the work in between raises.
class TTessellator {
public:
    // The state that was installed before is kept and put back by the destructor, also when
    // gluNewTess returned null.
    TTessellator(TTessellation& state) : mTess(gluNewTess()), mPrevious(gTessellation) { gTessellation = &state; }
    ~TTessellator() {
        if (mTess) gluDeleteTess(mTess);
        gTessellation = mPrevious;
    }
    GLUtesselator* Get() const { return mTess; }

private:
    GLUtesselator* mTess;
    TTessellation* mPrevious;
};

}  // namespace

void TGLNodes::RenderTessellated(bool textured, const TVec3f* normal, std::int32_t splineDivisions, bool reversed) {
    const int count = Count();
    if (count < 3) return;
    TTessellation state;
    {
        TTessellator tessellator(state);
        GLUtesselator* tess = tessellator.Get();
        if (!tess) return;
        gluTessCallback(tess, GLU_TESS_BEGIN, Callback(glBegin));
        gluTessCallback(tess, GLU_TESS_VERTEX, textured ? Callback(&TexturedVertex) : Callback(glVertex3fv));
        gluTessCallback(tess, GLU_TESS_END, Callback(glEnd));
        gluTessCallback(tess, GLU_TESS_ERROR, Callback(&TessError));
        gluTessCallback(tess, GLU_TESS_COMBINE, Callback(&CombineVertex));
        if (normal) {
            glNormal3fv(&normal->x);
            gluTessNormal(tess, normal->x, normal->y, normal->z);
        }
        gluTessBeginPolygon(tess, nullptr);
        gluTessBeginContour(tess);
        if (splineDivisions > 1) {
            // Room for every spline point in one block; combined vertices go to further blocks.
            TGLVertexStore store(std::size_t(splineDivisions) * 2 * std::size_t(count));
            state.store = &store;
            const std::unique_ptr<TCubicSpline> spline = MakeSpline();
            const float f = 1.0f / float(splineDivisions);
            // Four nodes and 10 divisions give n = 30, hence 31 points with parameters from 0 to
            // about 3 in steps of 0.1; the store's first block has room for 80.
            const std::int64_t n = std::int64_t(splineDivisions) * (count - 1);
            for (std::int64_t k = 0; k <= n; ++k) {
                const std::int64_t i = reversed ? n - k : k;
                float* v = store.Next();
                spline->EvaluateXYZ(float(i) * f, v[0], v[1], v[2]);
                GLdouble location[3] = {v[0], v[1], v[2]};
                gluTessVertex(tess, location, v);
            }
            gluTessEndContour(tess);
            gluTessEndPolygon(tess);
            state.store = nullptr;
        } else {
            TGLVertexStore store{static_cast<std::size_t>(count)};
            state.store = &store;
            for (int k = 0; k < count; ++k) {
                TGLNode* node = NodeAt(reversed ? count - 1 - k : k);
                GLdouble location[3] = {node->X(), node->Y(), node->Z()};
                // The node's own floats are the vertex data, so the store serves only combined
                // vertices here. Nodes must not be changed or freed before gluTessEndPolygon
                // returns.
                gluTessVertex(tess, location, node->DataPointer());
            }
            gluTessEndContour(tess);
            gluTessEndPolygon(tess);
            state.store = nullptr;
        }
    }
    // The inner block has ended, so gTessellation no longer points at this local state when the
    // failure leaves the function.
    if (state.error != 0) {
        const GLubyte* text = gluErrorString(state.error);
        AssertionFailed(std::to_string(state.error) + ": " + (text ? reinterpret_cast<const char*>(text) : ""));
    }
}

}  // namespace tovaro
