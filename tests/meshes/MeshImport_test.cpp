// Reading each format into triangles, normals, colours and texture coordinates; the node
// hierarchy flattened; hostile files turned into errors that name the file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "MeshFiles.h"
#include <tovaro/materials/GLBitmap32.h>
#include <tovaro/meshes/GltfScan.h>
#include <tovaro/meshes/MeshImport.h>

namespace tovaro {
namespace {

using testing::TTempFolder;

// One row describes what importing one file must give. The color field has a double use, and it is
// read only when hasMaterialColor or hasVertexColors is true, so the empty braces in the STL rows
// are never compared with anything.
struct TFormatCase {
    // Used as the name on disk, and by the memory test also as the source of the format hint, so
    // the extension must match what bytes produces.
    const char* file;
    // A function rather than a string, so the content is built when a test asks for it and not
    // while the table is initialised. Each call gives a fresh copy.
    std::function<std::string()> bytes;
    bool hasMaterialColor;  // the file gives the square a colour of its own
    TVec4f color;           // that colour, or the vertex colour of corner (1, 1, 0)
    bool hasVertexColors;
    // Compared as at least 1 and at least 2, so 1 means that the first set is filled and the
    // second is empty.
    int texCoordSets;
};

// Both tests that walk this table expect two triangles from each row, so a new row has to hold the
// same square. A row that names a companion file needs that file written before the import from
// disk.
const TFormatCase kFormats[] = {
    {"square.obj", [] { return testing::ObjText(); }, true, {1, 0, 0, 1}, false, 1},
    {"square.stl", [] { return testing::StlText(); }, false, {}, false, 0},
    {"square-binary.stl", [] { return testing::StlBinary(); }, false, {}, false, 0},
    {"square.ply", [] { return testing::PlyText(); }, false, {0, 0, 1, 1}, true, 0},
    {"square-binary.ply", [] { return testing::PlyBinary(); }, false, {0, 0, 1, 1}, true, 0},
    {"square.gltf", [] { return testing::GltfText(); }, true, {0, 0, 1, 1}, false, 2},
    {"square.glb", [] { return testing::Glb(); }, true, {0, 0, 1, 1}, false, 2},
};

// The size check is an EXPECT because the fatal ASSERT macros need a function returning void. It
// therefore does not stop here, and front() needs at least one group. The reference points into
// the mesh, which must outlive it.
const TMeshGroup& OnlyGroup(const TMeshData& mesh) {
    EXPECT_EQ(mesh.groups.size(), 1u);
    return mesh.groups.front();
}

// The position at which a corner of the square ended up, or -1.
int VertexAt(const TMeshGroup& g, float x, float y) {
    // Exact comparison works because -1, 0 and 1 are exact as floats and the square's file needs
    // no transform. Where triangles keep copies of a shared corner, the first copy is returned.
    for (size_t i = 0; i < g.positions.size(); ++i)
        if (g.positions[i].x == x && g.positions[i].y == y && g.positions[i].z == 0) return static_cast<int>(i);
    // Callers assert that the result is not negative before they index with it; as an index, -1
    // would turn into a huge unsigned number.
    return -1;
}

TEST(MeshImport, EveryFormatGivesTheSquare) {
    TTempFolder dir;
    // Written before the loop because the OBJ row takes its red from this library, which has to
    // lie beside the model when that row is imported.
    dir.Write("square.mtl", testing::MtlText());
    for (const TFormatCase& c : kFormats) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.Write(c.file, c.bytes());
        std::unique_ptr<TMeshData> mesh = ImportMeshFile(path, {});
        const TMeshGroup& g = OnlyGroup(*mesh);
        EXPECT_EQ(mesh->TriangleCount(), 2u);
        // The ray structure is counted separately from the mesh, so triangles lost while building
        // it would show here even when the mesh itself is complete.
        EXPECT_EQ(mesh->Bvh().TriangleCount(), 2u);
        EXPECT_EQ(mesh->boundsMin.x, -1);
        EXPECT_EQ(mesh->boundsMin.y, -1);
        EXPECT_EQ(mesh->boundsMax.x, 1);
        EXPECT_EQ(mesh->boundsMax.y, 1);
        EXPECT_EQ(mesh->boundsMin.z, 0);
        EXPECT_EQ(mesh->boundsMax.z, 0);
        // Positions and normals are parallel arrays read with the same vertex index, so their
        // lengths must agree whether the file gave the normals or the import made them.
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
            // This is twice the signed area in the xy plane. For (-1, -1), (1, -1), (1, 1) it is 2
            // * 2 - 0 * 2 = 4; with the last two corners exchanged it would be -4.
            EXPECT_GT((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x), 0);
        }
        const TMeshMaterialInfo& m = mesh->materials[g.material];
        if (c.hasMaterialColor) {
            // Index 0 is the default material, so a colour that came from the file must sit at
            // another index.
            EXPECT_NE(g.material, 0u);
            EXPECT_EQ(m.diffuse.x, c.color.x);
            EXPECT_EQ(m.diffuse.y, c.color.y);
            EXPECT_EQ(m.diffuse.z, c.color.z);
        }
        // Fatal on a mismatch, because the lines below index colors by vertex and an empty array
        // would be read out of range.
        ASSERT_EQ(!g.colors.empty(), c.hasVertexColors);
        if (c.hasVertexColors) {
            const int corner = VertexAt(g, 1, 1);
            ASSERT_GE(corner, 0);
            EXPECT_EQ(g.colors[corner].x, c.color.x);
            EXPECT_EQ(g.colors[corner].y, c.color.y);
            EXPECT_EQ(g.colors[corner].z, c.color.z);
        }
        // texCoords has a slot for each set, and a set the file lacks is left empty. For a row
        // with 1, the first line asks for a filled slot 0 and the second for an empty slot 1.
        ASSERT_EQ(!g.texCoords[0].empty(), c.texCoordSets >= 1);
        ASSERT_EQ(!g.texCoords[1].empty(), c.texCoordSets >= 2);
        if (c.texCoordSets >= 1) {
            // Where the file has the corner (1, 1) at (1, 1) and, in the second set, (0.5, 0.5).
            // glTF counts t from the top of the picture; OpenGL from the bottom.
            const int corner = VertexAt(g, 1, 1);
            ASSERT_GE(corner, 0);
            // Only s is compared, so the direction in which a format counts t does not matter to
            // this check.
            EXPECT_EQ(g.texCoords[0][corner].s, 1);
            if (c.texCoordSets >= 2) {
                EXPECT_EQ(g.texCoords[1][corner].s, 0.5f);
            }
        }
    }
}

TEST(MeshImport, NodeTransformsAreAppliedToThePositions) {
    TTempFolder dir;
    // The offset and the scale are chosen so that their order shows: moving first takes x from
    // -1..1 to 2..4 and then to 4..8, while scaling first would give 1..5.
    const float move[3] = {3, 0, 0};
    // Pair's deduction turns both names into const char*, so the two elements have one type
    // although the literals differ in length. That is what lets them share one braced list.
    for (const auto& [file, bytes] : {std::pair{"moved.gltf", testing::GltfText(move, 2)},
                                      std::pair{"moved.glb", testing::Glb(move, 2)}}) {
        SCOPED_TRACE(file);
        auto mesh = ImportMeshFile(dir.Write(file, bytes), {});
        // (corner + (3, 0, 0)) * 2
        EXPECT_EQ(mesh->boundsMin.x, 4);
        EXPECT_EQ(mesh->boundsMax.x, 8);
        // The move has no y part, so y shows the scale alone: -1 * 2 and 1 * 2.
        EXPECT_EQ(mesh->boundsMin.y, -2);
        EXPECT_EQ(mesh->boundsMax.y, 2);
    }
}

TEST(MeshImport, OptionsCentreAndLeaveOutMaterials) {
    TTempFolder dir;
    // Off the origin by a different amount on each axis, and of a different size on each.
    const std::string box = dir.Write("box.obj", testing::BoxObj({2, -6, 10}, {4, -2, 11}));
    auto centred = ImportMeshFile(box, {.materials = true, .center = true});
    // Half the box's size on each axis: (4 - 2) / 2 = 1, (-2 + 6) / 2 = 2 and (11 - 10) / 2 = 0.5.
    // The box's middle is (3, -4, 10.5), so a mix-up of axes cannot pass unnoticed.
    const TVec3f half{1, 2, 0.5f};
    for (int i = 0; i < 3; ++i) {
        // Exact equality is fair here, since the corners, the middle and the halves are all exact
        // in binary floating point.
        EXPECT_EQ(centred->boundsMin[i], -half[i]) << "axis " << i;
        EXPECT_EQ(centred->boundsMax[i], half[i]) << "axis " << i;
    }
    // After centring, each corner is equally far from the origin: the root of 5.25, about 2.29.
    EXPECT_FLOAT_EQ(centred->radius, std::sqrt(1 + 4 + 0.25f));
    auto asWritten = ImportMeshFile(box, {});
    const TVec3f low{2, -6, 10}, high{4, -2, 11};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(asWritten->boundsMin[i], low[i]) << "axis " << i;
        EXPECT_EQ(asWritten->boundsMax[i], high[i]) << "axis " << i;
    }
    // The radius is measured from the origin and not from the box's middle. The corner (4, -6, 11)
    // gives 16 + 36 + 121 = 173, so about 13.15, although the box itself is small.
    EXPECT_FLOAT_EQ(asWritten->radius, std::sqrt(16 + 36 + 121.0f)) << "the farthest corner";

    const float move[3] = {3, 0, 0};
    const std::string path = dir.Write("moved.glb", testing::Glb(move, 1));
    auto centred2 = ImportMeshFile(path, {.materials = true, .center = true});
    auto plain = ImportMeshFile(path, {.materials = false, .center = false});
    // Leaving materials out still keeps entry 0, so a group's material index stays valid without a
    // special case.
    EXPECT_EQ(plain->materials.size(), 1u) << "only the default material";
    EXPECT_EQ(plain->groups[0].material, 0u);
    // Two imports of the same path must get different serials, so a serial stands for one loaded
    // mesh and not for the file.
    EXPECT_NE(centred2->serial, plain->serial);
}

// The vector must not be zero: the division would give NaN, and a comparison with NaN fails.
// Unit(1, 1, 1) gives about 0.577 on each axis.
TVec3f Unit(float x, float y, float z) {
    const float l = std::sqrt(x * x + y * y + z * z);
    return {x / l, y / l, z / l};
}

// Two quads bent by 10 degrees along their shared edge, on a circle of radius 1 about the z axis
// (columns at 0, 10 and 20 degrees, rows at z 0 and 1). With seam, the quads give the shared
// edge texture coordinates of their own, so the file splits its corners there.
std::string BentStrip(bool seam) {
    // Rows are written one after the other, so vertices 1 to 3 are the columns at z 0 and 4 to 6
    // the same columns at z 1. The shared edge in the middle is therefore 2 to 5, which the face
    // lines below rely on.
    std::string s;
    for (int z = 0; z < 2; ++z)
        for (int column = 0; column < 3; ++column) {
            const double a = column * 10 * M_PI / 180;
            // std::to_string writes six decimals, so the corners lie off the true circle by up to
            // about 5e-7. The tolerances in the test that reads the strip leave room for that.
            s += "v " + std::to_string(std::cos(a)) + " " + std::to_string(std::sin(a)) + " " + std::to_string(z) + "\n";
        }
    s += "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
    // Outwards: counter-clockwise seen from outside the circle.
    s += "f 1/1 2/2 5/3 4/4\n";
    // The first quad uses vt 2 and 3 at vertices 2 and 5. Without a seam the second quad names the
    // same pairs, leaving 6 distinct corners; with it, the quad names vt 1 and 4 there, which
    // makes 8.
    s += seam ? "f 2/1 3/2 6/3 5/4\n" : "f 2/2 3/2 6/3 5/3\n";
    return s;
}

// The angle about the z axis in degrees, with z ignored. For the strip it tells the column, 0, 10
// or 20, whichever row the corner is in.
float AngleOf(const TVec3f& p) { return static_cast<float>(std::atan2(p.y, p.x) * 180 / M_PI); }

// Where a file gives no normals they are made from the winding: one normal per face where faces
// meet at more than the crease angle, one shared normal across flatter corners; normals the file
// gives are kept.
TEST(MeshImport, NormalsMadeAreFlatAtCreasesAndSmoothWithinCurves) {
    TTempFolder dir;
    using TExpected = std::function<TVec3f(const TVec3f& position, const TVec3f& faceNormal)>;
    // An expectation is a function of the corner and its triangle's normal, so the test needs no
    // knowledge of the order in which the import lays out vertices or how it cuts a quad into
    // triangles.
    const TExpected flat = [](const TVec3f&, const TVec3f& n) { return n; };
    // The quads face 5 and 15 degrees, so their average along the shared edge points to 10
    // degrees, straight out from the axis. Columns 0 and 20 belong to one quad each and keep that
    // quad's normal.
    const TExpected smoothMiddle = [](const TVec3f& p, const TVec3f& n) {
        return std::fabs(AngleOf(p) - 10) < 1e-3f ? Unit(p.x, p.y, 0) : n;
    };
    struct TCase {
        const char* name;
        std::string bytes;
        // In degrees. The values sit close to the angle being tested: 89 is just below the 90
        // between box faces, and 10.5 and 9.5 lie on either side of the strip's 10.
        float crease;
        // Counts the vertices after splitting. A flat box needs 6 faces * 4 corners = 24 and a
        // fully smoothed one its 8 corners; a smooth strip has 3 columns * 2 rows = 6, and a
        // creased one 2 quads * 4 = 8.
        size_t vertices;
        TExpected expected;
    } cases[] = {
        // Eight corners shared by six faces: each face keeps its own normal at every corner.
        {"box.obj", testing::BoxObj({-1, -1, -1}, {1, 1, 1}), kDefaultCreaseAngle, 24, flat},
        {"box.obj", testing::BoxObj({-1, -1, -1}, {1, 1, 1}), 89, 24, flat},
        // Smoothed across everything, a corner points out along the diagonal whatever the faces'
        // triangulation.
        {"box.obj", testing::BoxObj({-1, -1, -1}, {1, 1, 1}), 180, 8,
         [](const TVec3f& p, const TVec3f&) { return Unit(p.x, p.y, p.z); }},
        {"strip.obj", BentStrip(false), kDefaultCreaseAngle, 6, smoothMiddle},
        {"strip.obj", BentStrip(false), 10.5f, 6, smoothMiddle},
        {"strip.obj", BentStrip(false), 9.5f, 8, flat},
        {"strip.obj", BentStrip(false), 0, 8, flat},
        // Split by texture coordinates, the bend is still one smooth surface.
        {"seam.obj", BentStrip(true), kDefaultCreaseAngle, 8, smoothMiddle},
        // The file's own normals, whatever the winding says.
        {"given.obj", "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nvn 0 0.6 0.8\nf 1//1 2//1 3//1\n", 0, 3,
         [](const TVec3f&, const TVec3f&) { return TVec3f{0, 0.6f, 0.8f}; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.crease));
        // Fields that the braces do not name keep their defaults, so the crease angle is the one
        // setting that varies between the rows.
        auto mesh = ImportMeshFile(dir.Write(c.name, c.bytes), {.creaseAngle = c.crease});
        const TMeshGroup& g = OnlyGroup(*mesh);
        EXPECT_EQ(g.positions.size(), c.vertices);
        ASSERT_EQ(g.normals.size(), g.positions.size());
        // When a vertex is split at a crease its texture coordinates have to be copied along with
        // it, or the arrays no longer match. Files without any leave the set empty.
        if (!g.texCoords[0].empty()) {
            EXPECT_EQ(g.texCoords[0].size(), g.positions.size());
        }
        for (size_t t = 0; t + 2 < g.indices.size(); t += 3) {
            const TVec3f& a = g.positions[g.indices[t]];
            const TVec3f& b = g.positions[g.indices[t + 1]];
            const TVec3f& p = g.positions[g.indices[t + 2]];
            const TVec3f u{b.x - a.x, b.y - a.y, b.z - a.z}, v{p.x - a.x, p.y - a.y, p.z - a.z};
            // The cross product of two edges points to the side from which the corners run
            // counter-clockwise, which for these shapes is the outside. Its length is twice the
            // triangle's area, so Unit needs triangles that are not degenerate.
            const TVec3f face = Unit(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
            for (int k = 0; k < 3; ++k) {
                const uint32_t i = g.indices[t + k];
                // A shared vertex is visited once for each triangle that uses it, so its single
                // normal has to satisfy each of them. That is how a wrongly shared corner of a
                // flat box would show.
                const TVec3f want = c.expected(g.positions[i], face);
                const TVec3f& got = g.normals[i];
                EXPECT_NEAR(got.x, want.x, 1e-5) << "triangle " << t / 3 << " corner " << k;
                EXPECT_NEAR(got.y, want.y, 1e-5) << "triangle " << t / 3 << " corner " << k;
                EXPECT_NEAR(got.z, want.z, 1e-5) << "triangle " << t / 3 << " corner " << k;
            }
        }
    }
}

// A facet normal that points against the facet's winding (inwards, or zero) gives way to the
// winding's; one on the winding's side is kept as the file gives it.
TEST(MeshImport, StlFacetNormalsAgainstTheWindingFollowTheWinding) {
    TTempFolder dir;
    // The square's winding faces (0, 0, 1). The dot products with it are -1, 0, 0 and 0.8, so
    // tilted alone has a positive one and is the one expected to survive. Sideways covers the
    // border case of exactly zero.
    const float inward[3] = {0, 0, -1}, zero[3] = {0, 0, 0}, sideways[3] = {1, 0, 0}, tilted[3] = {0.6f, 0, 0.8f};
    struct TCase {
        const char* name;
        std::string bytes;
        // The normal expected at each vertex of the mesh. Both facets of a row carry the same one,
        // so a single value is enough.
        TVec3f normal;
    } cases[] = {
        {"outward.stl", testing::StlBinary(-1, testing::kOutward), {0, 0, 1}},
        {"inward.stl", testing::StlBinary(-1, inward), {0, 0, 1}},
        {"inward-text.stl", testing::StlText(inward), {0, 0, 1}},
        {"zero.stl", testing::StlBinary(-1, zero), {0, 0, 1}},
        {"sideways.stl", testing::StlBinary(-1, sideways), {0, 0, 1}},
        {"tilted.stl", testing::StlBinary(-1, tilted), {0.6f, 0, 0.8f}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both entry points are held to the same result, so a rule applied on just one of the two
        // paths would be caught.
        for (bool memory : {false, true}) {
            SCOPED_TRACE(memory ? "from memory" : "from the file");
            auto mesh = memory ? ImportMeshFromMemory(c.bytes.data(), c.bytes.size(), "stl", {})
                               : ImportMeshFile(dir.Write(c.name, c.bytes), {});
            const TMeshGroup& g = OnlyGroup(*mesh);
            EXPECT_EQ(mesh->TriangleCount(), 2u);
            for (const TVec3f& n : g.normals) {
                EXPECT_NEAR(n.x, c.normal.x, 1e-6);
                EXPECT_NEAR(n.y, c.normal.y, 1e-6);
                EXPECT_NEAR(n.z, c.normal.z, 1e-6);
            }
        }
    }
}

// A binary STL's header may begin with "solid" like a text file: the file is binary exactly when
// its size is 84 + 50 x the count at byte 80. Off by a few bytes it is neither, and is refused
// before the text reader sees it.
TEST(MeshImport, StlHeaderBeginningWithSolidIsBinaryOnlyAtTheExactSize) {
    TTempFolder dir;
    const std::string binary = testing::StlBinary(-1, testing::kOutward, "solid square exported as binary");
    // Guards the premise of the rows below: two facets make 184 bytes. Were the helper to write
    // another size, the rows that add or cut bytes would no longer test the boundary.
    ASSERT_EQ(binary.size(), 84u + 50 * 2);
    const std::string text = testing::StlText();
    struct TCase {
        const char* name;
        std::string bytes;
        // For 184 bytes the count must be 2: a count of 1 calls for 134 bytes and a count of 3 for
        // 234. The longer and shorter copies keep the count of 2 but have 180, 183, 185 or 188
        // bytes.
        bool loads;
    } cases[] = {
        {"binary.stl", binary, true},
        {"binary-plus-1.stl", binary + std::string(1, '\0'), false},
        {"binary-plus-4.stl", binary + std::string(4, '\0'), false},
        {"binary-minus-4.stl", binary.substr(0, binary.size() - 4), false},
        {"binary-minus-1.stl", binary.substr(0, binary.size() - 1), false},
        // Counting one triangle fewer or more than the file holds.
        {"binary-count-1.stl", testing::StlBinary(1, testing::kOutward, "solid square"), false},
        {"binary-count-3.stl", testing::StlBinary(3, testing::kOutward, "solid square"), false},
        {"text.stl", text, true},
        {"text-plus-3.stl", text + "\n\n\n", true},
        {"text-minus-3.stl", text.substr(0, text.size() - 3), true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool memory : {false, true}) {
            SCOPED_TRACE(memory ? "from memory" : "from the file");
            try {
                auto mesh = memory ? ImportMeshFromMemory(c.bytes.data(), c.bytes.size(), "stl", {})
                                   : ImportMeshFile(dir.Write(c.name, c.bytes), {});
                // Reached only when nothing was thrown, so it fails the rows that should be
                // refused. The handler below is the mirror image for rows that should load.
                EXPECT_TRUE(c.loads) << "loaded";
                EXPECT_EQ(mesh->TriangleCount(), 2u);
                EXPECT_EQ(mesh->boundsMin.x, -1);
                EXPECT_EQ(mesh->boundsMax.y, 1);
            } catch (const EMeshError& e) {
                EXPECT_FALSE(c.loads) << e.what();
                // Each refused row begins with "solid" but misses the binary size, so it is judged
                // as text, and what stops it is the missing closing word.
                EXPECT_NE(std::string(e.what()).find("does not end with endsolid"), std::string::npos) << e.what();
            }
        }
    }
}

TEST(MeshImport, TextureBytesComeFromBesideTheFile) {
    TTempFolder dir;
    dir.Write("square.mtl", testing::MtlText("skin.png"));
    dir.Write("skin.png", "not really a picture, but bytes");
    auto mesh = ImportMeshFile(dir.Write("square.obj", testing::ObjText()), {});
    const TMeshMaterialInfo& m = mesh->materials[mesh->groups[0].material];
    // The bytes are handed on as they stand in the file. They are no real picture, so the import
    // cannot have decoded them to get here.
    EXPECT_EQ(std::string(m.textureBytes.begin(), m.textureBytes.end()), "not really a picture, but bytes");
    // The name in the material library is relative, but the mesh keeps the full path beside the
    // model.
    EXPECT_EQ(m.textureName, dir.File("skin.png"));

    // The model on disk still names its library and texture; switching materials off has to leave
    // the picture out of the default entry as well.
    auto without = ImportMeshFile(dir.File("square.obj"), {.materials = false});
    EXPECT_TRUE(without->materials[0].textureBytes.empty());

    // Has to come after the imports above, which need the picture. The model and its library stay
    // in place, so the texture is the one thing missing.
    std::remove(dir.File("skin.png").c_str());
    try {
        ImportMeshFile(dir.File("square.obj"), {});
        // FAIL records the failure and returns from the test; it throws nothing, so the handler
        // below does not swallow it.
        FAIL() << "a missing texture must fail the load";
    } catch (const EMeshError& e) {
        EXPECT_NE(std::string(e.what()).find("skin.png"), std::string::npos) << e.what();
    }
}

TEST(MeshImport, FilesAModelNamesComeOnlyFromItsFolderAndTheAllowedOnes) {
    TTempFolder dir;
    // The order matters: mkdir creates a single level, so "model" must exist before "model/sub".
    for (const char* folder : {"model", "model/sub", "outside"})
        ASSERT_EQ(::mkdir(dir.File(folder).c_str(), 0700), 0) << folder;
    dir.Write("model/sub/square.bin", testing::GltfBuffer());
    dir.Write("outside/square.bin", testing::GltfBuffer());
    dir.Write("outside/red.mtl", testing::MtlText());
    dir.Write("outside/skin.png", "picture bytes");
    // The library lies inside the model's folder but names a picture outside it. This makes the
    // two texture rows test a reference reached through another file, with ObjText() itself naming
    // nothing outside.
    dir.Write("model/square.mtl", testing::MtlText("../outside/skin.png"));
    // The link's own name lies inside the folder, so a check of the written path alone would let
    // it through. The matching row expects a refusal, which takes following the link to its
    // target.
    ASSERT_EQ(::symlink(dir.File("outside/square.bin").c_str(), dir.File("model/link.bin").c_str()), 0);
    const std::string outside = dir.File("outside");
    const struct {
        const char* what;
        std::string file, bytes;
        // Extra folders besides the model's own. An entry covers what lies below it, which is why
        // "/" admits everything, while naming model/sub does nothing for a file in outside.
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
        // Each model is written into "model", so "../outside" leads to the sibling folder and
        // "../model/sub" out and back to a place that is permitted.
        const std::string path = dir.Write("model/" + c.file, c.bytes);
        try {
            auto mesh = ImportMeshFile(path, {.materials = true, .center = false, .allowedFolders = c.allowed});
            // An import that succeeds where a refusal was due is reported with the name that
            // should have been stopped.
            EXPECT_TRUE(c.refused.empty()) << "read " << c.refused;
            EXPECT_EQ(mesh->TriangleCount(), 2u);
        } catch (const EMeshError& e) {
            EXPECT_FALSE(c.refused.empty()) << e.what();
            // A leading slash marks the absolute name, for which just the name itself is looked
            // for. Reading index 0 is valid even when refused is empty, since a string ends in a
            // null character there.
            const std::string said = c.refused[0] == '/' ? c.refused : "it names '" + c.refused + "', which is outside";
            EXPECT_NE(std::string(e.what()).find(said), std::string::npos) << e.what();
        }
    }
}

// No folder is created here. The OBJ row names a material library that memory import has no place
// to look for, and it must still give its two triangles instead of failing.
TEST(MeshImport, MemoryImportReadsEveryFormatAndNoOtherFile) {
    for (const TFormatCase& c : kFormats) {
        SCOPED_TRACE(c.file);
        const std::string bytes = c.bytes();
        std::string ext = c.file;
        // The format hint is the extension without its dot: "square-binary.stl" gives "stl".
        // Searching from the end keeps other dots in a name harmless.
        ext = ext.substr(ext.rfind('.') + 1);
        auto mesh = ImportMeshFromMemory(bytes.data(), bytes.size(), ext, {});
        EXPECT_EQ(mesh->TriangleCount(), 2u);
    }
}

// One damaged input. The table says nothing about the outcome, because the test accepts either an
// error or a mesh whose indices are in range.
struct THostileCase {
    const char* name;
    const char* file;
    // Called twice by the test, once for the copy on disk and once for the import from memory, so
    // it must give the same bytes each time.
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
         // Overwrites the total length in the GLB header, which follows the four-byte magic and
         // the four-byte version. The claim becomes about 2 GB while the data stays as it was.
         std::memcpy(s.data() + 8, &huge, 4);
         return s;
     }},
    {"gltf that is not json", "broken.gltf", [] { return std::string("{\"asset\": [[[["); }},
    {"gltf accessor past its buffer", "past.gltf",
     [] {
         std::string s = testing::GltfText();
         const size_t at = s.find("\"count\":6");
         // The text replaced is 9 characters long, quotes and colon included. If the helper's JSON
         // stopped containing it, find would give npos and replace would throw, so the case cannot
         // quietly turn into an ordinary file.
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

// An exception of a type other than EMeshError is not caught here and fails the test, so errors
// from the library or the standard containers must have been translated by the import.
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
            // The whole path is looked for, not just the file's name, so a message can be traced
            // to one file.
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
        const std::string bytes = c.bytes();
        std::string ext = c.file;
        ext = ext.substr(ext.rfind('.') + 1);
        try {
            auto mesh = ImportMeshFromMemory(bytes.data(), bytes.size(), ext, {}, c.file);
            // The same check as for the file: an index equal to the number of positions is already
            // one past the end, and drawing with it would read outside the array.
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
    // One byte over the limit, the smallest size that must be refused. truncate also lengthens a
    // file, and what it adds reads as zeros.
    ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(kMaxMeshFileBytes + 1)), 0);
    struct TCase {
        std::string path;
        // Part of the message that must appear. An empty string is found in any text, so for those
        // rows just the opening with the path is checked.
        std::string reason;
    } cases[] = {
        {dir.File("absent.obj"), "does not exist"},
        {dir.Write("square.3ds", "whatever"), ".gltf, .glb, .obj, .stl, .ply"},
        {dir.File("folder.obj"), "not a regular file"},
        {big, "larger than the limit"},
        {dir.Write("nothing.obj", "# only a comment\n"), ""},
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
            // Ends the whole test at the first file that loads, so the rows after it are not tried
            // in that run.
            FAIL() << "loaded";
        } catch (const EMeshError& e) {
            const std::string message = e.what();
            // Searching backwards from position 0 can match only at the start, which makes this a
            // test for a prefix. The message must open with these words and not merely contain
            // them.
            EXPECT_EQ(message.rfind("Cannot load mesh file '" + c.path + "': ", 0), 0u) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
    }
}

// Nesting the import library would recurse over, one call per level, is measured before it sees
// the file: a deep file is one line of error, never a stack overflow.
TEST(MeshImport, NestingBeyondTheLimitsIsRefusedBeforeImport) {
    TTempFolder dir;
    std::string deepJson = "{\"extras\":";
    for (int i = 0; i < 100000; ++i) deepJson += '[';
    for (int i = 0; i < 100000; ++i) deepJson += ']';
    // The nesting goes in as an extra first key and the rest of the document is left as it was, so
    // the depth of the brackets is the one thing there is to object to.
    deepJson = testing::ReplaceOnce(testing::GltfText(), "{\"asset\"", deepJson + ",\"asset\"");
    std::string twofold;  // each node names the next one twice: 2^24 nodes once imported
    // 24 doublings give 16777216 copies of the last node against a limit of 1048576, which is
    // 2^20. The chain is just 25 nodes deep, so the depth limit does not step in and the count has
    // to be what refuses it.
    for (int i = 0; i < 24; ++i) twofold += "{\"children\":[" + std::to_string(i + 1) + "," + std::to_string(i + 1) + "]},";
    const struct TCase {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"deep.gltf", testing::GltfChain(100000), "node hierarchy is deeper than 256 levels"},
        {"deep.glb", testing::GltfChain(100000, true), "node hierarchy is deeper than 256 levels"},
        {"one-too-deep.gltf", testing::GltfChain(kMaxGltfNodeDepth + 1), "deeper than 256 levels"},
        {"cycle.gltf", testing::GltfSquareWithNodes("{\"children\":[1]},{\"children\":[0],\"mesh\":0}"), "a cycle"},
        {"own-child.gltf", testing::GltfSquareWithNodes("{\"children\":[0],\"mesh\":0}"), "a cycle"},
        {"twofold.gltf", testing::GltfSquareWithNodes(twofold + "{\"mesh\":0}"), "more than 1048576 node instances"},
        {"deep-json.gltf", deepJson, "nests deeper than 128 levels"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Several rows are assembled by helpers that edit text. An empty result would be refused
        // too, but for a reason that has nothing to do with nesting.
        ASSERT_FALSE(c.bytes.empty());
        const std::string path = dir.Write(c.name, c.bytes);
        const std::string hint = std::string(c.name).substr(std::string(c.name).rfind('.') + 1);
        for (bool fromMemory : {false, true}) {
            try {
                // The path is passed as the name to report, so both ways of importing must produce
                // the same message and one comparison serves for both.
                if (fromMemory) ImportMeshFromMemory(c.bytes.data(), c.bytes.size(), hint, {}, path);
                else ImportMeshFile(path, {});
                // Records the failure without returning, so the second way of importing and the
                // remaining rows are still tried.
                ADD_FAILURE() << "loaded, from memory " << fromMemory;
            } catch (const EMeshError& e) {
                const std::string message = e.what();
                // Rebuilds the message from the expected opening and whatever follows "the glTF ",
                // which is 9 characters long. The two are equal only if nothing stands between the
                // path and those words, such as a prefix added by another layer.
                EXPECT_EQ(message, "Cannot load mesh file '" + path + "': the glTF " +
                                       message.substr(message.find("the glTF ") + 9));
                EXPECT_NE(message.find(c.reason), std::string::npos) << message;
                EXPECT_EQ(message.find('\n'), std::string::npos) << message;
            }
        }
    }
    // At the limit the file is drawn, flattened as ever.
    const auto mesh = ImportMeshFile(dir.Write("deepest.gltf", testing::GltfChain(kMaxGltfNodeDepth)), {});
    // The chain of 256 levels passes and the one of 257 above does not, which fixes the limit as
    // inclusive. The square at the end of the chain must still arrive.
    EXPECT_EQ(mesh->TriangleCount(), 2u);
}

// The look at the JSON before import: what it counts and what it refuses, in both glTF versions'
// forms (glTF 1 names its nodes and materials in objects), whatever the strings hold.
TEST(GltfScan, CountsMaterialsAndJudgesTheNodeGraph) {
    const struct TCase {
        // Brackets and quotes inside the strings try to mislead the count: the name "]}" must not
        // close the list, and the escaped quote in a key must not end it. Nodes or children below
        // "extras" are not part of the graph.
        const char* json;
        size_t materials;
        // Part of the refusal expected. For an empty one the test demands that the scan's refusal
        // is exactly empty, and not just that some text is contained in it.
        const char* refusal;  // empty for none
    } cases[] = {
        {R"({"materials":[{},{"name":"]}"},{}],"nodes":[{"children":[1]},{}]})", 3, ""},
        {R"({"materials":{"a":{},"b\"}":{}},"nodes":{"x":{"children":["y"]},"y":{"children":["x"]}}})", 2, "a cycle"},
        {R"({"nodes":{"x":{"children":["y"]},"y":{}},"extras":{"nodes":[{"children":[0]}]}})", 0, ""},
        {R"({"nodes":[{"children":[0]}]})", 0, "a cycle"},
        {R"({"nodes":[{"children":[1,2]},{"children":[2]},{}]})", 0, ""},  // shared, not a cycle
        {R"({"nodes":[{"name":"children","children":[]},{"extras":{"children":[1]}}]})", 0, ""},
        {R"({"materials":[{},{}],"nodes":[{"children":[1]},)", 2, ""},  // cut short: the library's to refuse
        {"", 0, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.json);
        const TGltfScan scan = ScanGltfJson(c.json);
        EXPECT_EQ(scan.materials, c.materials);
        // Looks at the first character, which is the terminating null for an empty string. A
        // containment test would accept any refusal in that case, hence the separate comparison.
        if (*c.refusal) EXPECT_NE(scan.refusal.find(c.refusal), std::string::npos) << scan.refusal;
        else EXPECT_EQ(scan.refusal, "");
    }
    std::string chain;
    // Node i names node i + 1, so 256 links followed by a plain node make a path of 257 nodes, one
    // more than is allowed.
    for (size_t i = 0; i < kMaxGltfNodeDepth; ++i) chain += "{\"children\":[" + std::to_string(i + 1) + "]},";
    EXPECT_NE(ScanGltfJson("{\"nodes\":[" + chain + "{}]}").refusal.find("deeper than 256"), std::string::npos);
    // Cuts off the last link together with its comma. Now 255 links lead to the plain node, which
    // moves up to index 255, so the last reference still points at it and the path is exactly 256
    // nodes long.
    chain.erase(chain.rfind("{\"children"));
    EXPECT_EQ(ScanGltfJson("{\"nodes\":[" + chain + "{}]}").refusal, "");
}

// Points and lines are kept as they are, inside the bounds, and never hit by rays.
TEST(MeshImport, PointsAndLinesAreGroupsOfTheirOwn) {
    TTempFolder dir;
    const std::string corners = "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n";
    // Stops before end_header, so that a row can add colour properties to it or close it at once.
    const std::string plyHeader =
        "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n";
    const struct TCase {
        const char* name;
        std::string bytes;
        TMeshPrimitive primitive;
        // Lines are stored as separate pairs. Six indices make 3 segments as plain lines (6), 5 as
        // a strip (10) and 6 as a loop, which closes (12); the OBJ outline names 5 points, so 4
        // segments (8). Indexed points keep their repeats.
        size_t indices;
        bool colors;
    } cases[] = {
        {"points.gltf", testing::GltfSquare("\"mode\":0", ""), TMeshPrimitive::points, 4, false},
        {"indexed-points.glb", testing::GltfSquare("\"indices\":3,\"mode\":0", "", true), TMeshPrimitive::points, 6, false},
        {"lines.gltf", testing::GltfSquare("\"indices\":3,\"mode\":1", ""), TMeshPrimitive::lines, 6, false},
        {"loop.gltf", testing::GltfSquare("\"indices\":3,\"mode\":2", ""), TMeshPrimitive::lines, 12, false},
        {"strip.gltf", testing::GltfSquare("\"indices\":3,\"mode\":3", ""), TMeshPrimitive::lines, 10, false},
        {"points.obj", corners + "p 1 2 3 4\n", TMeshPrimitive::points, 4, false},
        {"outline.obj", corners + "l 1 2 3 4 1\n", TMeshPrimitive::lines, 8, false},
        {"cloud.ply",
         plyHeader + "property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n"
                     "-1 -1 0 255 0 0\n1 -1 0 0 255 0\n1 1 0 0 0 255\n-1 1 0 255 255 255\n",
         TMeshPrimitive::points, 4, true},
        {"bare-cloud.ply", plyHeader + "end_header\n-1 -1 0\n1 -1 0\n1 1 0\n-1 1 0\n", TMeshPrimitive::points, 4, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto mesh = ImportMeshFile(dir.Write(c.name, c.bytes), {});
        const TMeshGroup& g = OnlyGroup(*mesh);
        EXPECT_EQ(g.primitive, c.primitive);
        EXPECT_EQ(g.indices.size(), c.indices);
        for (uint32_t i : g.indices) EXPECT_LT(i, g.positions.size());
        EXPECT_EQ(g.colors.empty(), !c.colors);
        EXPECT_TRUE(g.normals.empty());  // none in these files: drawn unlit
        // Points and lines add nothing to the triangle count, yet the bounds below must still span
        // the whole square.
        EXPECT_EQ(mesh->TriangleCount(), 0u);
        EXPECT_EQ(mesh->boundsMin.x, -1);
        EXPECT_EQ(mesh->boundsMin.y, -1);
        EXPECT_EQ(mesh->boundsMax.x, 1);
        EXPECT_EQ(mesh->boundsMax.y, 1);
        TMeshBVH::THit hit;
        // One ray goes down through a vertex and the next through the middle of the square.
        // Neither may report a hit, whether from a stored point or line or from a face wrongly
        // filled in between them.
        EXPECT_FALSE(mesh->Bvh().Intersect({1, 1, 10}, {0, 0, -1}, hit));  // straight at a corner
        EXPECT_FALSE(mesh->Bvh().Intersect({0, 0, 10}, {0, 0, -1}, hit));
    }
}

// The library makes a stand-in material for files without any; it is not the file's, so those
// parts are drawn with the mesh object's own (material 0). glTF says which sides show.
TEST(MeshImport, OnlyMaterialsTheFileDefinesAreItsOwn) {
    TTempFolder dir;
    const std::string plainPly = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                                 "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
                                 "end_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    // Adds a second primitive that reuses the positions and indices but names no material, so one
    // file yields both a group with its own material and one that falls back to entry 0.
    const std::string twoPrimitives = testing::ReplaceOnce(
        testing::GltfText(), "\"material\":0}]", "\"material\":0},{\"attributes\":{\"POSITION\":0},\"indices\":3}]");
    const struct TCase {
        const char* name;
        std::string bytes;
        std::vector<std::string> materials;  // the names of the group's materials, "" for material 0
        // Unknown is for formats that do not say. glTF shows one side unless a material declares
        // itself double-sided, and that holds for primitives without a material too.
        TMeshSides sides;
    } cases[] = {
        {"square.stl", testing::StlText(), {""}, TMeshSides::unknown},
        {"square-binary.stl", testing::StlBinary(), {""}, TMeshSides::unknown},
        {"coloured.ply", testing::PlyText(), {""}, TMeshSides::unknown},
        {"plain.ply", plainPly, {""}, TMeshSides::unknown},
        {"plain.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", {""}, TMeshSides::unknown},
        {"plain.gltf", testing::GltfSquare("\"indices\":3", ""), {""}, TMeshSides::one},
        {"plain.glb", testing::GltfSquare("\"indices\":3", "", true), {""}, TMeshSides::one},
        {"two-sided.gltf",
         testing::GltfSquare("\"indices\":3,\"material\":0", "\"materials\":[{\"name\":\"both\",\"doubleSided\":true}]"),
         {"both"}, TMeshSides::two},
        {"partly.gltf", twoPrimitives, {"blue", ""}, TMeshSides::one},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        const auto mesh = ImportMeshFile(dir.Write(c.name, c.bytes), {});
        std::vector<std::string> names;
        for (const TMeshGroup& g : mesh->groups) {
            // Fatal, because the next line indexes materials with this value.
            ASSERT_LT(g.material, mesh->materials.size());
            names.push_back(g.material == 0 ? "" : mesh->materials[g.material].name);
            EXPECT_EQ(g.sides, c.sides);
        }
        // Sorted downwards so that the order of the groups does not matter. An empty name is the
        // smallest, so it goes last, as in {"blue", ""}.
        std::sort(names.begin(), names.end(), std::greater<>());
        EXPECT_EQ(names, c.materials);
    }
}

TEST(MeshImport, EmissionComesFromTheFile) {
    TTempFolder dir;
    const std::string png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNg+M/wHwAEAQH/cetw4QAAAABJRU5ErkJggg==";
    const auto glowing = ImportMeshFile(
        dir.Write("glow.gltf", testing::GltfSquare("\"indices\":3,\"material\":0",
                                                   "\"materials\":[{\"emissiveFactor\":[0,1,0.5]}]")),
        {});
    const TMeshMaterialInfo& m = glowing->materials.at(OnlyGroup(*glowing).material);
    // With no emissive texture the factor is taken over as it stands. The three values differ, so
    // exchanged channels would be noticed.
    EXPECT_EQ(m.emission.x, 0);
    EXPECT_EQ(m.emission.y, 1);
    EXPECT_EQ(m.emission.z, 0.5f);
    EXPECT_FALSE(m.emissiveTexture);
    // Without a base-colour texture the emissive one is the texture.
    const auto label = ImportMeshFile(
        dir.Write("label.gltf",
                  testing::ReplaceOnce(
                      testing::GltfSquare("\"indices\":3,\"material\":0",
                                          "\"materials\":[{\"emissiveFactor\":[1,1,1],\"emissiveTexture\":{\"index\":0}}]"),
                      ",\"buffers\":",
                      ",\"textures\":[{\"source\":0}],\"images\":[{\"uri\":\"data:image/png;base64," + png +
                          "\"}],\"buffers\":")),
        {});
    const TMeshMaterialInfo& l = label->materials.at(OnlyGroup(*label).material);
    // The flag tells that textureBytes holds the emissive picture and not a base colour.
    EXPECT_TRUE(l.emissiveTexture);
    EXPECT_FALSE(l.textureBytes.empty());
    // Here the factor stays at its full 1: the picture itself is kept as the texture, so scaling
    // by its mean as well would dim it twice.
    EXPECT_EQ(l.emission.y, 1);
    // Beside a base-colour texture, the emissive one scales the emission by its mean colour: two
    // white and two black pixels halve it.
    TGLBitmap32 halfLit;
    halfLit.SetBitmapWidth(4);
    halfLit.SetBitmapHeight(1);
    // Four pixels of four bytes each. Bytes 0 to 7 make the first two pixels white; from there on
    // just every fourth byte, the alpha, is 255, which leaves two opaque black pixels.
    for (int i = 0; i < 16; ++i) halfLit.Data()[i] = i < 8 || i % 4 == 3 ? 255 : 0;
    // A real picture is needed this time, since its mean colour cannot be had without decoding it.
    // It must be on disk before the import below, which finds it beside the model.
    SaveBitmap32AsPng(halfLit, dir.File("half.png"));
    const auto both = ImportMeshFile(
        dir.Write("both.gltf",
                  testing::ReplaceOnce(
                      testing::GltfSquare("\"indices\":3,\"material\":0",
                                          "\"materials\":[{\"emissiveFactor\":[1,0.5,0],\"emissiveTexture\":{\"index\":0},"
                                          "\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0}}}]"),
                      ",\"buffers\":", ",\"textures\":[{\"source\":0}],\"images\":[{\"uri\":\"half.png\"}],\"buffers\":")),
        {});
    const TMeshMaterialInfo& b = both->materials.at(OnlyGroup(*both).material);
    EXPECT_FALSE(b.emissiveTexture);
    // Both textures name the same image, so the flag above is what shows that it is kept in its
    // role as base colour.
    EXPECT_FALSE(b.textureBytes.empty());
    // The mean is (1 + 1 + 0 + 0) / 4 = 0.5 in each channel, so the factor (1, 0.5, 0) becomes
    // (0.5, 0.25, 0). The tolerance leaves room for rounding in the averaging; the zero must stay
    // exact.
    EXPECT_NEAR(b.emission.x, 0.5f, 1e-3);
    EXPECT_NEAR(b.emission.y, 0.25f, 1e-3);
    EXPECT_EQ(b.emission.z, 0);
}

}  // namespace
}  // namespace tovaro
