// Reading each format into triangles, normals, colours and texture coordinates; the node
// hierarchy flattened; hostile files turned into errors that name the file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <string>

#include "MeshFiles.h"
#include <tovaro/meshes/MeshImport.h>

namespace tovaro {
namespace {

using testing::TTempFolder;

struct TFormatCase {
    const char* file;
    std::function<std::string()> bytes;
    bool hasMaterialColor;  // the file gives the square a colour of its own
    TVec4f color;           // that colour, or the vertex colour of corner (1, 1, 0)
    bool hasVertexColors;
    int texCoordSets;
};

const TFormatCase kFormats[] = {
    {"square.obj", [] { return testing::ObjText(); }, true, {1, 0, 0, 1}, false, 1},
    {"square.stl", [] { return testing::StlText(); }, false, {}, false, 0},
    {"square-binary.stl", [] { return testing::StlBinary(); }, false, {}, false, 0},
    {"square.ply", [] { return testing::PlyText(); }, false, {0, 0, 1, 1}, true, 0},
    {"square-binary.ply", [] { return testing::PlyBinary(); }, false, {0, 0, 1, 1}, true, 0},
    {"square.gltf", [] { return testing::GltfText(); }, true, {0, 0, 1, 1}, false, 2},
    {"square.glb", [] { return testing::Glb(); }, true, {0, 0, 1, 1}, false, 2},
};

const TMeshGroup& OnlyGroup(const TMeshData& mesh) {
    EXPECT_EQ(mesh.groups.size(), 1u);
    return mesh.groups.front();
}

// The position at which a corner of the square ended up, or -1.
int VertexAt(const TMeshGroup& g, float x, float y) {
    for (size_t i = 0; i < g.positions.size(); ++i)
        if (g.positions[i].x == x && g.positions[i].y == y && g.positions[i].z == 0) return static_cast<int>(i);
    return -1;
}

TEST(MeshImport, EveryFormatGivesTheSquare) {
    TTempFolder dir;
    dir.Write("square.mtl", testing::MtlText());
    for (const TFormatCase& c : kFormats) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.Write(c.file, c.bytes());
        std::unique_ptr<TMeshData> mesh = ImportMeshFile(path, {});
        const TMeshGroup& g = OnlyGroup(*mesh);
        EXPECT_EQ(mesh->TriangleCount(), 2u);
        EXPECT_EQ(mesh->bvh.TriangleCount(), 2u);
        EXPECT_EQ(mesh->boundsMin.x, -1);
        EXPECT_EQ(mesh->boundsMin.y, -1);
        EXPECT_EQ(mesh->boundsMax.x, 1);
        EXPECT_EQ(mesh->boundsMax.y, 1);
        EXPECT_EQ(mesh->boundsMin.z, 0);
        EXPECT_EQ(mesh->boundsMax.z, 0);
        ASSERT_EQ(g.normals.size(), g.positions.size());
        for (const TVec3f& n : g.normals) {
            EXPECT_NEAR(n.x, 0, 1e-6);
            EXPECT_NEAR(n.y, 0, 1e-6);
            EXPECT_NEAR(n.z, 1, 1e-6) << "generated or read, the normal faces +z";
        }
        // Both triangles wound counter-clockwise seen from +z.
        for (size_t t = 0; t < g.indices.size(); t += 3) {
            const TVec3f& a = g.positions[g.indices[t]];
            const TVec3f& b = g.positions[g.indices[t + 1]];
            const TVec3f& p = g.positions[g.indices[t + 2]];
            EXPECT_GT((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x), 0);
        }
        const TMeshMaterialInfo& m = mesh->materials[g.material];
        if (c.hasMaterialColor) {
            EXPECT_NE(g.material, 0u);
            EXPECT_EQ(m.diffuse.x, c.color.x);
            EXPECT_EQ(m.diffuse.y, c.color.y);
            EXPECT_EQ(m.diffuse.z, c.color.z);
        }
        ASSERT_EQ(!g.colors.empty(), c.hasVertexColors);
        if (c.hasVertexColors) {
            const int corner = VertexAt(g, 1, 1);
            ASSERT_GE(corner, 0);
            EXPECT_EQ(g.colors[corner].x, c.color.x);
            EXPECT_EQ(g.colors[corner].y, c.color.y);
            EXPECT_EQ(g.colors[corner].z, c.color.z);
        }
        ASSERT_EQ(!g.texCoords[0].empty(), c.texCoordSets >= 1);
        ASSERT_EQ(!g.texCoords[1].empty(), c.texCoordSets >= 2);
        if (c.texCoordSets >= 1) {
            // Where the file has the corner (1, 1) at (1, 1) and, in the second set, (0.5, 0.5).
            // glTF counts t from the top of the picture; OpenGL from the bottom.
            const int corner = VertexAt(g, 1, 1);
            ASSERT_GE(corner, 0);
            EXPECT_EQ(g.texCoords[0][corner].s, 1);
            if (c.texCoordSets >= 2) {
                EXPECT_EQ(g.texCoords[1][corner].s, 0.5f);
            }
        }
    }
}

TEST(MeshImport, NodeTransformsAreAppliedToThePositions) {
    TTempFolder dir;
    const float move[3] = {3, 0, 0};
    for (const auto& [file, bytes] : {std::pair{"moved.gltf", testing::GltfText(move, 2)},
                                      std::pair{"moved.glb", testing::Glb(move, 2)}}) {
        SCOPED_TRACE(file);
        auto mesh = ImportMeshFile(dir.Write(file, bytes), {});
        // (corner + (3, 0, 0)) * 2
        EXPECT_EQ(mesh->boundsMin.x, 4);
        EXPECT_EQ(mesh->boundsMax.x, 8);
        EXPECT_EQ(mesh->boundsMin.y, -2);
        EXPECT_EQ(mesh->boundsMax.y, 2);
    }
}

TEST(MeshImport, OptionsCentreAndLeaveOutMaterials) {
    TTempFolder dir;
    const float move[3] = {3, 0, 0};
    const std::string path = dir.Write("moved.glb", testing::Glb(move, 1));
    auto centred = ImportMeshFile(path, {.materials = true, .center = true});
    EXPECT_EQ(centred->boundsMin.x, -1);
    EXPECT_EQ(centred->boundsMax.x, 1);
    auto plain = ImportMeshFile(path, {.materials = false, .center = false});
    EXPECT_EQ(plain->materials.size(), 1u) << "only the default material";
    EXPECT_EQ(plain->groups[0].material, 0u);
    EXPECT_NE(centred->serial, plain->serial);
}

TEST(MeshImport, TextureBytesComeFromBesideTheFile) {
    TTempFolder dir;
    dir.Write("square.mtl", testing::MtlText("skin.png"));
    dir.Write("skin.png", "not really a picture, but bytes");
    auto mesh = ImportMeshFile(dir.Write("square.obj", testing::ObjText()), {});
    const TMeshMaterialInfo& m = mesh->materials[mesh->groups[0].material];
    EXPECT_EQ(std::string(m.textureBytes.begin(), m.textureBytes.end()), "not really a picture, but bytes");
    EXPECT_EQ(m.textureName, dir.File("skin.png"));

    auto without = ImportMeshFile(dir.File("square.obj"), {.materials = false});
    EXPECT_TRUE(without->materials[0].textureBytes.empty());

    std::remove(dir.File("skin.png").c_str());
    try {
        ImportMeshFile(dir.File("square.obj"), {});
        FAIL() << "a missing texture must fail the load";
    } catch (const EMeshError& e) {
        EXPECT_NE(std::string(e.what()).find("skin.png"), std::string::npos) << e.what();
    }
}

TEST(MeshImport, FilesAModelNamesComeOnlyFromItsFolderAndTheAllowedOnes) {
    TTempFolder dir;
    for (const char* folder : {"model", "model/sub", "outside"})
        ASSERT_EQ(::mkdir(dir.File(folder).c_str(), 0700), 0) << folder;
    dir.Write("model/sub/square.bin", testing::GltfBuffer());
    dir.Write("outside/square.bin", testing::GltfBuffer());
    dir.Write("outside/red.mtl", testing::MtlText());
    dir.Write("outside/skin.png", "picture bytes");
    dir.Write("model/square.mtl", testing::MtlText("../outside/skin.png"));
    ASSERT_EQ(::symlink(dir.File("outside/square.bin").c_str(), dir.File("model/link.bin").c_str()), 0);
    const std::string outside = dir.File("outside");
    const struct {
        const char* what;
        std::string file, bytes;
        std::vector<std::string> allowed;
        // The reference named in the error; empty when the import succeeds. The library takes an
        // absolute name relative to the model's folder too, so that one is never read, and
        // named by the library's own message.
        std::string refused;
    } cases[] = {
        {"a buffer below", "a.gltf", testing::GltfJson("sub/square.bin", testing::kNoMove, 1), {}, ""},
        {"out and back in", "b.gltf", testing::GltfJson("../model/sub/square.bin", testing::kNoMove, 1), {}, ""},
        {"embedded data", "c.gltf", testing::GltfText(), {}, ""},
        {"a buffer beside", "d.gltf", testing::GltfJson("../outside/square.bin", testing::kNoMove, 1), {},
         "../outside/square.bin"},
        {"far up", "e.gltf", testing::GltfJson("../../../../../../../../etc/passwd", testing::kNoMove, 1), {},
         "../../../../../../../../etc/passwd"},
        {"allowed", "f.gltf", testing::GltfJson("../outside/square.bin", testing::kNoMove, 1), {outside}, ""},
        {"every place allowed", "g.gltf", testing::GltfJson("../outside/square.bin", testing::kNoMove, 1), {"/"}, ""},
        {"another folder allowed", "h.gltf", testing::GltfJson("../outside/square.bin", testing::kNoMove, 1),
         {dir.File("model/sub")}, "../outside/square.bin"},
        {"an absolute name", "i.gltf", testing::GltfJson(dir.File("outside/square.bin"), testing::kNoMove, 1), {},
         dir.File("outside/square.bin")},
        {"a link leading out", "j.gltf", testing::GltfJson("link.bin", testing::kNoMove, 1), {}, "link.bin"},
        {"a material library beside", "k.obj", testing::ObjText("../outside/red.mtl"), {}, "../outside/red.mtl"},
        {"a texture beside", "l.obj", testing::ObjText(), {}, "../outside/skin.png"},
        {"a texture allowed", "m.obj", testing::ObjText(), {outside}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.Write("model/" + c.file, c.bytes);
        try {
            auto mesh = ImportMeshFile(path, {.materials = true, .center = false, .allowedFolders = c.allowed});
            EXPECT_TRUE(c.refused.empty()) << "read " << c.refused;
            EXPECT_EQ(mesh->TriangleCount(), 2u);
        } catch (const EMeshError& e) {
            EXPECT_FALSE(c.refused.empty()) << e.what();
            const std::string said = c.refused[0] == '/' ? c.refused : "it names '" + c.refused + "', which is outside";
            EXPECT_NE(std::string(e.what()).find(said), std::string::npos) << e.what();
        }
    }
}

TEST(MeshImport, MemoryImportReadsEveryFormatAndNoOtherFile) {
    for (const TFormatCase& c : kFormats) {
        SCOPED_TRACE(c.file);
        const std::string bytes = c.bytes();
        std::string ext = c.file;
        ext = ext.substr(ext.rfind('.') + 1);
        auto mesh = ImportMeshFromMemory(bytes.data(), bytes.size(), ext, {});
        EXPECT_EQ(mesh->TriangleCount(), 2u);
    }
}

struct THostileCase {
    const char* name;
    const char* file;
    std::function<std::string()> bytes;
};

const THostileCase kHostile[] = {
    {"empty", "empty.obj", [] { return std::string(); }},
    {"empty glb", "empty.glb", [] { return std::string(); }},
    {"truncated glb", "cut.glb", [] { return testing::Glb().substr(0, 40); }},
    {"glb with a lying length", "lying.glb",
     [] {
         std::string s = testing::Glb();
         const uint32_t huge = 0x7fffffff;
         std::memcpy(s.data() + 8, &huge, 4);
         return s;
     }},
    {"gltf that is not json", "broken.gltf", [] { return std::string("{\"asset\": [[[["); }},
    {"gltf accessor past its buffer", "past.gltf",
     [] {
         std::string s = testing::GltfText();
         const size_t at = s.find("\"count\":6");
         return s.replace(at, 9, "\"count\":6000");
     }},
    {"binary stl claiming 2^31 triangles", "many.stl", [] { return testing::StlBinary(0x80000000ll); }},
    {"stl text cut in a facet", "cut.stl", [] { return testing::StlText().substr(0, 60); }},
    {"ply claiming 2^31 vertices", "many.ply",
     [] { return testing::PlyHeader("binary_little_endian", "2147483647", "2") + std::string(64, '\0'); }},
    {"ply face naming a missing vertex", "missing.ply",
     [] { return testing::PlyHeader("ascii") + "0 0 0 1 1 1\n1 0 0 1 1 1\n0 1 0 1 1 1\n1 1 0 1 1 1\n3 0 1 9\n3 0 1 2\n"; }},
    {"obj face naming a missing vertex", "missing.obj", [] { return std::string("v 0 0 0\nv 1 0 0\nf 1 2 7\n"); }},
    {"obj of lines only", "lines.obj", [] { return std::string("v 0 0 0\nv 1 0 0\nl 1 2\n"); }},
    {"random bytes as ply", "noise.ply", [] { return std::string("ply\nformat binary_big_endian 1.0\n\x01\xff\x02"); }},
    {"other format under our name", "other.obj",
     [] { return std::string("<?xml version=\"1.0\"?><COLLADA></COLLADA>"); }},
};

TEST(MeshImport, HostileFilesAreErrorsNamingTheFile) {
    TTempFolder dir;
    for (const THostileCase& c : kHostile) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write(c.file, c.bytes());
        try {
            auto mesh = ImportMeshFile(path, {});
            // A reader may recover what is sound; what comes out must still be whole.
            for (const TMeshGroup& g : mesh->groups)
                for (uint32_t i : g.indices) EXPECT_LT(i, g.positions.size());
        } catch (const EMeshError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
        const std::string bytes = c.bytes();
        std::string ext = c.file;
        ext = ext.substr(ext.rfind('.') + 1);
        try {
            auto mesh = ImportMeshFromMemory(bytes.data(), bytes.size(), ext, {}, c.file);
            for (const TMeshGroup& g : mesh->groups)
                for (uint32_t i : g.indices) EXPECT_LT(i, g.positions.size());
        } catch (const EMeshError&) {
        }
    }
}

TEST(MeshImport, FilesThatMustFailSayWhy) {
    TTempFolder dir;
    ::mkdir(dir.File("folder.obj").c_str(), 0700);
    // Sparse: the size is over the limit without the disk space.
    const std::string big = dir.File("big.stl");
    { std::ofstream(big, std::ios::binary) << "solid x\n"; }
    ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(kMaxMeshFileBytes + 1)), 0);
    struct TCase {
        std::string path;
        std::string reason;
    } cases[] = {
        {dir.File("absent.obj"), "does not exist"},
        {dir.Write("square.3ds", "whatever"), ".gltf, .glb, .obj, .stl, .ply"},
        {dir.File("folder.obj"), "not a regular file"},
        {big, "larger than the limit"},
        {dir.Write("lines.obj", "v 0 0 0\nv 1 0 0\nl 1 2\n"), ""},
        {dir.Write("cut.stl", testing::StlText().substr(0, 60)), "does not end with endsolid"},
        {dir.Write("endless.ply", "ply\nformat ascii 1.0\nelement vertex 3\n"), "header does not end"},
        {dir.Write("many.ply", testing::PlyHeader("binary_little_endian", "2147483647", "2") + std::string(64, '\0')),
         "declares more elements than the file holds"},
        {dir.Write("empty.stl", ""), ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            ImportMeshFile(c.path, {});
            FAIL() << "loaded";
        } catch (const EMeshError& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.rfind("Cannot load mesh file '" + c.path + "': ", 0), 0u) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
    }
}

}  // namespace
}  // namespace tovaro
