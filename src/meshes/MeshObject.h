// TMeshObject: a scene object that shows a mesh read from a file (glTF 2.0, OBJ, STL, PLY).
//
// The mesh is imported once per file and options and shared by every object showing it
// (MeshRegistry), with one display list per material group shared the same way. The object owns
// one engine material per material of the file, made from what the file says, and draws each
// group with its own; with UseMeshMaterials false, or for groups the file gives no material, the
// object's own Material is used. Lines and points are drawn with the object's LineWidth and
// PointSize, lit when the file gives them normals and in their colour otherwise. Bounds come from
// every vertex, ray hits from the triangles alone.
//
// Loading happens when the description has been read (Loaded) or when FileName, UseMeshMaterials,
// AutoCenter or CreaseAngle change outside reading. A file that cannot be read or parsed raises EMeshError
// naming it and the reason, and the object stays exactly as it was (the property too).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <tovaro/meshes/MeshImport.h>
#include <tovaro/scene/GLSceneObject.h>

namespace tovaro {

struct TGLSharedList;

class TMeshObject : public TGLSceneObject {
    TOVARO_CLASS(TMeshObject)
public:
    explicit TMeshObject(TComponent* owner);
    ~TMeshObject() override;

    // As written: a relative name is taken relative to BaseFolder, else the working directory.
    const std::string& FileName() const { return mFileName; }
    void SetFileName(const std::string& value);
    bool UseMeshMaterials() const { return mUseMeshMaterials; }
    void SetUseMeshMaterials(bool value);
    // Draws the mesh with the centre of its bounds at the object's origin (files from CAD tools
    // are often far from their own origin).
    bool AutoCenter() const { return mAutoCenter; }
    void SetAutoCenter(bool value);
    // The size in pixels of the file's points and the width in pixels of its lines (finite and
    // above 0; what the OpenGL implementation draws is clamped to its own range).
    float PointSize() const { return mPointSize; }
    void SetPointSize(float value);
    float LineWidth() const { return mLineWidth; }
    void SetLineWidth(float value);
    // For files that cannot say which faces show (OBJ, STL, PLY), both sides are drawn and lit,
    // unless this is set (for meshes known to be closed). glTF says for each material
    // (doubleSided) and is followed. Either way only while the material drawing a part leaves
    // FaceCulling to the buffer; a material's own fcCull or fcNoCull is obeyed.
    bool CullBackFaces() const { return mCullBackFaces; }
    void SetCullBackFaces(bool value);
    // For files without normals: faces meeting at more than this angle in degrees show a hard
    // edge, flatter ones a smooth surface (MakeCreaseNormals). 0..180, default 30; 180 smooths
    // every shared corner, 0 draws every face flat. Files with normals are drawn with theirs.
    float CreaseAngle() const { return mCreaseAngle; }
    void SetCreaseAngle(float value);

    // Folders, separated by ';', from which the files the model names (glTF buffers and pictures,
    // OBJ material libraries and textures) may be read besides the model's own folder and the
    // folders below it; each allows the folders below it too, and "/" allows every place. A
    // relative folder is taken like a relative FileName. Empty by default: a model that names a
    // file elsewhere ("../../secret.bin", an absolute path, a link leading out) fails to load,
    // naming the reference. Data inside the model (glb chunks, data: URIs) is always read.
    const std::string& AllowedFolders() const { return mAllowedFolders; }
    void SetAllowedFolders(const std::string& value);
    // Folders every mesh object of the program may read from, besides its own AllowedFolders (a
    // program's choice, such as a tool's command line; not stored). Applies to loads from then on.
    static void SetProgramAllowedFolders(std::vector<std::string> folders);
    static const std::vector<std::string>& ProgramAllowedFolders();

    // The folder relative file names are taken from, ending in '/' or empty. Set from the
    // description's own folder when the object is read from a file; code may set it before
    // FileName. Not stored.
    const std::string& BaseFolder() const { return mBaseFolder; }
    void SetBaseFolder(const std::string& folder);
    // The name the file is opened by.
    std::string ResolvedFileName() const;
    // Reads the file again (a changed file is imported anew); same failure rule as FileName.
    void Reload();

    // The mesh shown, or null.
    const TMeshData* Mesh() const { return mMesh; }
    // The engine material of the file's material i (null for the ones drawn with Material).
    TGLMaterial* MeshMaterial(size_t i) const;

    bool DrawsBlended() override;
    void DrawObject(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
    void ReleaseListHandle() override;
    TVec4f AxisAlignedHalfExtents() override;
    // Covers every vertex (scaled), not only the largest half extent: culling must not drop a
    // mesh whose corner is still in view.
    float BoundingRadius() override;
    TVec4f AbsoluteBarycenter() override;
    // Exact against the triangles (lines and points are never hit): the nearest hit ahead of rayStart, and the normal of the
    // triangle hit as it is wound (counter-clockwise seen from the front), in world space.
    bool IntersectRay(const TVec4f& rayStart, const TVec4f& rayVector, TVec4f* hitPoint,
                      TVec4f* hitNormal) override;
    void Loaded() override;
    void Assign(const TPersistent* source) override;

private:
    TMeshImportOptions Options() const;
    // Imports with the current properties; on failure nothing has changed.
    void LoadMesh();
    // Loads with one property changed, putting it back when loading fails.
    template <class T>
    void ChangeAndLoad(T& field, const T& value);
    void DropMesh();
    void DropLists();
    uint32_t GroupList(size_t group);
    void RecordGroup(size_t group) const;
    // Calls a group's list, drawn with material m, which has been begun.
    void DrawGroup(TRenderContextInfo& rci, size_t group, const TGLMaterial& m);

    std::string mFileName;
    bool mUseMeshMaterials = true;
    bool mAutoCenter = false;
    bool mCullBackFaces = false;
    float mPointSize = 2;
    float mLineWidth = 1;
    float mCreaseAngle = kDefaultCreaseAngle;
    std::string mAllowedFolders;
    std::string mBaseFolder;
    // Held in the registry; replaced by a load.
    const TMeshData* mMesh = nullptr;
    // Per material of mMesh; null where Material stands in. Made by a load.
    std::vector<std::unique_ptr<TGLMaterial>> mMeshMaterials;
    // Per group of mMesh, taken on first draw; emptied by a load and by ReleaseListHandle (a
    // change of scene, the end of the context).
    std::vector<TGLSharedList*> mGroupLists;
};

// Registers TMeshObject for descriptions (done once at start-up; calling again does nothing).
int RegisterMeshClasses();

}  // namespace tovaro
