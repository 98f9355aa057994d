// Meshes drawn off-screen on Mesa's llvmpipe, with pixels read back at points of the square the
// test projects itself. One parallel light shines along -z from the camera's side; with the
// object's own material (ambient black, orange diffuse) a face towards the camera is exactly the
// diffuse colour, so every format must put the square where its file says and face it forward.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "MeshFiles.h"
#include <tovaro/core/GLStateCache.h>
#include <tovaro/materials/GLBitmap32.h>
#include <tovaro/meshes/MeshObject.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLLightSource.h>
#include <tovaro/scene/GLNonVisualViewer.h>
#include <tovaro/scene/GLScene.h>
#include "support/SceneTestObjects.h"

namespace tovaro {
namespace {

using testing::PixelAt;
using testing::ProjectEyePoint;
using testing::TPixel;
using testing::TTempFolder;

constexpr float kFocal = 50;
constexpr int kSize = 128;

class MeshObjectRealGL : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeGLStateCaches();
        auto* light = mScene.ObjectRoot()->CreateChild<TGLLightSource>();
        light->SetLightStyle(lsParallel);
        light->SpotDirection()->SetVectorXYZ(0, 0, 1);
        mCamera = mScene.CameraRoot()->CreateChild<TGLCamera>();
        mCamera->SetFocalLength(kFocal);
        mCamera->Position()->SetPointXYZ(0, 0, 10);
        mViewer.SetCamera(mCamera);
        mViewer.SetWidth(kSize);
        mViewer.SetHeight(kSize);
        mViewer.Buffer()->SetBackgroundColor(0x00FF0000);  // blue
    }
    void TearDown() override { InitializeGLStateCaches(); }

    TPixel At(float x, float y) {
        const auto p = ProjectEyePoint(x, y, -10, kSize, kSize, kFocal);
        return PixelAt(mFrame, static_cast<int>(p.x), static_cast<int>(p.y));
    }
    static std::string Show(const TPixel& p) {
        return std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b);
    }
    TMeshObject* Mesh(const std::string& path) {
        auto* mesh = mScene.ObjectRoot()->CreateChild<TMeshObject>();
        mesh->SetFileName(path);
        return mesh;
    }

    TGLScene mScene{nullptr};
    TGLMemoryViewer mViewer{nullptr};
    TGLCamera* mCamera = nullptr;
    TGLBitmap32 mFrame;
};

const float kInward[3] = {0, 0, -1};

TEST_F(MeshObjectRealGL, EveryFormatDrawsTheSquareWhereItsFileSays) {
    TTempFolder dir;
    dir.Write("square.mtl", testing::MtlText());
    const std::pair<const char*, std::string> files[] = {
        {"square.obj", testing::ObjText()},       {"square.stl", testing::StlText()},
        {"binary.stl", testing::StlBinary()},     {"square.ply", testing::PlyText()},
        {"binary.ply", testing::PlyBinary()},     {"square.gltf", testing::GltfText()},
        {"square.glb", testing::Glb()},
        // Facet normals stored pointing inwards: lit like the outward twin, from the winding.
        {"inward.stl", testing::StlBinary(-1, kInward)},
        {"inward-text.stl", testing::StlText(kInward)},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        TMeshObject* mesh = Mesh(dir.Write(name, bytes));
        mesh->SetUseMeshMaterials(false);
        mesh->Material()->FrontProperties()->Ambient()->SetColorValue({0, 0, 0, 1});
        mesh->Material()->FrontProperties()->Diffuse()->SetColorValue({1, 0.5f, 0, 1});
        mesh->Position()->SetPointXYZ(0.5f, 0, 0);  // the square spans x -0.5 .. 1.5
        mViewer.RenderToBitmap(mFrame);
        for (auto [x, y] : {std::pair{0.5f, 0.0f}, {1.3f, 0.8f}, {-0.3f, -0.8f}, {1.3f, -0.8f}}) {
            const TPixel p = At(x, y);
            EXPECT_NEAR(p.r, 255, 2) << x << ", " << y << ": " << Show(p);
            EXPECT_NEAR(p.g, 128, 2) << x << ", " << y << ": " << Show(p);
            EXPECT_LE(p.b, 1) << x << ", " << y << ": " << Show(p);
        }
        for (auto [x, y] : {std::pair{-0.7f, 0.0f}, {1.7f, 0.0f}, {0.5f, 1.2f}}) {
            const TPixel p = At(x, y);
            EXPECT_EQ(p.b, 255) << x << ", " << y << ": " << Show(p);
            EXPECT_EQ(p.r, 0) << x << ", " << y << ": " << Show(p);
        }
        mesh->Free();
    }
}

// A box of eight shared corners without normals, facing the camera and the light with one face:
// that face is lit straight on everywhere, out to its corners, as a flat face must be.
TEST_F(MeshObjectRealGL, ABoxOfSharedCornersShowsFlatFaces) {
    TTempFolder dir;
    TMeshObject* mesh = Mesh(dir.Write("box.obj", testing::BoxObj({-1, -1, -1}, {1, 1, 1})));
    mesh->SetUseMeshMaterials(false);
    mesh->Material()->FrontProperties()->Ambient()->SetColorValue({0, 0, 0, 1});
    mesh->Material()->FrontProperties()->Diffuse()->SetColorValue({1, 0.5f, 0, 1});
    // The front face at z = 1 towards the camera; projected as if at z = 0, so the points are
    // taken well inside its edges.
    for (float turn : {0.0f, 90.0f, 180.0f}) {
        // Turned about y, another face is in front, lit the same way.
        mesh->SetTurnAngle(turn);
        mViewer.RenderToBitmap(mFrame);
        for (auto [x, y] : {std::pair{0.0f, 0.0f}, {0.8f, 0.8f}, {-0.8f, 0.8f}, {-0.8f, -0.8f}, {0.8f, -0.8f}}) {
            const TPixel p = At(x, y);
            EXPECT_NEAR(p.r, 255, 2) << "turned " << turn << " at " << x << ", " << y << ": " << Show(p);
            EXPECT_NEAR(p.g, 128, 2) << "turned " << turn << " at " << x << ", " << y << ": " << Show(p);
            EXPECT_LE(p.b, 1) << "turned " << turn << " at " << x << ", " << y << ": " << Show(p);
        }
    }
}

// Object-based culling tests a sphere about the object's origin. A mesh whose corner reaches
// into the view while its origin and most of it lie outside must still be drawn.
TEST_F(MeshObjectRealGL, ACornerInViewKeepsTheMeshUnderObjectCulling) {
    mScene.SetVisibilityCulling(vcObjectBased);
    TTempFolder dir;
    TMeshObject* mesh = Mesh(dir.Write("square.glb", testing::Glb()));
    mesh->SetUseMeshMaterials(false);
    mesh->Material()->FrontProperties()->Ambient()->SetColorValue({0, 0, 0, 1});
    mesh->Material()->FrontProperties()->Diffuse()->SetColorValue({1, 0.5f, 0, 1});
    // Scaled to 6 x 6 and moved up and right along the diagonal, the square's lower left corner
    // (1.3, 1.3) is inside the view (about 1.69 to each side at this distance); its largest half
    // extent (3) does not reach the view from its origin, the distance of its corners does.
    mesh->Scale()->SetVectorXYZ(3, 3, 3);
    mesh->Position()->SetPointXYZ(4.3f, 4.3f, 0);
    mViewer.RenderToBitmap(mFrame);
    const int drawn = mViewer.Buffer()->ObjectsDrawn();
    const TPixel corner = At(1.5f, 1.5f);
    EXPECT_NEAR(corner.r, 255, 2) << Show(corner);
    EXPECT_NEAR(corner.g, 128, 2) << Show(corner);
    // Beside it the background: the mesh covers only the corner of the view.
    const TPixel beside = At(1.1f, 1.5f);
    EXPECT_EQ(beside.b, 255) << Show(beside);
    // Moved out of view entirely it is culled: the culling is in force.
    mesh->Position()->SetPointXYZ(7, 7, 0);
    mViewer.RenderToBitmap(mFrame);
    EXPECT_EQ(mViewer.Buffer()->ObjectsDrawn(), drawn - 1);
}

// Which channel is clearly the strongest: 0 red, 1 green, 2 blue, -1 none.
int Dominant(const TPixel& p) {
    const int c[3] = {p.r, p.g, p.b};
    for (int i = 0; i < 3; ++i)
        if (c[i] > 150 && c[(i + 1) % 3] < c[i] / 2 && c[(i + 2) % 3] < c[i] / 2) return i;
    return -1;
}

TEST_F(MeshObjectRealGL, TheFilesOwnColoursShow) {
    mViewer.Buffer()->SetBackgroundColor(0);  // black
    TTempFolder dir;
    dir.Write("square.mtl", testing::MtlText());
    struct TCase {
        const char* name;
        std::string bytes;
        float x, y;
        int channel;
    } cases[] = {
        {"square.obj", testing::ObjText(), 0, 0, 0},     // the .mtl's red
        {"square.glb", testing::Glb(), 0, 0, 2},         // the material's blue
        {"square.ply", testing::PlyBinary(), -0.8f, -0.8f, 0},  // vertex colours by corner
        {"square.ply", testing::PlyBinary(), 0.8f, -0.8f, 1},
        {"square.ply", testing::PlyBinary(), 0.8f, 0.8f, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.x) + ", " + std::to_string(c.y));
        TMeshObject* mesh = Mesh(dir.Write(c.name, c.bytes));
        mViewer.RenderToBitmap(mFrame);
        const TPixel p = At(c.x, c.y);
        EXPECT_EQ(Dominant(p), c.channel) << Show(p);
        mesh->Free();
    }
}

TEST_F(MeshObjectRealGL, ATextureFromBesideTheFileShows) {
    TTempFolder dir;
    TGLBitmap32 picture;
    picture.SetBitmapWidth(4);
    picture.SetBitmapHeight(4);
    for (int i = 0; i < 16; ++i) {
        uint8_t* px = picture.Data() + 4 * i;
        const bool left = (i % 4) < 2;
        px[0] = left ? 0 : 255;
        px[1] = 255;
        px[2] = left ? 0 : 255;
        px[3] = 255;
    }
    SaveBitmap32AsPng(picture, dir.File("skin.png"));
    dir.Write("square.mtl", "newmtl red\nKd 1 1 1\nKa 0 0 0\nmap_Kd skin.png\n");
    Mesh(dir.Write("square.obj", testing::ObjText()));
    mViewer.RenderToBitmap(mFrame);
    const TPixel left = At(-0.5f, 0), right = At(0.5f, 0);
    EXPECT_EQ(Dominant(left), 1) << Show(left);
    EXPECT_GT(right.r, 200) << Show(right);
    EXPECT_GT(right.g, 200) << Show(right);
    EXPECT_GT(right.b, 200) << Show(right);
}

constexpr TVec4f kOrange{1, 0.5f, 0, 1};

// The object's own material: orange diffuse, no ambient, so a face lit head-on is exactly orange.
void PaintOrange(TMeshObject* mesh) {
    mesh->Material()->FrontProperties()->Ambient()->SetColorValue({0, 0, 0, 1});
    mesh->Material()->FrontProperties()->Diffuse()->SetColorValue(kOrange);
}

// Near enough: a file's own orange material has some ambient colour.
bool IsOrange(const TPixel& p) { return std::abs(p.r - 255) <= 2 && std::abs(p.g - 128) <= 8 && p.b <= 2; }
bool IsBackground(const TPixel& p) { return p.r == 0 && p.g == 0 && p.b == 255; }

// Seen from behind (turned half round), an open mesh shows its back, lit from its own side, unless
// its file or the object says the back is not to be seen.
TEST_F(MeshObjectRealGL, BothSidesOfAnOpenMeshShowUnlessCulled) {
    TTempFolder dir;
    const std::string obj = dir.Write("open.obj", "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nf 1 2 3 4\n");
    const std::string stl = dir.Write("open.stl", testing::StlBinary());
    const std::string oneSided = dir.Write("one-sided.gltf", testing::GltfSquare("\"indices\":3", ""));
    const std::string twoSided = dir.Write(
        "two-sided.glb", testing::GltfSquare("\"indices\":3,\"material\":0",
                                             "\"materials\":[{\"doubleSided\":true,\"pbrMetallicRoughness\":{"
                                             "\"baseColorFactor\":[1,0.5,0,1],\"metallicFactor\":0}}]",
                                             true));
    const struct TCase {
        std::string path;
        bool fromBehind;
        bool cullBackFaces;
        bool shows;
    } cases[] = {
        {obj, true, false, true},       {obj, true, true, false},      {obj, false, true, true},
        {stl, true, false, true},       {stl, true, true, false},      {oneSided, true, false, false},
        {oneSided, false, false, true}, {twoSided, true, true, true},  {twoSided, false, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.path + (c.fromBehind ? " from behind" : " from the front") +
                     (c.cullBackFaces ? ", CullBackFaces" : ""));
        TMeshObject* mesh = Mesh(c.path);
        PaintOrange(mesh);
        mesh->SetCullBackFaces(c.cullBackFaces);
        if (c.fromBehind) mesh->SetTurnAngle(180);
        mViewer.RenderToBitmap(mFrame);
        for (auto [x, y] : {std::pair{0.0f, 0.0f}, {0.8f, -0.8f}}) {
            const TPixel p = At(x, y);
            if (c.shows) EXPECT_TRUE(IsOrange(p)) << x << ", " << y << ": " << Show(p);
            else EXPECT_TRUE(IsBackground(p)) << x << ", " << y << ": " << Show(p);
        }
        mesh->Free();
    }
}

// Points and lines in their size and width, unlit, in their vertex colours or the material's.
TEST_F(MeshObjectRealGL, PointsAndLinesDrawWithTheirSizeAndColours) {
    mViewer.Buffer()->SetBackgroundColor(0);  // black
    TTempFolder dir;
    const std::string cloud = dir.Write(
        "cloud.ply", "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
                     "property float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n"
                     "-1 -1 0 255 0 0\n1 -1 0 0 255 0\n1 1 0 0 0 255\n-1 1 0 255 255 255\n");
    const std::string outline = dir.Write("outline.obj", "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nl 1 2 3 4 1\n");
    const std::string strip =
        dir.Write("strip.gltf", testing::GltfSquare("\"indices\":3,\"mode\":3", ""));  // 0 1 2 0 2 3
    // Pixel offsets from a projected point: inside a 9-pixel point or line, outside a 1-pixel one.
    constexpr int kNear = 3;
    const struct TCase {
        std::string path;
        float size;       // PointSize or LineWidth
        float x, y;       // the point or a point on a line
        int dx, dy;       // pixels away from it
        int channel;      // 0 red, 1 green, 2 blue, 3 orange, -1 background
    } cases[] = {
        {cloud, 9, -1, -1, 0, 0, 0},         {cloud, 9, 1, -1, kNear, -kNear, 1}, {cloud, 9, 1, 1, -kNear, kNear, 2},
        {cloud, 1, 1, -1, kNear, -kNear, -1}, {cloud, 9, 0, 0, 0, 0, -1},
        {outline, 9, 0, -1, 0, kNear, 3},    {outline, 9, 1, 0, -kNear, 0, 3},    {outline, 1, 0, -1, 0, kNear, -1},
        {outline, 9, 0, 0, 0, 0, -1},        {strip, 9, 0, 0, kNear, 0, 3},  {strip, 9, 0.5f, -0.5f, 0, 0, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.path + " size " + std::to_string(c.size) + " at " + std::to_string(c.x) + ", " +
                     std::to_string(c.y) + " + (" + std::to_string(c.dx) + ", " + std::to_string(c.dy) + ") px");
        TMeshObject* mesh = Mesh(c.path);
        PaintOrange(mesh);
        mesh->SetPointSize(c.size);
        mesh->SetLineWidth(c.size);
        mViewer.RenderToBitmap(mFrame);
        const auto at = ProjectEyePoint(c.x, c.y, -10, kSize, kSize, kFocal);
        const TPixel p = PixelAt(mFrame, static_cast<int>(at.x) + c.dx, static_cast<int>(at.y) + c.dy);
        if (c.channel == 3) EXPECT_TRUE(IsOrange(p)) << Show(p);
        else if (c.channel < 0) EXPECT_TRUE(p.r < 5 && p.g < 5 && p.b < 5) << Show(p);
        else EXPECT_EQ(Dominant(p), c.channel) << Show(p);
        mesh->Free();
    }
}

// Files without materials of their own take the object's, whatever the library stands in.
TEST_F(MeshObjectRealGL, AFileWithoutMaterialsTakesTheObjectsMaterial) {
    TTempFolder dir;
    const std::string plainPly = "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
                                 "property float z\nelement face 2\nproperty list uchar int vertex_indices\n"
                                 "end_header\n-1 -1 0\n1 -1 0\n1 1 0\n-1 1 0\n3 0 1 2\n3 0 2 3\n";
    const std::pair<const char*, std::string> files[] = {
        {"plain.stl", testing::StlText()},
        {"plain-binary.stl", testing::StlBinary()},
        {"plain.ply", plainPly},
        {"plain.obj", "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nf 1 2 3 4\n"},
        {"plain.gltf", testing::GltfSquare("\"indices\":3", "")},
        {"plain.glb", testing::GltfSquare("\"indices\":3", "", true)},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        TMeshObject* mesh = Mesh(dir.Write(name, bytes));
        ASSERT_TRUE(mesh->UseMeshMaterials());
        PaintOrange(mesh);
        mViewer.RenderToBitmap(mFrame);
        const TPixel p = At(0.5f, 0.5f);
        EXPECT_TRUE(IsOrange(p)) << Show(p);
        mesh->Free();
    }
}

// Emission shows on a part with no diffuse colour: a colour, or an emissive texture (left half
// green, right half red) standing in for the base-colour texture it does not have.
TEST_F(MeshObjectRealGL, EmissivePartsGlow) {
    mViewer.Buffer()->SetBackgroundColor(0);
    TTempFolder dir;
    TGLBitmap32 picture;
    picture.SetBitmapWidth(4);
    picture.SetBitmapHeight(4);
    for (int i = 0; i < 16; ++i) {
        uint8_t* px = picture.Data() + 4 * i;
        const bool left = (i % 4) < 2;
        px[0] = left ? 0 : 255;
        px[1] = left ? 255 : 0;
        px[2] = 0;
        px[3] = 255;
    }
    SaveBitmap32AsPng(picture, dir.File("glow.png"));
    const std::string black = "\"pbrMetallicRoughness\":{\"baseColorFactor\":[0,0,0,1],\"metallicFactor\":0}";
    const std::string coloured = testing::GltfSquare(
        "\"indices\":3,\"material\":0", "\"materials\":[{" + black + ",\"emissiveFactor\":[0,0,1]}]");
    const std::string textured = testing::ReplaceOnce(
        testing::GltfSquare("\"indices\":3,\"material\":0",
                            "\"materials\":[{" + black + ",\"emissiveFactor\":[1,1,1],\"emissiveTexture\":{\"index\":0}}]"),
        ",\"buffers\":", ",\"textures\":[{\"source\":0}],\"images\":[{\"uri\":\"glow.png\"}],\"buffers\":");
    const struct TCase {
        const char* name;
        std::string bytes;
        float x;
        int channel;
    } cases[] = {
        {"coloured.gltf", coloured, 0, 2},
        {"textured.gltf", textured, -0.5f, 1},
        {"textured.gltf", textured, 0.5f, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.x));
        ASSERT_FALSE(c.bytes.empty());
        TMeshObject* mesh = Mesh(dir.Write(c.name, c.bytes));
        mViewer.RenderToBitmap(mFrame);
        const TPixel p = At(c.x, 0);
        EXPECT_EQ(Dominant(p), c.channel) << Show(p);
        EXPECT_GT(std::max({p.r, p.g, p.b}), 240) << Show(p);
        mesh->Free();
    }
}

}  // namespace
}  // namespace tovaro
