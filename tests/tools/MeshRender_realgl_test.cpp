// tovaro-render given a mesh file instead of a description: the mesh framed in the middle of the
// picture in its own colours, the background around it; a file that cannot be read is one line
// naming it, status 1 and no picture.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "ToolRun.h"
#include <tovaro/materials/Picture.h>
#include "meshes/MeshFiles.h"

namespace tovaro {
namespace {

class MeshRender : public test::TScratchDir {
protected:
    struct TRgb {
        int r, g, b;
    };
    static TRgb PixelAt(const TPicture& picture, int x, int y) {
        const std::uint8_t* p = picture.ScanLine(y) + x * picture.BytesPerPixel();
        return {p[0], p[1], p[2]};
    }
};

TEST_F(MeshRender, AMeshFileIsFramedInTheMiddle) {
    const struct {
        std::string path;
        int channel;  // the strongest channel at the centre: 2 blue; -1 only "not the background"
    } cases[] = {
        {Write("square.glb", testing::Glb()), 2},
        {std::string(TOVARO_SOURCE_DIR) + "/examples/meshes/house.glb", -1},
        {std::string(TOVARO_SOURCE_DIR) + "/examples/meshes/vase.obj", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string out = dir + "/out.png";
        const test::TToolResult run = Run(TOVARO_RENDER_EXE, {c.path, "-o", out});
        ASSERT_EQ(run.status, 0) << run.err;
        TPicture picture;
        picture.LoadFromFile(out);
        ASSERT_EQ(picture.Width(), 640);
        ASSERT_EQ(picture.Height(), 480);
        const TRgb corner = PixelAt(picture, 2, 2);
        const TRgb centre = PixelAt(picture, 320, 240);
        EXPECT_TRUE(centre.r != corner.r || centre.g != corner.g || centre.b != corner.b);
        if (c.channel == 2) {
            EXPECT_GT(centre.b, centre.r + 40);
            EXPECT_GT(centre.b, centre.g + 20);
        }
        // The whole mesh is in the picture: the border is background all round.
        for (int x = 0; x < 640; x += 7)
            for (int y : {0, 479}) {
                const TRgb p = PixelAt(picture, x, y);
                EXPECT_TRUE(p.r == corner.r && p.g == corner.g && p.b == corner.b) << x << ", " << y;
            }
    }
}

// The engine's angle of view grows with the picture's size in pixels; the tool keeps the framing
// made for 640 x 480 at every size: no crop when small, no speck when large.
TEST_F(MeshRender, AMeshIsFramedAlikeAtEverySize) {
    const std::string cube = Write("cube.stl", testing::StlBinary());
    test::TForegroundBox reference;
    for (auto [width, height] : {std::pair{640, 480}, {160, 120}, {320, 240}, {2000, 1500}}) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        SCOPED_TRACE(size);
        const std::string out = dir + "/" + size + ".png";
        const test::TToolResult run = Run(TOVARO_RENDER_EXE, {cube, "-o", out, "--size", size});
        ASSERT_EQ(run.status, 0) << run.err;
        TPicture picture;
        picture.LoadFromFile(out);
        const test::TForegroundBox box = test::ForegroundBox(picture);
        ASSERT_GT(box.right, 0) << "the mesh shows";
        EXPECT_FALSE(box.touchesBorder);
        if (width == 640) {
            reference = box;
            EXPECT_GT(box.right - box.left, 0.25) << "not a speck";
            continue;
        }
        // Within two pixels of the smallest picture.
        for (auto [got, want] : {std::pair{box.left, reference.left}, {box.right, reference.right},
                                 {box.top, reference.top}, {box.bottom, reference.bottom}})
            EXPECT_NEAR(got, want, 2.0 / 120);
    }
}

// The example scene names its meshes relative to its own folder; the tool runs elsewhere.
TEST_F(MeshRender, TheExampleSceneFindsItsMeshesBesideIt) {
    const std::string out = dir + "/scene.png";
    const test::TToolResult run =
        Run(TOVARO_RENDER_EXE, {std::string(TOVARO_SOURCE_DIR) + "/examples/mesh_scene.desc", "-o", out});
    ASSERT_EQ(run.status, 0) << run.err;
    TPicture picture;
    picture.LoadFromFile(out);
    // The house on the left (red roof), the vase on the right (blue).
    int red = 0, blue = 0;
    for (int y = 0; y < picture.Height(); y += 4)
        for (int x = 0; x < picture.Width(); x += 4) {
            const TRgb p = PixelAt(picture, x, y);
            if (x < 320 && p.r > p.g + 60 && p.r > p.b + 60) ++red;
            if (x >= 320 && p.b > p.r + 60 && p.b > p.g + 30) ++blue;
        }
    EXPECT_GT(red, 50);
    EXPECT_GT(blue, 50);
}

TEST_F(MeshRender, FilesFromOutsideTheModelsFolderNeedAnAllowedFolder) {
    std::filesystem::create_directories(dir + "/model");
    std::filesystem::create_directories(dir + "/outside");
    Write("outside/square.bin", testing::GltfBuffer());
    const std::string model = Write("model/square.gltf", testing::GltfJson("../outside/square.bin", testing::kNoMove, 1));
    const std::string out = dir + "/out.png";
    test::TToolResult run = Run(TOVARO_RENDER_EXE, {model, "-o", out});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(std::regex_match(run.err, std::regex("tovaro-render: Cannot load mesh file '.*/square\\.gltf': it names "
                                                     "'\\.\\./outside/square\\.bin', which is outside .*\n")))
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(out));
    run = Run(TOVARO_RENDER_EXE, {model, "-o", out, "--allow-folder", dir + "/outside"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(out));
}

TEST_F(MeshRender, AMeshThatCannotBeReadIsOneLineAndNoPicture) {
    const std::string broken = Write("broken.glb", "glTF, but not really");
    const test::TToolResult run = Run(TOVARO_RENDER_EXE, {broken, "-o", dir + "/out.png"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(std::regex_match(run.err, std::regex("tovaro-render: Cannot load mesh file '.*/broken\\.glb': .+\n")))
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.png"));
}

}  // namespace
}  // namespace tovaro
