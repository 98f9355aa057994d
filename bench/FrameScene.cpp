/*
 * Lays out copies of one scene object on a grid, either as real objects read from description text
 * or as placement matrices for a flat draw list. The floor's constructor walks the tree once per
 * placement through TraversalOrder and Gather, filling tables of items, materials and rotors that
 * refer to one another by index. Advance then rewrites only the matrices of rotor items, and Draw
 * runs through the items in their stored order. Matrices act on row vectors: the left factor of a
 * product applies first, and row 3 holds the translation.
 */
#include "FrameScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include <tovaro/base/Classes.h>
#include <tovaro/base/Exceptions.h>
#include <tovaro/base/MatrixGeometry.h>
#include <tovaro/base/VectorGeometry.h>
#include <tovaro/core/RenderContextInfo.h>
#include <tovaro/component/DescriptionReader.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/materials/GLMaterial.h>
#include <tovaro/materials/GLTexture.h>
#include <tovaro/objects/Cube.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLScene.h>
#include <tovaro/scene/GLSceneObject.h>

namespace tovaro::bench {

namespace {

// The result is a view into the caller's characters, and a line of nothing but blanks gives an
// empty view.
std::string_view Trimmed(std::string_view line) {
    const size_t first = line.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const size_t last = line.find_last_not_of(" \t\r\n");
    return line.substr(first, last - first + 1);
}

// substr clamps to the text's length, so a text shorter than the prefix compares unequal instead
// of raising.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Bitwise, as the engine's material caches compare.
bool Same(const TVec4f& a, const TVec4f& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

THalfView HalfViewAt(const TGLCamera& camera, int32_t width, int32_t height, double distance) {
    // The camera's perspective frustum for a full viewport (left and top 0): right = w / (2 m s),
    // top = h / (2 m s), zNear = 2 f dpi / (25.4 m), m the larger side, s the scene scale.
    constexpr double kDpi = 96;
    const double w = width, h = height, m = std::max(w, h);
    const double s = camera.SceneScale();
    const double right = w / (2 * m * s);
    const double top = h / (2 * m * s);
    const double zNear = static_cast<float>(2 * camera.FocalLength() * kDpi / (25.4 * m));
    // Similar triangles scale the near-plane extents out to distance. The larger side m cancels:
    // with w = 960, h = 480, s = 1 and a focal length of 50, right is 0.5 and zNear about 0.394,
    // so distance 10 gives about 12.7 by 6.35.
    return {distance * right / zNear, distance * top / zNear};
}

// Finds the smallest n with n * n >= count, correcting the floating-point root in both directions:
// 4 gives 2, 5 gives 3. A count of 0 still gives 1, which keeps GridScale's division valid.
int32_t GridColumns(int32_t count) {
    int32_t n = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(count))));
    while (n > 1 && (n - 1) * (n - 1) >= count) --n;  // sqrt rounding must not add a column
    while (n * n < count) ++n;
    return std::max(n, 1);
}

float GridScale(int32_t count) { return static_cast<float>(0.5 / GridColumns(count)); }

// Builds a basis facing the eye (f forward, r right, u up) and offsets root by the centre of the
// cell. The eye must differ from root, and up must not be parallel to the line of sight, or the
// basis collapses.
TVec3f GridPosition(int32_t index, int32_t count, const TVec3f& root, const TVec3f& eye, const TVec3f& up,
                    const THalfView& view) {
    const int32_t n = GridColumns(count);
    // Rounds up, so a partly filled last row still counts: 5 copies in 3 columns make 2 rows.
    const int32_t rows = (count + n - 1) / n;
    const TVec3f f = Vec3Normalized(Vec3Diff(root, eye));
    const TVec3f r = Vec3Normalized(Vec3Cross(f, up));
    // r and f are perpendicular unit vectors, so their cross product already has unit length.
    const TVec3f u = Vec3Cross(r, f);
    const double hw = 0.8 * view.halfWidth;
    const double hh = 0.8 * view.halfHeight;
    const int32_t col = index % n;
    const int32_t row = index / n;
    // Cell centres run symmetrically about 0. For index 4 of 5 (n = 3, rows = 2), col and row are
    // both 1, so a = 0 and b = 0.5 * hh. Row 0 is the lowest, and a single copy lands on root
    // itself.
    const double a = ((col + 0.5) / n - 0.5) * 2 * hw;
    const double b = ((row + 0.5) / rows - 0.5) * 2 * hh;
    return {static_cast<float>(root.x + r.x * a + u.x * b), static_cast<float>(root.y + r.y * a + u.y * b),
            static_cast<float>(root.z + r.z * a + u.z * b)};
}

std::vector<TMat4f> GridPlacements(TGLBaseSceneObject& original, int32_t count, const TVec3f& root,
                                   const TVec3f& eye, const TVec3f& up, const THalfView& view) {
    if (!original.Parent() || original.Parent()->Parent())
        throw Exception("The grid's original must sit directly under the scene's root");
    // Applied first, the inverse takes world points back into the original's own frame, cancelling
    // its position, orientation and scale. The copy's matrix then puts them in the cell, so a
    // descendant with world matrix C * L0 ends up at C * L.
    TMat4f back = original.LocalMatrixCopy();
    Mat4Invert(back);
    const TVec4f& u = original.Up()->AsVec4();
    const TVec4f& d = original.Direction()->AsVec4();
    const float s = GridScale(count);
    std::vector<TMat4f> placements;
    placements.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        const TVec3f p = GridPosition(i, count, root, eye, up, view);
        // The copy's local matrix, as the engine builds it from Up, Direction, Position and Scale.
        TMat4f local;
        local[0] = Vec4Scaled(Vec4Cross(u, d), s);
        local[1] = Vec4Scaled(u, s);
        local[2] = Vec4Scaled(d, s);
        local[3] = TVec4f{p.x, p.y, p.z, 1};
        placements.push_back(Mat4Product(back, local));
    }
    return placements;
}

// Scans line by line, first for the header whose name matches exactly, then counting open blocks
// until the depth returns to 0. The result is a view into description, which must outlive it. A
// header at any nesting level can match, and the first one wins.
std::string_view ObjectBlock(std::string_view description, std::string_view name) {
    size_t begin = std::string_view::npos;
    int depth = 0;
    size_t pos = 0;
    while (pos < description.size()) {
        size_t eol = description.find('\n', pos);
        // A last line without a newline ends at the end of the text, so pos advances on every pass
        // and the loop ends.
        const size_t next = eol == std::string_view::npos ? description.size() : eol + 1;
        const std::string_view line = Trimmed(description.substr(pos, next - pos));
        if (begin == std::string_view::npos) {
            if (StartsWith(line, "object ") || StartsWith(line, "inherited ")) {
                std::string_view rest = Trimmed(line.substr(line.find(' ') + 1));
                const size_t colon = rest.find(':');
                if (colon != std::string_view::npos && Trimmed(rest.substr(0, colon)) == name) {
                    begin = pos;
                    // The header opens the first level itself. A block with one nested object goes
                    // 1, 2, 1, 0, and the line that reaches 0 is the last one included.
                    depth = 1;
                }
            }
        } else {
            // Nested objects and collection items open blocks that "end" closes.
            if (StartsWith(line, "object ") || StartsWith(line, "inherited ") || line == "item" ||
                StartsWith(line, "<item") || StartsWith(line, "item "))
                ++depth;
            else if (line == "end" || line == "end>" || StartsWith(line, "end>") || StartsWith(line, "end "))
                --depth;
            if (depth == 0) return description.substr(begin, next - begin);
        }
        pos = next;
    }
    throw Exception("No complete block for object " + std::string(name) + " in the description");
}

// Only the header line is rewritten; everything from its newline on is passed to the reader
// unchanged. An "inherited" block, which ObjectBlock also finds, is refused here.
TGLBaseSceneObject* ReadCopy(TGLScene& scene, std::string_view block, const std::string& newName) {
    // "object Name: TClass": the class makes the instance, the header's name becomes newName.
    const size_t eol = block.find('\n');
    const std::string_view header = Trimmed(block.substr(0, eol));
    const size_t colon = header.find(':');
    if (!StartsWith(header, "object ") || colon == std::string_view::npos)
        throw Exception("Not an object block: " + std::string(header));
    const std::string className(Trimmed(header.substr(colon + 1)));
    TGLBaseSceneObject* copy = scene.ObjectRoot()->CreateChild(FindClass(className));
    std::string text = "object " + newName + ": " + className;
    text.append(block.substr(eol == std::string_view::npos ? block.size() : eol));
    try {
        ReadDescription(text, *copy, copy);
    } catch (...) {
        // The copy already hangs under the object root while its text is read, so a failed read
        // must remove it before the exception travels on.
        copy->Free();
        throw;
    }
    return copy;
}

// ---- TFrameFloor ----

TFrameFloor::TFrameFloor(TGLScene& scene, const TMat4f& view, const TVec4f& eye,
                         const std::vector<TFloorRotor>& rotors, TFloorOrder order,
                         const std::vector<TMat4f>& placements)
    : mView(view), mPlacement(IdentityMatrix), mPlacedView(view), mEye(eye), mOrder(order) {
    if (scene.ObjectsSorting() != osRenderBlendedLast)
        throw Exception("The floor follows the engine's order only for blended-last sorting");
    mDirectRci.scene = &scene;
    TGLBaseSceneObject* root = scene.ObjectRoot();
    // Every object asks whether it is a rotor: a table, or a grid of K copies costs K squared.
    TRotorSteps steps;
    // If an object is listed twice, emplace keeps the step of its first entry.
    for (const TFloorRotor& r : rotors) steps.emplace(r.object, r.step);
    // The copies are the root's children in turn, as the engine draws a grid of copies (none of
    // them is blended as a whole).
    const size_t copies = std::max<size_t>(placements.size(), 1);
    // Without placements one pass runs with the identity placement set by the initialisers. With
    // them, each pass sets the placement members before calling TraversalOrder, because its
    // distances and Gather's matrices depend on them. Two rotors and four placements give eight
    // entries in mRotors.
    for (size_t p = 0; p < copies; ++p) {
        if (!placements.empty()) {
            mPlacement = placements[p];
            mPlacedView = Mat4Product(mPlacement, mView);
        }
        mPlacementIndex = static_cast<int32_t>(p);
        for (TGLBaseSceneObject* child : TraversalOrder(*root)) Gather(*child, child, -1, IdentityMatrix, steps);
    }
    // Gathered in the engine's order. Grouped: opaque first, grouped by material in the order materials were met; blended last, farthest
    // first. Nothing blended moves (only rotor subtrees turn, and they are opaque here), so the
    // order holds for every frame.
    if (order == foGrouped) std::stable_sort(mItems.begin(), mItems.end(), [this](const TItem& a, const TItem& b) {
        const bool ba = mMaterials[size_t(a.material)].blended, bb = mMaterials[size_t(b.material)].blended;
        if (ba != bb) return !ba;
        if (!ba) return a.material < b.material;
        return a.distanceSq > b.distanceSq;
    });
    // Rotors record item positions, so this must follow the sort, which moves items. The rotor
    // numbers held by the items stay valid because mRotors is not reordered.
    for (size_t i = 0; i < mItems.size(); ++i) {
        const TItem& item = mItems[i];
        if (item.rotor < 0) continue;
        if (mMaterials[size_t(item.material)].blended)
            throw Exception("The floor keeps blended objects still; a rotor subtree holds one");
        mRotors[size_t(item.rotor)].items.push_back(static_cast<int32_t>(i));
    }
}

// Visits an object before its children and appends one item if it draws anything. rotor is the
// index of the enclosing rotor or -1, and toRotor is the parent's matrix relative to that rotor.
// An invisible object drops its whole subtree.
void TFrameFloor::Gather(TGLBaseSceneObject& object, const TGLBaseSceneObject* group, int32_t rotor,
                         const TMat4f& toRotor, const TRotorSteps& steps) {
    if (!object.Visible()) return;
    TMat4f objectToRotor = toRotor;
    const auto found = steps.find(&object);
    if (found != steps.end()) {
        if (rotor >= 0) throw Exception("The floor turns no rotor inside another");
        TRotor r;
        r.local0 = object.LocalMatrixCopy();
        const TGLBaseSceneObject* parent = object.Parent();
        // Under a scene root the local matrix is the world matrix.
        const bool parentIsFrame = parent && parent->Parent();
        // The parent's part is computed once and kept, so Advance need only rebuild the rotor's
        // local matrix. That holds as long as nothing above the rotor moves.
        r.parentWorldView = Mat4Product(parentIsFrame ? object.Parent()->WorldMatrix() : IdentityMatrix, mPlacedView);
        r.worldView = Mat4Product(r.local0, r.parentWorldView);
        const TVec4f& up = object.Up()->AsVec4();
        r.axis = {up.x, up.y, up.z};
        r.step = found->second;
        mRotors.push_back(r);
        // Descendants get an index, not a pointer, since mRotors may reallocate as more rotors are
        // found.
        rotor = static_cast<int32_t>(mRotors.size() - 1);
        objectToRotor = IdentityMatrix;
    } else if (rotor >= 0) {
        // Accumulates local matrices down from the rotor, leaving out the rotor's own turn, so the
        // result stays constant while it spins.
        objectToRotor = Mat4Product(object.LocalMatrixCopy(), toRotor);
    }

    auto* drawn = dynamic_cast<TGLCustomSceneObject*>(&object);
    auto* dummy = dynamic_cast<TDummyCube*>(&object);
    // A dummy cube hidden at run time adds no item of its own, but its children are still gathered
    // below.
    if (drawn && !(dummy && !dummy->VisibleAtRunTime())) {
        uint32_t list = object.ListHandle()->GLName();
        if (object.ObjectStyle().Contains(NoDisplayList)) {
            // The engine emits this geometry at every frame; the floor replays it from a list of
            // its own, compiled once for all placed copies of the object.
            uint32_t& own = mOwnListOf[&object];
            if (own == 0) {
                own = glGenLists(1);
                if (own == 0) throw Exception("No display list for " + object.Name());
                mOwnLists.push_back(own);
                TRenderContextInfo rci;
                rci.scene = object.Scene();
                glNewList(own, GL_COMPILE);
                object.BuildGeometry(rci);
                glEndList();
            }
            list = own;
        }
        if (list == 0) throw Exception("No compiled display list for " + object.Name() + ": render a frame first");
        const TGLMaterial& material = *drawn->Material();
        const TGLFaceProperties& front = *material.FrontProperties();
        // Anything beyond the four colours, the shininess and plain or alpha blending is refused,
        // as ApplyMaterial sends nothing else and the picture would differ.
        if (material.LibMaterial() || !material.Texture()->Disabled() || material.FaceCulling() != fcBufferDefault ||
            material.MaterialOptions() != TMaterialOptions{} || front.PolygonMode() != pmFill ||
            material.BlendingMode() == bmAdditive)
            throw Exception("The floor does not model the material of " + object.Name());
        TMaterial m;
        m.emission = front.Emission()->ColorValue();
        m.ambient = front.Ambient()->ColorValue();
        m.diffuse = front.Diffuse()->ColorValue();
        m.specular = front.Specular()->ColorValue();
        m.shininess = front.Shininess();
        m.blendingMode = material.BlendingMode();
        m.blended = material.BlendingMode() != bmOpaque;
        TItem item;
        item.object = &object;
        // Draw prefers direct when it is set; list is filled in all the same, because
        // CountTriangles calls it in every order.
        if ((mOrder == foTreeDirect || mOrder == foTreeEngineCalls) && object.ObjectStyle().Contains(NoDisplayList))
            item.direct = &object;
        item.group = group;
        item.list = list;
        item.material = MaterialIndex(m);
        item.rotor = rotor;
        item.toRotor = objectToRotor;
        item.isRotor = found != steps.end();
        item.placement = mPlacementIndex;
        // Advance repeats the rotor product with the turned matrix. Other items keep this matrix
        // for good.
        item.worldView = rotor >= 0 ? Mat4Product(objectToRotor, mRotors[size_t(rotor)].worldView)
                                    : Mat4Product(object.WorldMatrix(), mPlacedView);
        item.distanceSq = static_cast<float>(Vec3DistanceSq(PlacedBarycenter(object), {mEye.x, mEye.y, mEye.z}));
        mItems.push_back(item);
    }
    for (TGLBaseSceneObject* child : TraversalOrder(object)) Gather(*child, group, rotor, objectToRotor, steps);
}

// Sorts only the children of one parent, so a blended child takes its whole subtree to the end
// with it. Children at equal distance keep their child order.
std::vector<TGLBaseSceneObject*> TFrameFloor::TraversalOrder(TGLBaseSceneObject& parent) const {
    // As the engine draws children with blended-last sorting: opaque ones in child order, then
    // the blended ones farthest first.
    if (parent.ObjectsSorting() != osInherited)
        throw Exception("The floor follows the engine's order only for blended-last sorting");
    std::vector<TGLBaseSceneObject*> opaque;
    std::vector<std::pair<float, TGLBaseSceneObject*>> blended;
    for (int i = 0; i < parent.ChildCount(); ++i) {
        TGLBaseSceneObject* child = parent.ChildAt(i);
        if (!child->DrawsBlended()) {
            opaque.push_back(child);
        } else {
            blended.emplace_back(static_cast<float>(Vec3DistanceSq(PlacedBarycenter(*child), {mEye.x, mEye.y, mEye.z})),
                                 child);
        }
    }
    std::stable_sort(blended.begin(), blended.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& b : blended) opaque.push_back(b.second);
    return opaque;
}

// The placement moves the barycenter while the eye stays put, so each copy gets its own distances
// and may order its blended children differently.
TVec3f TFrameFloor::PlacedBarycenter(TGLBaseSceneObject& object) const {
    const TVec4f c = object.AbsoluteBarycenter();
    return Mat4TransformPoint3({c.x, c.y, c.z}, mPlacement);
}

// Returns the index of an equal material or appends a new one, so indices follow the order of
// first meeting, which the grouped sort relies on. blended is not compared because it derives from
// blendingMode.
int32_t TFrameFloor::MaterialIndex(const TMaterial& m) {
    for (size_t i = 0; i < mMaterials.size(); ++i) {
        const TMaterial& o = mMaterials[i];
        if (Same(o.emission, m.emission) && Same(o.ambient, m.ambient) && Same(o.diffuse, m.diffuse) &&
            Same(o.specular, m.specular) && o.shininess == m.shininess && o.blendingMode == m.blendingMode)
            return static_cast<int32_t>(i);
    }
    mMaterials.push_back(m);
    return static_cast<int32_t>(mMaterials.size() - 1);
}

// Each turn starts again from the matrix at set-up with the total angle, so rounding does not
// build up in the matrices. With a step of 3, the second call turns local0 by -6 degrees.
void TFrameFloor::Advance() {
    for (TRotor& r : mRotors) {
        r.angle += r.step;
        // TurnAngle turns Up and Direction by -angle about Up: the rotation rows of the local
        // matrix go through that turn, the position stays.
        const TMat4f turn = Mat4FromAxisAngle(r.axis, DegToRad(-r.angle));
        TMat4f local = Mat4Product(r.local0, turn);
        // The product turned the translation row as well; restoring it keeps the rotor spinning in
        // place.
        local[3] = r.local0[3];
        r.worldView = Mat4Product(local, r.parentWorldView);
        for (const int32_t index : r.items) {
            TItem& item = mItems[size_t(index)];
            item.worldView = item.isRotor ? r.worldView : Mat4Product(item.toRotor, r.worldView);
        }
    }
}

// Clearing both containers makes a second call do nothing. The items keep the deleted names, so
// lists must not be replayed after this.
void TFrameFloor::DeleteLists() {
    for (const uint32_t list : mOwnLists) glDeleteLists(list, 1);
    mOwnLists.clear();
    mOwnListOf.clear();
}

// Sends only what differs from mSent. The first call sends everything, since the state OpenGL
// holds is not yet known.
void TFrameFloor::ApplyMaterial(const TMaterial& m) {
    const bool all = !mHaveSent;
    if (all || m.shininess != mSent.shininess) glMateriali(GL_FRONT, GL_SHININESS, m.shininess);
    if (all || !Same(m.emission, mSent.emission)) glMaterialfv(GL_FRONT, GL_EMISSION, m.emission.data());
    if (all || !Same(m.ambient, mSent.ambient)) glMaterialfv(GL_FRONT, GL_AMBIENT, m.ambient.data());
    if (all || !Same(m.diffuse, mSent.diffuse)) glMaterialfv(GL_FRONT, GL_DIFFUSE, m.diffuse.data());
    if (all || !Same(m.specular, mSent.specular)) glMaterialfv(GL_FRONT, GL_SPECULAR, m.specular.data());
    if (all || m.blended != mSent.blended) {
        if (m.blended) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        } else {
            glDisable(GL_BLEND);
        }
    }
    mSent = m;
    mHaveSent = true;
}

// mCurrentMaterial and mSent carry over from frame to frame, so a frame that starts with the
// material the last one ended on sends nothing. Other code must therefore leave the material and
// blending state alone between calls.
void TFrameFloor::Draw() {
    const bool engineCalls = mOrder == foTreeEngineCalls;
    // Multiplied onto the identity, each matrix is the one loaded otherwise, exactly.
    if (engineCalls) glLoadIdentity();
    for (const TItem& item : mItems) {
        const TMaterial& m = mMaterials[size_t(item.material)];
        // Blending that goes on sets its function in ApplyMaterial; the engine sets it again for
        // every blended object.
        const bool blending = mHaveSent && mSent.blended;
        if (item.material != mCurrentMaterial) {
            ApplyMaterial(m);
            mCurrentMaterial = item.material;
        }
        if (engineCalls) {
            if (m.blended && blending) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glPushMatrix();
            glMultMatrixf(item.worldView.data());
        } else {
            glLoadMatrixf(item.worldView.data());
        }
        if (item.direct) item.direct->BuildGeometry(mDirectRci);
        else glCallList(item.list);
        if (engineCalls) glPopMatrix();
    }
}

// An object has one item per placement, and the first in draw order is returned. The pointer stays
// valid for the floor's lifetime, and Advance updates the matrix behind it.
const TMat4f* TFrameFloor::WorldViewOf(const TGLBaseSceneObject* object) const {
    for (const TItem& item : mItems)
        if (item.object == object) return &item.worldView;
    return nullptr;
}

int64_t TFrameFloor::CountTriangles(const TGLBaseSceneObject* root) {
    // Feedback mode returns each polygon after lighting and clipping, without rasterising; with
    // culling off and a projection that holds everything, the polygons are exactly those sent.
    // A polygon of n vertices is n - 2 triangles. Each 3-D vertex takes three floats.
    std::vector<GLfloat> buffer(size_t(1) << 20);
    GLint used = -1;
    const bool culling = glIsEnabled(GL_CULL_FACE) != 0;
    glDisable(GL_CULL_FACE);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-1e6, 1e6, -1e6, 1e6, -1e6, 1e6);
    glMatrixMode(GL_MODELVIEW);
    while (true) {
        // The buffer must be given before feedback mode is entered. Leaving the mode returns the
        // number of floats written, or a negative value on overflow, so the pass is repeated with
        // four times the room, from 2^20 up to 2^28 floats.
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
        glRenderMode(GL_FEEDBACK);
        for (const TItem& item : mItems) {
            // root must be a direct child of the object root, since group holds only those.
            if (item.group != root || item.placement != 0) continue;
            glLoadMatrixf(item.worldView.data());
            glCallList(item.list);
        }
        used = glRenderMode(GL_RENDER);
        if (used >= 0 || buffer.size() >= (size_t(1) << 28)) break;
        buffer.resize(buffer.size() * 4);
    }
    // Projection and culling are restored before the overflow exception can be raised, and
    // modelview is left as the current matrix mode, as Draw expects.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    if (culling) glEnable(GL_CULL_FACE);
    if (used < 0) throw Exception("Feedback buffer overflow while counting triangles");
    int64_t triangles = 0;
    for (GLint i = 0; i < used;) {
        const auto token = static_cast<GLenum>(buffer[size_t(i++)]);
        switch (token) {
            case GL_POLYGON_TOKEN: {
                // A quad takes 14 floats: the token, the count 4 and 12 coordinates. It adds 2
                // triangles.
                const auto n = static_cast<GLint>(buffer[size_t(i++)]);
                triangles += std::max(n - 2, 0);
                i += 3 * n;
                break;
            }
            case GL_LINE_TOKEN:
            case GL_LINE_RESET_TOKEN:
                i += 6;
                break;
            case GL_POINT_TOKEN:
            case GL_BITMAP_TOKEN:
            case GL_DRAW_PIXEL_TOKEN:
            case GL_COPY_PIXEL_TOKEN:
                i += 3;
                break;
            case GL_PASS_THROUGH_TOKEN:
                i += 1;
                break;
            default:
                // The length of an unknown record is unknown too, so the rest of the buffer could
                // not be read in step.
                throw Exception("Unknown feedback token " + std::to_string(token));
        }
    }
    return triangles;
}

}  // namespace tovaro::bench
