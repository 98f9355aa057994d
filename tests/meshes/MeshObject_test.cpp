// The mesh object without OpenGL: stored in descriptions, file names resolved against the
// description's folder, loads that fail leaving the object as it was, sharing of imported
// meshes, bounds and exact ray hits.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "MeshFiles.h"
#include <tovaro/component/DescriptionReader.h>
#include <tovaro/component/DescriptionWriter.h>
#include <tovaro/core/GLLimits.h>
#include <tovaro/meshes/MeshObject.h>
#include <tovaro/meshes/MeshRegistry.h>
#include <tovaro/scene/GLScene.h>

namespace tovaro {
namespace {

using testing::TTempFolder;

std::string SceneText(const std::string& body) {
    return "object Form1: TComponent\n  object GLScene1: TGLScene\n    object Mesh1: TMeshObject\n" + body +
           "    end\n  end\nend\n";
}

TMeshObject* MeshIn(TComponent& form) { return dynamic_cast<TMeshObject*>(form.FindComponent("Mesh1")); }

TEST(MeshObject, DescriptionRoundTripAndRelativeNames) {
    TTempFolder dir;
    const std::string sub = dir.File("models");
    ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
    dir.Write("models/square.glb", testing::Glb());
    const std::string text = SceneText(
        "      FileName = 'models/square.glb'\n      UseMeshMaterials = False\n      AutoCenter = True\n"
        "      PointSize = 4.5\n      LineWidth = 3\n      CullBackFaces = True\n      CreaseAngle = 45\n");
    const std::string descPath = dir.Write("scene.desc", text);

    // Read from the file's own folder, whatever the working directory.
    TComponent form;
    TDescriptionReader(text, descPath).ReadComponent(form);
    TMeshObject* mesh = MeshIn(form);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->FileName(), "models/square.glb") << "stored as written";
    EXPECT_EQ(mesh->ResolvedFileName(), dir.Path() + "/models/square.glb");
    EXPECT_FALSE(mesh->UseMeshMaterials());
    EXPECT_TRUE(mesh->AutoCenter());
    EXPECT_EQ(mesh->PointSize(), 4.5f);
    EXPECT_EQ(mesh->LineWidth(), 3.0f);
    EXPECT_TRUE(mesh->CullBackFaces());
    EXPECT_EQ(mesh->CreaseAngle(), 45);
    ASSERT_NE(mesh->Mesh(), nullptr) << "loaded once the description was read";
    EXPECT_EQ(mesh->Mesh()->TriangleCount(), 2u);
    const std::string first = WriteDescription(form);
    for (const char* line : {"      FileName = 'models/square.glb'\n      UseMeshMaterials = False\n"
                             "      AutoCenter = True\n      PointSize = 4.5\n      LineWidth = 3.0\n"
                             "      CullBackFaces = True\n"})
        EXPECT_NE(first.find(line), std::string::npos) << first;
    TComponent again;
    TDescriptionReader(first, dir.Write("again.desc", first)).ReadComponent(again);
    ASSERT_NE(MeshIn(again), nullptr);
    EXPECT_EQ(MeshIn(again)->Mesh(), mesh->Mesh()) << "the same file with the same options";
    EXPECT_EQ(WriteDescription(again), first);

    EXPECT_NE(first.find("CreaseAngle"), std::string::npos) << first;
    EXPECT_EQ(MeshIn(again)->CreaseAngle(), 45);

    // The angle's range holds both its ends; beyond them nothing changes.
    for (float angle : {0.0f, 180.0f}) {
        mesh->SetCreaseAngle(angle);
        EXPECT_EQ(mesh->CreaseAngle(), angle);
    }
    for (float angle : {-0.5f, 180.5f, NAN}) {
        EXPECT_THROW(mesh->SetCreaseAngle(angle), ERangeError) << angle;
        EXPECT_EQ(mesh->CreaseAngle(), 180);
    }

    // Defaults are not written.
    mesh->SetUseMeshMaterials(true);
    mesh->SetAutoCenter(false);
    mesh->SetPointSize(2);
    mesh->SetLineWidth(1);
    mesh->SetCullBackFaces(false);
    mesh->SetCreaseAngle(kDefaultCreaseAngle);
    const std::string written = WriteDescription(form);
    for (const char* name : {"UseMeshMaterials", "AutoCenter", "PointSize", "LineWidth", "CullBackFaces", "CreaseAngle"})
        EXPECT_EQ(written.find(name), std::string::npos) << written;

    // Sizes OpenGL refuses are refused, and the old value stays.
    for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        EXPECT_THROW(mesh->SetPointSize(bad), Exception) << bad;
        EXPECT_THROW(mesh->SetLineWidth(bad), Exception) << bad;
    }
    EXPECT_EQ(mesh->PointSize(), 2.0f);
    EXPECT_EQ(mesh->LineWidth(), 1.0f);

    // Without a file behind the text, the name is taken from the working directory.
    TComponent other;
    try {
        ReadDescription(text, other);
        FAIL() << "read without the folder";
    } catch (const EReadError& e) {
        EXPECT_NE(std::string(e.what()).find("models/square.glb"), std::string::npos) << e.what();
    }
}

TEST(MeshObject, AFailedLoadLeavesTheObjectAsItWas) {
    TTempFolder dir;
    const std::string good = dir.Write("square.stl", testing::StlBinary());
    const std::string bad = dir.Write("bad.glb", "glTF broken");
    TComponent form;
    TMeshObject mesh(&form);
    mesh.SetFileName(good);
    const TMeshData* loaded = mesh.Mesh();
    ASSERT_NE(loaded, nullptr);
    for (const std::string& name : {bad, dir.File("absent.ply"), dir.File("square.txt")}) {
        SCOPED_TRACE(name);
        try {
            mesh.SetFileName(name);
            FAIL() << "loaded";
        } catch (const EMeshError& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
        EXPECT_EQ(mesh.FileName(), good);
        EXPECT_EQ(mesh.Mesh(), loaded);
    }
    mesh.SetFileName("");
    EXPECT_EQ(mesh.Mesh(), nullptr);
    EXPECT_EQ(mesh.AxisAlignedHalfExtents().x, 0);
}

TEST(MeshObject, AMeshThatFailsInsideADescriptionIsReportedAtItsPlace) {
    // The object begins on line 3, column 5 of SceneText; the error names the description, that
    // place, the object, the path looked for and the reason.
    TTempFolder dir;
    dir.Write("broken.glb", "glTF broken");
    const struct {
        const char* what;
        std::string fileName;
        std::string reason;
    } cases[] = {
        {"a missing file", "models/absent.glb", "the file does not exist"},
        {"a file that does not parse", "broken.glb", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = SceneText("      FileName = '" + c.fileName + "'\n");
        const std::string descPath = dir.Write("scene.desc", text);
        TComponent form;
        try {
            TDescriptionReader(text, descPath).ReadComponent(form);
            FAIL() << "read";
        } catch (const EReadError& e) {
            const std::string message = e.what();
            const std::string start = descPath + ", line 3, column 5: Error in Loaded of Mesh1: Cannot load mesh file '" +
                                      dir.Path() + "/" + c.fileName + "': " + c.reason;
            EXPECT_EQ(message.substr(0, start.size()), start) << message;
        }
        EXPECT_EQ(form.ComponentCount(), 0) << "nothing is left half-read";
    }
}

TEST(MeshObject, AllowedFoldersLetAModelReadFilesFromElsewhere) {
    TTempFolder dir;
    for (const char* folder : {"model", "outside"}) ASSERT_EQ(::mkdir(dir.File(folder).c_str(), 0700), 0);
    dir.Write("outside/square.bin", testing::GltfBuffer());
    dir.Write("model/a.gltf", testing::GltfJson("../outside/square.bin", testing::kNoMove, 1));
    auto read = [&](const std::string& body) {
        const std::string text = SceneText("      FileName = 'model/a.gltf'\n" + body);
        auto form = std::make_unique<TComponent>();
        TDescriptionReader(text, dir.Write("scene.desc", text)).ReadComponent(*form);
        return form;
    };
    try {
        read("");
        FAIL() << "read from outside the model's folder";
    } catch (const EReadError& e) {
        EXPECT_NE(std::string(e.what()).find("it names '../outside/square.bin'"), std::string::npos) << e.what();
    }
    // Relative to the description's folder, like FileName; blanks and empty parts are skipped.
    auto form = read("      AllowedFolders = ' ; nowhere;outside '\n");
    ASSERT_NE(MeshIn(*form)->Mesh(), nullptr);
    const std::string written = WriteDescription(*form);
    EXPECT_NE(written.find("AllowedFolders = ' ; nowhere;outside '"), std::string::npos) << written;
    // Taking the permission back reloads and fails, leaving the object as it was.
    TMeshObject* mesh = MeshIn(*form);
    EXPECT_THROW(mesh->SetAllowedFolders(""), EMeshError);
    EXPECT_EQ(mesh->AllowedFolders(), " ; nowhere;outside ");
    EXPECT_NE(mesh->Mesh(), nullptr);

    // The program's folders count for every object.
    TMeshObject::SetProgramAllowedFolders({dir.File("outside")});
    EXPECT_NO_THROW(read(""));
    TMeshObject::SetProgramAllowedFolders({});
}

TEST(MeshObject, ObjectsShowingOneFileShareItsImportUntilTheFileChanges) {
    TTempFolder dir;
    const std::string path = dir.Write("square.ply", testing::PlyBinary());
    const int before = HeldMeshCount();
    TComponent form;
    auto* a = new TMeshObject(&form);
    auto* b = new TMeshObject(&form);
    auto* c = new TMeshObject(&form);
    a->SetFileName(path);
    b->SetFileName(path);
    c->SetAutoCenter(true);
    c->SetFileName(path);
    EXPECT_EQ(a->Mesh(), b->Mesh());
    EXPECT_NE(a->Mesh(), c->Mesh()) << "other options, other import";
    EXPECT_EQ(HeldMeshCount(), before + 2);
    // An assigned copy shows the same import.
    TMeshObject copy(&form);
    copy.Assign(c);
    EXPECT_EQ(copy.Mesh(), c->Mesh());
    EXPECT_TRUE(copy.AutoCenter());
    EXPECT_EQ(HeldMeshCount(), before + 2);

    // A new file under the same name (another inode) is imported anew on reload.
    const std::string moved = dir.Write("next.ply", testing::PlyText());
    ASSERT_EQ(std::rename(moved.c_str(), path.c_str()), 0);
    const TMeshData* old = a->Mesh();
    const uint64_t oldSerial = old->serial;
    b->Reload();
    EXPECT_NE(b->Mesh()->serial, oldSerial);
    EXPECT_EQ(a->Mesh(), old) << "a still holds what it showed";
    delete a;
    delete b;
    delete c;
    copy.SetFileName("");
    EXPECT_EQ(HeldMeshCount(), before);
}

// A box off the origin by a different amount on each axis, scaled differently on each: every
// axis must come from its own.
TEST(MeshObject, BoundsFollowTheMeshAndTheScaleOnEveryAxis) {
    TTempFolder dir;
    TComponent form;
    TMeshObject mesh(&form);
    mesh.SetFileName(dir.Write("box.obj", testing::BoxObj({2, -6, 10}, {4, -2, 11})));
    mesh.Scale()->SetVectorXYZ(2, 3, 0.5f);
    mesh.Position()->SetPointXYZ(1, 2, 3);
    struct TCase {
        bool centred;
        TVec3f halfExtents, barycentre;
        TVec3f farthest;  // the scaled vertex farthest from the object's origin
    } cases[] = {
        // About the origin the object turns about: x up to 4, y down to -6, z up to 11.
        {false, {8, 18, 5.5f}, {1 + 3 * 2, 2 - 4 * 3, 3 + 10.5f * 0.5f}, {8, -18, 5.5f}},
        {true, {2, 6, 0.25f}, {1, 2, 3}, {2, 6, 0.25f}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.centred ? "centred" : "as in the file");
        mesh.SetAutoCenter(c.centred);
        const TVec4f e = mesh.AxisAlignedHalfExtents();
        const TVec4f centre = mesh.AbsoluteBarycenter();
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(e[i], c.halfExtents[i]) << "axis " << i;
            EXPECT_FLOAT_EQ(centre[i], c.barycentre[i]) << "axis " << i;
        }
        // The sphere culling tests holds every vertex, and not much more.
        const float reach = std::sqrt(c.farthest.x * c.farthest.x + c.farthest.y * c.farthest.y +
                                      c.farthest.z * c.farthest.z);
        EXPECT_GE(mesh.BoundingRadius(), reach);
        EXPECT_LE(mesh.BoundingRadius(), reach * 1.0001f);
    }
    // Uniformly scaled, the farthest vertex itself bounds a mesh tighter than its box's corner.
    TMeshObject round(&form);
    round.SetFileName(dir.Write("diamond.obj", "v 1 0 0\nv 0 1 0\nv -1 0 0\nv 0 -1 0\nv 0 0 1\n"
                                               "f 1 2 5\nf 2 3 5\nf 3 4 5\nf 4 1 5\n"));
    round.Scale()->SetVectorXYZ(2, 2, 2);
    EXPECT_GE(round.BoundingRadius(), 2.0f);
    EXPECT_LE(round.BoundingRadius(), 2.0001f);
}

TEST(MeshObject, RaysHitTheNearestTriangleInWorldSpace) {
    TTempFolder dir;
    TGLScene scene(nullptr);
    auto* parent = scene.ObjectRoot()->CreateChild<TGLSceneObject>();
    parent->Position()->SetPointXYZ(0, 0, -5);
    auto* mesh = parent->CreateChild<TMeshObject>();
    mesh->SetFileName(dir.Write("square.obj", "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
                                              "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
                                              "f 1 2 3 4\nf 5 6 7 8\n"));
    // Two squares, at local z 0 and 1. Scaled by 2 and turned a quarter about y, local z is world
    // +x: the squares stand at world x 0 and 2, facing +x, over y and z - (-5) in [-2, 2].
    mesh->Scale()->SetVectorXYZ(2, 2, 2);
    mesh->SetTurnAngle(90);
    struct TCase {
        TVec4f start, vector;
        bool hit;
        TVec4f point, normal;
    } cases[] = {
        // Along -x from the right: the square of local z = 1 first, at world x = 2.
        {{10, 0, -5, 1}, {-1, 0, 0, 0}, true, {2, 0, -5, 1}, {1, 0, 0, 0}},
        // From between the squares the one behind is not taken: only ahead counts.
        {{1, 0.5f, -5, 1}, {-1, 0, 0, 0}, true, {0, 0.5f, -5, 1}, {1, 0, 0, 0}},
        // Beside the squares (|y| > 2 after scaling).
        {{10, 2.5f, -5, 1}, {-1, 0, 0, 0}, false, {}, {}},
        // Pointing away.
        {{10, 0, -5, 1}, {1, 0, 0, 0}, false, {}, {}},
        // Along a square's plane.
        {{0, 10, -5, 1}, {0, -1, 0, 0}, false, {}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::vector<float>{c.start.x, c.start.y, c.vector.x}));
        TVec4f point{9, 9, 9, 9}, normal{9, 9, 9, 9};
        ASSERT_EQ(mesh->IntersectRay(c.start, c.vector, &point, &normal), c.hit);
        if (!c.hit) {
            EXPECT_EQ(point.x, 9) << "untouched on a miss";
            continue;
        }
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(point[i], c.point[i], 1e-5) << i;
            EXPECT_NEAR(normal[i], c.normal[i], 1e-5) << i;
        }
    }
}

// The hierarchy answers what testing every triangle answers, for rays from everywhere.
TEST(MeshBVH, NearestHitEqualsTestingEveryTriangle) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coord(-10, 10), small(-1, 1);
    std::vector<std::array<TVec3f, 3>> triangles;
    TMeshBVH bvh;
    for (int i = 0; i < 2000; ++i) {
        const TVec3f c{coord(random), coord(random), coord(random)};
        std::array<TVec3f, 3> t;
        for (TVec3f& v : t) v = {c.x + small(random), c.y + small(random), c.z + small(random)};
        triangles.push_back(t);
        bvh.AddTriangle(t[0], t[1], t[2]);
    }
    bvh.Build();
    auto brute = [&](const TVec3f& s, const TVec3f& d, float& best, uint32_t& which) {
        best = INFINITY;
        for (uint32_t i = 0; i < triangles.size(); ++i) {
            TMeshBVH one;
            one.AddTriangle(triangles[i][0], triangles[i][1], triangles[i][2]);
            one.Build();
            TMeshBVH::THit h;
            if (one.Intersect(s, d, h) && h.t < best) {
                best = h.t;
                which = i;
            }
        }
    };
    int hits = 0;
    for (int r = 0; r < 300; ++r) {
        const TVec3f s{coord(random) * 2, coord(random) * 2, coord(random) * 2};
        const TVec3f target{coord(random), coord(random), coord(random)};
        const TVec3f d{target.x - s.x, target.y - s.y, target.z - s.z};
        float best;
        uint32_t which = 0;
        brute(s, d, best, which);
        TMeshBVH::THit hit;
        const bool found = bvh.Intersect(s, d, hit);
        ASSERT_EQ(found, best != INFINITY) << r;
        if (!found) continue;
        ++hits;
        EXPECT_EQ(hit.t, best) << r;
        EXPECT_EQ(hit.triangle, which) << r;
    }
    EXPECT_GT(hits, 30) << "the rays must meet triangles for the comparison to mean anything";
    TMeshBVH empty;
    empty.Build();
    TMeshBVH::THit h;
    EXPECT_FALSE(empty.Intersect({0, 0, 0}, {1, 0, 0}, h));
}

}  // namespace
}  // namespace tovaro
