/*
 * Puts an imported mesh into the scene, drawing it from shared display lists and answering bounds
 * and ray queries from its data. Changing a property that affects the import ends in LoadMesh,
 * which takes a mesh from the registry, builds the materials and swaps both in only when all of it
 * has succeeded. Drawing goes from DrawObject through DrawGroup to GroupList, which fetches a
 * group's list on first use and has RecordGroup fill it. While a description is being read,
 * setters just store their values, and Loaded then loads once. The held mesh, its materials and
 * the list slots are replaced together, since the groups index both.
 */
#include <tovaro/meshes/MeshObject.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include <tovaro/base/Assert.h>
#include <tovaro/base/VectorGeometry.h>
#include <tovaro/component/DescriptionReader.h>
#include <tovaro/component/Properties.h>
#include <tovaro/core/GLLimits.h>
#include <tovaro/core/GLStateCache.h>
#include <tovaro/core/RenderContextInfo.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/gl/GLContext.h>
#include <tovaro/gl/GLExtensions.h>
#include <tovaro/materials/GLTexture.h>
#include <tovaro/materials/GLTextureImage.h>
#include <tovaro/materials/Picture.h>
#include <tovaro/meshes/MeshRegistry.h>
#include <tovaro/scene/GLSceneBuffer.h>
#include <tovaro/scene/GLSharedLists.h>

namespace tovaro {

TOVARO_DEFINE_CLASS_INFO(TMeshObject, TGLSceneObject,
                         [](TObject* owner) -> TObject* { return new TMeshObject(CheckedCast<TComponent>(owner)); })

TOVARO_PUBLISHED(TMeshObject) {
    using T = TMeshObject;
    // The order of these entries does not matter to the import: FileName may arrive before the
    // options it needs, because nothing is loaded until Loaded.
    props.String("FileName", &T::FileName, &T::SetFileName);
    props.Boolean("UseMeshMaterials", &T::UseMeshMaterials, &T::SetUseMeshMaterials).Default(true);
    props.Boolean("AutoCenter", &T::AutoCenter, &T::SetAutoCenter).Default(false);
    props.Float("PointSize", &T::PointSize, &T::SetPointSize).Default(2.0f);
    props.Float("LineWidth", &T::LineWidth, &T::SetLineWidth).Default(1.0f);
    props.Boolean("CullBackFaces", &T::CullBackFaces, &T::SetCullBackFaces).Default(false);
    props.Float("CreaseAngle", &T::CreaseAngle, &T::SetCreaseAngle).Default(kDefaultCreaseAngle);
    props.String("AllowedFolders", &T::AllowedFolders, &T::SetAllowedFolders);
}

namespace {

// Registers the class during static initialisation; a later explicit call does not register it
// again.
[[maybe_unused]] const int gRegistered = RegisterMeshClasses();

std::unique_ptr<TGLMaterial> MakeMaterial(const TMeshMaterialInfo& info, TPersistent* owner) {
    auto material = std::make_unique<TGLMaterial>(owner);
    TGLFaceProperties* front = material->FrontProperties();
    front->Diffuse()->SetColorValue(info.diffuse);
    front->Ambient()->SetColorValue(info.ambient);
    front->Specular()->SetColorValue(info.specular);
    front->Emission()->SetColorValue(info.emission);
    // The fixed-function pipeline accepts exponents from 0 to 128, so the value is clamped before
    // rounding: 200 becomes 128 and 12.6 becomes 13.
    front->SetShininess(static_cast<TShininess>(std::lround(std::clamp(info.shininess, 0.0f, 128.0f))));
    // A diffuse alpha below 1 is what makes a file's material blended, and through DrawsBlended
    // the whole object with it.
    if (info.diffuse.w < 1) material->SetBlendingMode(bmTransparency);
    if (!info.textureBytes.empty()) {
        TGLTexture* texture = material->Texture();
        // The class has to be chosen before Image() is asked for, since the picture is loaded
        // through the persistent image's own interface.
        texture->SetImageClassName(TGLPersistentImage::StaticClass().Name());
        auto* image = dynamic_cast<TGLPersistentImage*>(texture->Image());
        Assert(image != nullptr, "TMeshObject: the texture image is not a persistent image");
        // Decoded now, so that a broken picture fails the load instead of a later frame.
        image->Picture()->LoadFromMemory(info.textureBytes.data(), info.textureBytes.size(), info.textureName);
        texture->SetTextureMode(tmModulate);
        texture->SetDisabled(false);
    }
    return material;
}

}  // namespace

// Returns the number of earlier calls: 0 for the one that registers the class, 1 for the next.
int RegisterMeshClasses() {
    static int count = 0;
    if (count++ == 0) RegisterClass(TMeshObject::StaticClass());
    return count - 1;
}

TMeshObject::TMeshObject(TComponent* owner) : TGLSceneObject(owner) {}

TMeshObject::~TMeshObject() {
    // The group materials belong to the lists' context, and the tree goes before them.
    TearDownSceneObject();
    DropLists();
    for (auto& m : mMeshMaterials)
        if (m) m->DestroyHandles();
    ReleaseMesh(std::exchange(mMesh, nullptr));
}

// While a description is read, its folder becomes the base for relative names unless a base was
// set before. Afterwards a new name loads at once, and a failed load throws and leaves the old
// name in place. Setting the same name again does nothing; Reload is the way to read the file once
// more.
void TMeshObject::SetFileName(const std::string& value) {
    if (IsLoading()) {
        mFileName = value;
        if (mBaseFolder.empty()) mBaseFolder = DescriptionSourceFolder();
        return;
    }
    if (value != mFileName) ChangeAndLoad(mFileName, value);
}

void TMeshObject::SetUseMeshMaterials(bool value) {
    if (IsLoading()) mUseMeshMaterials = value;
    else if (value != mUseMeshMaterials) ChangeAndLoad(mUseMeshMaterials, value);
}

void TMeshObject::SetAutoCenter(bool value) {
    if (IsLoading()) mAutoCenter = value;
    else if (value != mAutoCenter) ChangeAndLoad(mAutoCenter, value);
}

// Size and width take effect in DrawGroup, outside the recorded geometry, so a change needs no new
// import.
void TMeshObject::SetPointSize(float value) {
    if (value == mPointSize) return;
    CheckPositive(*this, "PointSize", value);
    mPointSize = value;
    InvalidateStructure();
}

void TMeshObject::SetLineWidth(float value) {
    if (value == mLineWidth) return;
    CheckPositive(*this, "LineWidth", value);
    mLineWidth = value;
    InvalidateStructure();
}

// Matters for triangle groups whose sides the mesh leaves unknown, and there only when the
// material leaves culling to the buffer; see DrawGroup.
void TMeshObject::SetCullBackFaces(bool value) {
    if (value == mCullBackFaces) return;
    mCullBackFaces = value;
    InvalidateStructure();
}

// The range is checked during loading too, so a bad value in a description is met here and not in
// the import. Normals are made at import, which is why a change loads the mesh again.
void TMeshObject::SetCreaseAngle(float value) {
    if (value == mCreaseAngle) return;
    CheckRange(*this, "CreaseAngle", value, 0, 180);
    if (IsLoading()) mCreaseAngle = value;
    else ChangeAndLoad(mCreaseAngle, value);
}

void TMeshObject::SetAllowedFolders(const std::string& value) {
    if (IsLoading()) mAllowedFolders = value;
    else if (value != mAllowedFolders) ChangeAndLoad(mAllowedFolders, value);
}

namespace {
// Allocated on first use and never destroyed, so the list can be used from other static
// initialisers and during program exit.
std::vector<std::string>& ProgramFolders() {
    static auto* folders = new std::vector<std::string>();
    return *folders;
}
}  // namespace

// Replaces the whole list. Meshes already loaded stay as they are; the new folders count from the
// next load on.
void TMeshObject::SetProgramAllowedFolders(std::vector<std::string> folders) { ProgramFolders() = std::move(folders); }

const std::vector<std::string>& TMeshObject::ProgramAllowedFolders() { return ProgramFolders(); }

// Splits AllowedFolders at semicolons, trims blanks and tabs, and puts the base folder before
// relative parts. With the base "/models/", the value "tex; /data/shared ;" gives "/models/tex"
// and "/data/shared"; the empty part after the last semicolon is dropped. The program-wide folders
// follow.
TMeshImportOptions TMeshObject::Options() const {
    TMeshImportOptions options{mUseMeshMaterials, mAutoCenter, mCreaseAngle, {}};
    size_t at = 0;
    // Runs while at equals the size as well, so that the part after a final semicolon is handled
    // like the others; at = end + 1 then passes the size and ends the loop.
    while (at <= mAllowedFolders.size()) {
        size_t end = mAllowedFolders.find(';', at);
        if (end == std::string::npos) end = mAllowedFolders.size();
        std::string part = mAllowedFolders.substr(at, end - at);
        const size_t first = part.find_first_not_of(" \t"), last = part.find_last_not_of(" \t");
        part = first == std::string::npos ? std::string() : part.substr(first, last - first + 1);
        if (!part.empty()) options.allowedFolders.push_back(part[0] == '/' ? part : mBaseFolder + part);
        at = end + 1;
    }
    for (const std::string& folder : ProgramFolders()) options.allowedFolders.push_back(folder);
    return options;
}

// The field must hold the new value before LoadMesh runs, because LoadMesh reads it back through
// Options or ResolvedFileName. If the load throws, the old value returns; the mesh shown needs no
// undoing, since LoadMesh has not touched it by then.
template <class T>
void TMeshObject::ChangeAndLoad(T& field, const T& value) {
    T old = std::exchange(field, value);
    try {
        LoadMesh();
    } catch (...) {
        field = std::move(old);
        throw;
    }
}

// Keeps the rule that a base folder is either empty or ends in a slash, which lets Options and
// ResolvedFileName simply append to it. The mesh is not reloaded.
void TMeshObject::SetBaseFolder(const std::string& folder) {
    mBaseFolder = folder;
    if (!mBaseFolder.empty() && mBaseFolder.back() != '/') mBaseFolder += '/';
}

// With the base "/models/", "chair.obj" becomes "/models/chair.obj". An absolute name, or a name
// without a base, is passed on unchanged.
std::string TMeshObject::ResolvedFileName() const {
    if (mFileName.empty() || mFileName[0] == '/' || mBaseFolder.empty()) return mFileName;
    return mBaseFolder + mFileName;
}

void TMeshObject::Reload() { LoadMesh(); }

void TMeshObject::Loaded() {
    TGLSceneObject::Loaded();
    LoadMesh();
}

// Builds everything in locals first, so an import or a picture that fails leaves the current mesh,
// materials and lists in use. An empty file name is no error: it ends with no mesh and nothing to
// draw.
void TMeshObject::LoadMesh() {
    const TMeshData* mesh = nullptr;
    std::vector<std::unique_ptr<TGLMaterial>> materials;
    if (!mFileName.empty()) {
        mesh = AcquireMesh(ResolvedFileName(), Options());
        try {
            for (const TMeshMaterialInfo& info : mesh->materials) {
                // A null entry stands for the object's own Material(). The first material is
                // always such an entry, and all are when UseMeshMaterials is off. Nulls are still
                // pushed, so that a group's material number remains a valid index.
                const bool own = !mUseMeshMaterials || &info == &mesh->materials.front();
                materials.push_back(own ? nullptr : MakeMaterial(info, this));
            }
        } catch (...) {
            // The new mesh is not yet in mMesh, so no other code would give back this hold.
            ReleaseMesh(mesh);
            throw;
        }
    }
    DropMesh();
    mMesh = mesh;
    mMeshMaterials = std::move(materials);
    // One empty slot per group; GroupList fills a slot when the group is first drawn.
    mGroupLists.assign(mMesh ? mMesh->groups.size() : 0, nullptr);
    InvalidateStructure();
    SignalChange(this);
}

void TMeshObject::DropMesh() {
    DropLists();
    for (auto& m : mMeshMaterials)
        if (m) m->DestroyHandles();
    mMeshMaterials.clear();
    ReleaseMesh(std::exchange(mMesh, nullptr));
}

// Slots become null but keep their number, so a second call has nothing left to give back and
// GroupList can acquire the lists again for the same mesh.
void TMeshObject::DropLists() {
    for (TGLSharedList*& entry : mGroupLists) ReleaseSharedList(std::exchange(entry, nullptr));
}

// Gives up the GL side only. The mesh and the material objects stay, so the next draw can set up
// lists again without an import.
void TMeshObject::ReleaseListHandle() {
    DropLists();
    for (auto& m : mMeshMaterials)
        if (m) m->DestroyHandles();
    TGLSceneObject::ReleaseListHandle();
}

// A number past the end gives null, the same answer as an entry that stands for the object's own
// material.
TGLMaterial* TMeshObject::MeshMaterial(size_t i) const {
    return i < mMeshMaterials.size() ? mMeshMaterials[i].get() : nullptr;
}

void TMeshObject::Assign(const TPersistent* source) {
    if (auto* src = dynamic_cast<const TMeshObject*>(source)) {
        // The mesh goes with the names; the source's mesh is held once more, not imported again
        // (unless the file changed since). A failed load leaves this object as it was.
        const std::string folder = mBaseFolder, name = mFileName;
        const bool materials = mUseMeshMaterials, center = mAutoCenter;
        const float crease = mCreaseAngle;
        const std::string allowed = mAllowedFolders;
        // The fields are set directly because the setters would load after each change; this way
        // six changes cost one load.
        mBaseFolder = src->mBaseFolder;
        mAllowedFolders = src->mAllowedFolders;
        mUseMeshMaterials = src->mUseMeshMaterials;
        mAutoCenter = src->mAutoCenter;
        mCreaseAngle = src->mCreaseAngle;
        mFileName = src->mFileName;
        if (!IsLoading()) {
            try {
                LoadMesh();
            } catch (...) {
                mBaseFolder = folder;
                mFileName = name;
                mUseMeshMaterials = materials;
                mAutoCenter = center;
                mCreaseAngle = crease;
                mAllowedFolders = allowed;
                throw;
            }
        }
    }
    // These cannot fail and follow the load, so they need no part in the restoring above.
    if (auto* src = dynamic_cast<const TMeshObject*>(source)) {
        mPointSize = src->mPointSize;
        mLineWidth = src->mLineWidth;
        mCullBackFaces = src->mCullBackFaces;
    }
    TGLSceneObject::Assign(source);
}

bool TMeshObject::DrawsBlended() {
    if (TGLSceneObject::DrawsBlended()) return true;
    for (const auto& m : mMeshMaterials)
        if (m && m->BlendingMode() != bmOpaque) return true;
    return false;
}

// The key joins the class name, a zero byte, the mesh's serial and the group, for example "7:2"
// for group 2 of serial 7. Objects holding the same mesh thus arrive at the same list.
uint32_t TMeshObject::GroupList(size_t group) {
    TGLSharedList*& entry = mGroupLists[group];
    if (!entry) {
        std::string key = "TMeshObject";
        key.push_back('\0');
        key += std::to_string(mMesh->serial) + ':' + std::to_string(group);
        entry = AcquireSharedList(key);
    }
    return RecordSharedList(*entry, [this, group] { RecordGroup(group); });
}

void TMeshObject::RecordGroup(size_t index) const {
    const TMeshGroup& g = mMesh->groups[index];
    // Vertex colours stand for ambient and diffuse; the attribute stack puts lighting, the
    // enables and the current colour back after the list, so the state caches stay right.
    // Lines and points without normals cannot be lit: they show their colour as it is.
    const bool colors = mUseMeshMaterials && !g.colors.empty();
    const bool unlit = g.normals.empty();
    if (colors || unlit) glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT);
    if (unlit) glDisable(GL_LIGHTING);
    if (colors) {
        // Set before the enable, because enabling copies the current colour at once into whichever
        // material parameters are tracked at that moment.
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
    }
    // Client arrays are read when glDrawElements is compiled; the array state itself is not part
    // of the list and is switched off again at once.
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, g.positions.data());
    if (!unlit) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, g.normals.data());
    }
    if (colors) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, 0, g.colors.data());
    }
    const bool second = !g.texCoords[1].empty() && GL_ARB_multitexture;
    if (second) {
        glClientActiveTextureARB(GL_TEXTURE1_ARB);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, g.texCoords[1].data());
        // glTexCoordPointer and the array enable act on the active client unit, so unit 0 must be
        // selected again before the first set is given.
        glClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
    if (!g.texCoords[0].empty()) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, g.texCoords[0].data());
    }
    const GLenum mode = g.primitive == TMeshPrimitive::points  ? GL_POINTS
                        : g.primitive == TMeshPrimitive::lines ? GL_LINES
                                                               : GL_TRIANGLES;
    glDrawElements(mode, static_cast<GLsizei>(g.indices.size()), GL_UNSIGNED_INT, g.indices.data());
    // glPushAttrib does not save client array state, so the arrays are switched off by hand,
    // including the one on unit 1.
    if (!g.texCoords[0].empty()) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (second) {
        glClientActiveTextureARB(GL_TEXTURE1_ARB);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
    if (colors) glDisableClientState(GL_COLOR_ARRAY);
    if (!unlit) glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    if (colors || unlit) glPopAttrib();
}

// Expects the material to be applied already, except when DrawObject is ignoring materials and
// does not come here. For triangles a material with its own culling setting decides alone.
// Otherwise the group's sides decide, and CullBackFaces settles the unknown ones: unknown with
// CullBackFaces off is drawn two-sided.
void TMeshObject::DrawGroup(TRenderContextInfo& rci, size_t index, const TGLMaterial& m) {
    const TMeshGroup& g = mMesh->groups[index];
    if (g.primitive == TMeshPrimitive::triangles) {
        if (m.FaceCulling() == fcBufferDefault) {
            const bool twoSided = g.sides == TMeshSides::two || (g.sides == TMeshSides::unknown && !mCullBackFaces);
            if (!twoSided) {
                EnableGLState(rci.glStates, gsCullFace);
            } else {
                // Both sides in the same material, the back lit by its own side's normal.
                DisableGLState(rci.glStates, gsCullFace);
                if (!m.LibMaterial()) m.FrontProperties()->ApplyFace(GL_BACK, rci.glStates.Contains(gsLighting));
                glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
                glCallList(GroupList(index));
                // Two-sided lighting was forced on for this group, so it is put back to what the
                // buffer's options ask for, or to off without a buffer.
                const bool bufferTwoSided = rci.buffer && rci.buffer->ContextOptions().Contains(roTwoSideLighting);
                glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, bufferTwoSided ? 1 : 0);
                return;
            }
        }
        glCallList(GroupList(index));
        return;
    }
    // Sizes are not part of the shared list (they are the object's); unlit parts take the
    // material's diffuse colour unless their vertex colours replace it.
    if (g.primitive == TMeshPrimitive::points) glPointSize(mPointSize);
    else glLineWidth(mLineWidth);
    if (g.normals.empty()) glColor4fv(m.FrontProperties()->Diffuse()->ColorAddress());
    glCallList(GroupList(index));
    if (g.primitive == TMeshPrimitive::points) glPointSize(1);
    else glLineWidth(1);
}

void TMeshObject::DrawObject(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) {
    if (drawSelf && mMesh) {
        const size_t n = mMesh->groups.size();
        // Geometry alone: neither materials nor the culling, size and width settings of DrawGroup
        // are applied.
        if (rci.ignoreMaterials) {
            for (size_t i = 0; i < n; ++i) glCallList(GroupList(i));
        } else {
            // Groups drawn with the object's own material go together, under one application.
            bool anyOwn = false;
            for (size_t i = 0; i < n; ++i) anyOwn = anyOwn || !MeshMaterial(mMesh->groups[i].material);
            if (anyOwn) {
                Material()->BeginMaterial(rci);
                // EndMaterial returning true asks for another pass, so all groups of this material
                // are drawn again before it is asked once more.
                do {
                    for (size_t i = 0; i < n; ++i)
                        if (!MeshMaterial(mMesh->groups[i].material)) DrawGroup(rci, i, *Material());
                } while (Material()->EndMaterial(rci));
            }
            // Groups with a material from the file are drawn one by one in mesh order, each under
            // its own application, even where neighbours share a material.
            for (size_t i = 0; i < n; ++i) {
                TGLMaterial* m = MeshMaterial(mMesh->groups[i].material);
                if (!m) continue;
                m->BeginMaterial(rci);
                do {
                    DrawGroup(rci, i, *m);
                } while (m->EndMaterial(rci));
            }
        }
    }
    // What the lists hold depends only on the mesh; clearing the mark lets the next change of a
    // material report itself again.
    ExcludeChange(chStructure);
    if (drawChildren && ChildCount() > 0) DrawChildren(0, ChildCount() - 1, rci);
}

// Measured from the object's origin, not from the centre of the bounds: x from -1 to 3 at scale 2
// gives max(1, 3) * 2 = 6. Absolute values keep mirrored scales positive.
TVec4f TMeshObject::AxisAlignedHalfExtents() {
    if (!mMesh) return {0, 0, 0, 0};
    const TVec4f& s = Scale()->AsVec4();
    TVec4f e{0, 0, 0, 0};
    for (int i = 0; i < 3; ++i)
        e[i] = std::max(std::fabs(mMesh->boundsMin[i]), std::fabs(mMesh->boundsMax[i])) * std::fabs(s[i]);
    return e;
}

float TMeshObject::BoundingRadius() {
    if (!mMesh) return TGLSceneObject::BoundingRadius();
    // The farthest vertex scaled by the largest factor, or the corner of the scaled box, which
    // ever is nearer: both hold every vertex.
    const TVec4f e = AxisAlignedHalfExtents();
    const TVec4f& s = Scale()->AsVec4();
    // Rounded up by one float step, so that rounding in the root does not leave the corner
    // outside. Either bound can win: for a mesh reaching 5 along x only, at scale (1, 1, 10), the
    // corner gives about 5 and the radius 50.
    const float corner = std::nextafter(std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z), INFINITY);
    const float largest = std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
    return std::min(corner, mMesh->radius * largest);
}

// The centre of the bounding box, not a centre of mass; w = 1 makes the translation apply.
TVec4f TMeshObject::AbsoluteBarycenter() {
    if (!mMesh) return TGLSceneObject::AbsoluteBarycenter();
    const TVec4f centre{(mMesh->boundsMin.x + mMesh->boundsMax.x) / 2, (mMesh->boundsMin.y + mMesh->boundsMax.y) / 2,
                        (mMesh->boundsMin.z + mMesh->boundsMax.z) / 2, 1};
    return LocalToWorld(centre);
}

bool TMeshObject::IntersectRay(const TVec4f& rayStart, const TVec4f& rayVector, TVec4f* hitPoint,
                               TVec4f* hitNormal) {
    if (!mMesh) return false;
    // The start is a point (w = 1) and the direction a vector (w = 0), which no translation moves.
    // The direction is not normalised: at scale 2, a ray from x = 10 along -1 starts locally at 5
    // along -0.5, meets a surface at 1 with t = 8, and 10 - 8 = 2 is that surface in the world.
    const TVec4f s = WorldToLocal({rayStart.x, rayStart.y, rayStart.z, 1});
    const TVec4f v = WorldToLocal({rayVector.x, rayVector.y, rayVector.z, 0});
    TMeshBVH::THit hit;
    // The local ray keeps the world ray's parameter: the point at t is the same point.
    if (!mMesh->Bvh().Intersect({s.x, s.y, s.z}, {v.x, v.y, v.z}, hit)) return false;
    if (hitPoint)
        *hitPoint = {rayStart.x + hit.t * rayVector.x, rayStart.y + hit.t * rayVector.y,
                     rayStart.z + hit.t * rayVector.z, 1};
    if (hitNormal) {
        // Normals go through the transpose of the inverse (row vectors: n' = Inv n).
        const TMat4f& inv = InverseWorldMatrix();
        // Under scale (2, 1, 1) the normal (0.707, 0.707, 0) becomes (0.354, 0.707, 0), leaning
        // away from the stretched axis, and has to be normalised again.
        TVec4f n{0, 0, 0, 0};
        for (int j = 0; j < 3; ++j)
            n[j] = inv[j][0] * hit.normal.x + inv[j][1] * hit.normal.y + inv[j][2] * hit.normal.z;
        *hitNormal = Vec4Normalized(n);
    }
    return true;
}

}  // namespace tovaro
