// The scene of the frame benchmark and its raw OpenGL floor.
//
// The benchmark draws Tovaro's own rotorcraft K times: K = 1 is the program's scene as stored;
// for K > 1 the rotorcraft's subtree (the `DummyCube1` block of the main window's description)
// is read K times through the description reader into copies laid out on a grid that faces the
// camera, and the original is hidden (it stays the camera's target). The helpers here place the
// copies and make them; frame_bench.cpp drives the frames.
//
// TFrameFloor is the lower bound for the same picture: once the engine has compiled every
// display list, it draws the frame with only the OpenGL work no engine can avoid. Per drawn
// object it loads the object's world-times-view matrix (computed on the CPU at set-up; only the
// rotor subtrees are recomputed per frame), sets the material only when it differs from the
// previous object's, and calls the object's list. Opaque objects are grouped by material,
// blended ones come last, farthest first. It owns nothing of the scene: it reads the tree once
// at set-up and keeps display-list names and matrices.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <tovaro/base/VectorTypes.h>
#include <tovaro/core/RenderContextInfo.h>

namespace tovaro {

class TGLBaseSceneObject;
class TGLCamera;
class TGLScene;

namespace bench {

// Half the width and height of the view, at distance from the eye, of camera's perspective
// frustum for a width x height viewport at the buffer's 96 dots per inch: distance * right /
// zNear and distance * top / zNear with the frustum the camera issues.
struct THalfView {
    double halfWidth = 0;
    double halfHeight = 0;
};
THalfView HalfViewAt(const TGLCamera& camera, int32_t width, int32_t height, double distance);

// Where copy index of count goes: n = ceil(sqrt(count)) columns, ceil(count / n) rows, on the
// plane through root facing eye; the grid covers 0.8 of the view in each direction (view holds
// the full half extents at root's distance). up is the camera's up vector.
TVec3f GridPosition(int32_t index, int32_t count, const TVec3f& root, const TVec3f& eye, const TVec3f& up,
                    const THalfView& view);
// The uniform scale of each copy: 0.5 / n.
float GridScale(int32_t count);
int32_t GridColumns(int32_t count);

// For a floor drawing the grid without reading copies: the placement (see TFrameFloor) of each
// of count copies of original as GridPosition and GridScale lay them out, each copy keeping
// original's orientation. original must sit directly under the scene's root, where its local
// matrix is its world matrix: a placement is the inverse of that matrix times the copy's.
std::vector<TMat4f> GridPlacements(TGLBaseSceneObject& original, int32_t count, const TVec3f& root,
                                   const TVec3f& eye, const TVec3f& up, const THalfView& view);

// The block "object <name>: ..." ... "end" of a description, indentation and nested blocks
// included, up to and with its closing line. Raises Exception when there is none.
std::string_view ObjectBlock(std::string_view description, std::string_view name);

// Reads block (an "object Name: TClass" block) into a new instance of its class appended to
// the scene's object root, named newName; its nested components are owned by the copy, so
// their names stay those of the original. Returns the copy.
TGLBaseSceneObject* ReadCopy(TGLScene& scene, std::string_view block, const std::string& newName);

// A rotor of the floor: the object whose subtree turns by step degrees per frame about the
// object's own up vector, as TurnAngle turns it.
struct TFloorRotor {
    TGLBaseSceneObject* object = nullptr;
    float step = 0;
};

// How the floor orders what it draws: grouped is the floor proper (opaque objects grouped by
// material, blended ones last, farthest first); tree is the order the engine's traversal draws
// in, for telling the cost of that order apart from the cost of the traversal itself; tree direct
// is that order with the objects the engine draws without a list (the cubes) drawn the same way,
// call by call at every frame, which tells the cost of those calls apart from the rest. Tree
// engine calls is tree direct with the matrix and blending calls the engine's traversal is bound
// to: the matrix pushed, multiplied and popped around every object instead of loaded, and the
// blending function set at every blended object. OpenGL then does the same work for both, and
// what remains between them is the traversal's own work.
enum TFloorOrder : uint8_t { foGrouped, foTree, foTreeDirect, foTreeEngineCalls };

class TFrameFloor {
public:
    // Reads the tree of scene's object root as the last engine frame left it, with every drawn
    // object's display list compiled: what is drawn, with which list, material and matrix. The
    // floor compiles lists of its own for objects the engine draws without one, so the context
    // must be current. view is the view matrix of that frame and eye the camera's world
    // position; order as above. Raises Exception for a drawn object whose material the floor
    // does not model (textures, library materials, unlit or unculled faces, another polygon
    // mode, additive blending) and for a sorting other than blended-last.
    //
    // With placements, the tree is drawn once per placement instead of once: every world matrix
    // is followed by the placement (a world-to-world matrix), and every rotor turns on its own in
    // each placed copy. The copies share the drawn objects' lists, so a grid of copies needs no
    // copy of the scene, and the floor's start-up holds no reading of copies.
    TFrameFloor(TGLScene& scene, const TMat4f& view, const TVec4f& eye, const std::vector<TFloorRotor>& rotors,
                TFloorOrder order = foGrouped, const std::vector<TMat4f>& placements = {});

    // Turns every rotor by its step and recomputes the matrices of the rotor subtrees.
    void Advance();
    // Draws the frame's objects with the context current: the modelview matrix mode and every
    // other setting as the engine left them.
    void Draw();
    // Deletes the lists the floor compiled itself (for objects the engine draws without one);
    // the context must be current. Without it they go with the context.
    void DeleteLists();

    size_t ItemCount() const { return mItems.size(); }
    size_t MaterialCount() const { return mMaterials.size(); }
    size_t RotorCount() const { return mRotors.size(); }
    // The world-times-view matrix the floor loads for object; null when the floor does not
    // draw it.
    const TMat4f* WorldViewOf(const TGLBaseSceneObject* object) const;
    // Triangles the drawn objects under root (one rotorcraft; with placements, its first placed
    // copy) send, counted through OpenGL's feedback mode with face culling off. The context must
    // be current.
    int64_t CountTriangles(const TGLBaseSceneObject* root);

private:
    struct TMaterial {
        TVec4f emission, ambient, diffuse, specular;
        int32_t shininess = 0;
        bool blended = false;
        uint8_t blendingMode = 0;
    };
    struct TItem {
        TMat4f worldView;
        // Rotor subtree: the object's matrix relative to its rotor (identity for the rotor).
        TMat4f toRotor;
        const TGLBaseSceneObject* object = nullptr;
        const TGLBaseSceneObject* group = nullptr;  // the top-level object it belongs to
        uint32_t list = 0;
        // Drawn by its own calls at every frame instead of list (tree direct order only).
        TGLBaseSceneObject* direct = nullptr;
        int32_t material = 0;
        int32_t rotor = -1;
        int32_t placement = 0;
        bool isRotor = false;
        float distanceSq = 0;
    };
    struct TRotor {
        TMat4f local0;          // the local matrix at set-up
        TMat4f parentWorldView;  // the parent's world matrix times the view
        TMat4f worldView;
        TVec3f axis;
        double angle = 0;  // degrees turned since set-up
        float step = 0;
        std::vector<int32_t> items;
    };

    using TRotorSteps = std::unordered_map<const TGLBaseSceneObject*, float>;
    void Gather(TGLBaseSceneObject& object, const TGLBaseSceneObject* group, int32_t rotor, const TMat4f& toRotor,
                const TRotorSteps& steps);
    std::vector<TGLBaseSceneObject*> TraversalOrder(TGLBaseSceneObject& parent) const;
    // The world position of object's barycenter in the copy being gathered.
    TVec3f PlacedBarycenter(TGLBaseSceneObject& object) const;
    int32_t MaterialIndex(const TMaterial& material);
    void ApplyMaterial(const TMaterial& m);

    TMat4f mView;
    // The copy being gathered: its placement, the placement times the view, and its index.
    TMat4f mPlacement;
    TMat4f mPlacedView;
    int32_t mPlacementIndex = 0;
    TVec4f mEye;
    TFloorOrder mOrder;
    TRenderContextInfo mDirectRci;
    std::vector<TItem> mItems;
    std::vector<TMaterial> mMaterials;
    std::vector<TRotor> mRotors;
    std::vector<uint32_t> mOwnLists;
    std::unordered_map<const TGLBaseSceneObject*, uint32_t> mOwnListOf;
    int32_t mCurrentMaterial = -1;
    bool mHaveSent = false;
    TMaterial mSent;  // what OpenGL holds, valid when mHaveSent
};

}  // namespace bench
}  // namespace tovaro
