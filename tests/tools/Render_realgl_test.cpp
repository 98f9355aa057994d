// tovaro-render as a user runs it: the program's own description gives the program's first frame;
// the camera and size options and the form's viewer settings decide what is drawn; broken input
// ends in one line, a non-zero status and no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "ToolRun.h"
#include "app/AppFixture.h"
#include <tovaro/base/Version.h>
#include <tovaro/materials/GLBitmap32.h>
#include <tovaro/materials/Picture.h>
#include <tovaro/platform/GLSceneViewer.h>

namespace tovaro {
namespace {

using test::RunTool;
using test::TScratchDir;

const std::string kRender = TOVARO_RENDER_EXE;
const std::string kRotorcraft = std::string(TOVARO_SOURCE_DIR) + "/examples/rotorcraft.desc";

struct TRgb {
    int r, g, b;
};

TRgb PixelAt(const TPicture& picture, int x, int y) {
    const std::uint8_t* p = picture.ScanLine(y) + x * picture.BytesPerPixel();
    return {p[0], p[1], p[2]};
}

// A cube that shows pure red whatever the light (emission only), a camera aimed at it and one
// looking the other way.
const std::string kCubeScene = R"(object GLScene1: TGLScene
  object Cube1: TCube
    Material.FrontProperties.Ambient.Color = {0000000000000000000000000000803F}
    Material.FrontProperties.Diffuse.Color = {0000000000000000000000000000803F}
    Material.FrontProperties.Emission.Color = {0000803F00000000000000000000803F}
  end
  object Aimed: TGLCamera
    TargetObject = Cube1
    Position.Coordinates = {0000000000000000000020410000803F}
  end
  object Away: TGLCamera
    Position.Coordinates = {0000000000000000000020410000803F}
    Direction.Coordinates = {00000000000000000000803F00000000}
  end
end
)";

std::string Indented(const std::string& text) {
    return std::regex_replace(text, std::regex("(^|\n)(?=.)"), "$1  ");
}

// The program's window, read from its embedded description, shows its first frame; the timer is
// stopped before the loop ever runs, so the rotors are where the description puts them.
using RenderOfTheProgramsScene = test::TMainFormTest;

TEST_F(RenderOfTheProgramsScene, MatchesTheProgramsFirstFrame) {
    form->Timer1()->SetEnabled(false);
    ShowAndSettle();
    TGLBitmap32 frame;
    form->GLSceneViewer1()->Buffer()->RenderFrameTo(frame);

    char pattern[] = "/tmp/tovaro-render-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const test::TToolResult run = RunTool(kRender, {kRotorcraft, "-o", dir + "/r.png"}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    TPicture picture;
    picture.LoadFromFile(dir + "/r.png");
    std::filesystem::remove_all(dir);

    ASSERT_EQ(picture.Width(), 513);
    ASSERT_EQ(picture.Height(), 451);
    ASSERT_GE(frame.Width(), 513);
    ASSERT_EQ(frame.Height(), 451);
    // The window's frame and the pbuffer's are drawn by the same rasteriser from the same calls,
    // into buffers of different configurations. The tolerance: every channel within 2/255, and
    // at most 0.1% of the pixels (a few along the thinnest lines) more than 1/255 apart.
    int differing = 0, largest = 0, rotorcraft = 0;
    for (int y = 0; y < 451; ++y) {
        const std::uint8_t* windowRow = frame.ScanLine(450 - y);  // the bitmap's first row is the bottom
        for (int x = 0; x < 513; ++x) {
            const TRgb p = PixelAt(picture, x, y);
            const std::uint8_t* w = windowRow + 4 * x;
            const int d = std::max({std::abs(p.r - w[0]), std::abs(p.g - w[1]), std::abs(p.b - w[2])});
            largest = std::max(largest, d);
            if (d > 1) ++differing;
            if (p.r != 240 || p.g != 240 || p.b != 240) ++rotorcraft;  // clBtnFace is the background
        }
    }
    EXPECT_LE(largest, 2);
    EXPECT_LE(differing, 513 * 451 / 1000) << "largest difference " << largest;
    EXPECT_GT(rotorcraft, 2000) << "the rotorcraft is in the picture";
}

class Render : public TScratchDir {};

// The environment of a run with libEGL taken away (the sanitizers' runtime must then let the
// preloaded library come first).
std::vector<std::string> WithoutLibEGL(std::vector<std::string> changes) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    changes.push_back(std::string("LD_PRELOAD=") + TOVARO_HIDE_EGL);
    changes.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0");
    return changes;
}

TEST_F(Render, WithoutAnXServerEGLDrawsTheSamePictureAsGLX) {
    // The program's scene once through GLX on the virtual display, once with no X server at all.
    test::TToolResult run = Run(kRender, {kRotorcraft, "-o", dir + "/glx.png", "--platform", "glx"});
    ASSERT_EQ(run.status, 0) << run.err;
    run = Run(kRender, {kRotorcraft, "-o", dir + "/egl.png"}, {"DISPLAY", "TOVARO_GL_PLATFORM"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    TPicture glx, egl;
    glx.LoadFromFile(dir + "/glx.png");
    egl.LoadFromFile(dir + "/egl.png");
    ASSERT_EQ(egl.Width(), 513);
    ASSERT_EQ(egl.Height(), 451);
    ASSERT_EQ(glx.Width(), 513);
    ASSERT_EQ(glx.Height(), 451);
    // The tolerance of the comparison with the program's own frame above.
    int differing = 0, largest = 0, rotorcraft = 0;
    for (int y = 0; y < 451; ++y) {
        for (int x = 0; x < 513; ++x) {
            const TRgb a = PixelAt(glx, x, y), b = PixelAt(egl, x, y);
            const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
            largest = std::max(largest, d);
            if (d > 1) ++differing;
            if (b.r != 240 || b.g != 240 || b.b != 240) ++rotorcraft;
        }
    }
    EXPECT_LE(largest, 2);
    EXPECT_LE(differing, 513 * 451 / 1000) << "largest difference " << largest;
    EXPECT_GT(rotorcraft, 2000) << "the rotorcraft is in the picture";
}

TEST_F(Render, ThePlatformThatCannotServeSaysWhy) {
    const std::string scene = Write("cube.desc", kCubeScene);
    const std::string out = dir + "/out.png";
    const struct {
        const char* what;
        std::vector<std::string> options;
        std::vector<std::string> environment;
        int status;
        std::string message;  // regular expression for stderr
    } cases[] = {
        {"GLX asked for without X", {"--platform", "glx"}, {"DISPLAY"}, 1,
         "tovaro-render: Cannot open X display \"\"\n"},
        {"GLX asked for through the environment", {}, {"DISPLAY", "TOVARO_GL_PLATFORM=glx"}, 1,
         "tovaro-render: Cannot open X display \"\"\n"},
        {"neither X nor libEGL", {}, WithoutLibEGL({"DISPLAY", "TOVARO_GL_PLATFORM"}), 1,
         "tovaro-render: No OpenGL for off-screen rendering: GLX: Cannot open X display \"\"; "
         "EGL: .*libEGL\\.so\\.1.*\n"},
        {"EGL asked for without libEGL", {"--platform", "egl"}, WithoutLibEGL({}), 1,
         "tovaro-render: EGL is not available: .*libEGL\\.so\\.1.*\n"},
        // The cube glows without a light; the picture is made, with the warning that says so.
        {"without libEGL, GLX still serves", {}, WithoutLibEGL({"TOVARO_GL_PLATFORM"}), 0,
         "tovaro-render: warning: the scene has no shining light: .*\n"},
        {"a platform the environment does not know", {}, {"TOVARO_GL_PLATFORM=metal"}, 1,
         "tovaro-render: TOVARO_GL_PLATFORM must be \"egl\" or \"glx\", not \"metal\"\n"},
        {"a platform the command line does not know", {"--platform", "metal"}, {}, 2,
         "tovaro-render: bad platform 'metal': egl or glx expected \\(see tovaro-render --help\\)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(out);
        std::vector<std::string> args{scene, "-o", out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const test::TToolResult run = Run(kRender, args, c.environment);
        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(std::regex_match(run.err, std::regex(c.message))) << run.err;
        EXPECT_EQ(std::filesystem::exists(out), c.status == 0);
    }
}

TEST_F(Render, TheCameraAndTheSizeAreTheUsersOrTheDescriptions) {
    const std::string scene = Write("cube.desc", kCubeScene);
    const struct {
        const char* what;
        std::vector<std::string> options;
        int width, height;
        bool red;  // the middle pixel shows the cube
    } cases[] = {
        {"defaults: the first camera, 640 x 480", {}, 640, 480, true},
        {"the camera named", {"--camera", "Away"}, 640, 480, false},
        {"the camera named, in one argument", {"--camera=Aimed"}, 640, 480, true},
        {"the size given", {"--size", "64x48"}, 64, 48, true},
        {"the size given, in one argument", {"--size=63x47"}, 63, 47, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{scene, "-o", dir + "/out.png"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const test::TToolResult run = Run(kRender, args);
        ASSERT_EQ(run.status, 0) << run.err;
        TPicture picture;
        picture.LoadFromFile(dir + "/out.png");
        EXPECT_EQ(picture.Width(), c.width);
        EXPECT_EQ(picture.Height(), c.height);
        const TRgb middle = PixelAt(picture, c.width / 2, c.height / 2);
        if (c.red) EXPECT_TRUE(middle.r == 255 && middle.g == 0 && middle.b == 0) << middle.r << " " << middle.g;
        else EXPECT_FALSE(middle.r == 255 && middle.g == 0 && middle.b == 0);
    }
}

TEST_F(Render, AFrameThatDrawsLitObjectsBlackIsWarnedOfAndStillWritten) {
    // The cube scene has no light: its cube glows by emission alone, and anything lit would be
    // black. The picture is still made; one line says why it may look dark.
    const std::string dark = Write("dark.desc", kCubeScene);
    const test::TToolResult run = Run(kRender, {dark, "-o", dir + "/dark.png", "--size", "32x24"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err,
              "tovaro-render: warning: the scene has no shining light: lit objects are drawn black (add a "
              "TGLLightSource, or turn the buffer's Lighting off)\n");
    EXPECT_TRUE(std::filesystem::exists(dir + "/dark.png"));
    // With a light, or without lighting, nothing to say.
    std::string lit = kCubeScene;
    lit.insert(lit.find("  object Aimed"), "  object Light1: TGLLightSource\n  end\n");
    const test::TToolResult litRun = Run(kRender, {Write("lit.desc", lit), "-o", dir + "/lit.png", "--size", "32x24"});
    ASSERT_EQ(litRun.status, 0) << litRun.err;
    EXPECT_EQ(litRun.err, "");
}

TEST_F(Render, AFormsViewerGivesItsCameraSizeAndBackground) {
    const std::string form = Write("form.desc", "object Main: TSomeonesForm\n"
                                                "  object Viewer: TGLSceneViewer\n"
                                                "    Width = 90\n"
                                                "    Height = 70\n"
                                                "    Camera = Away\n"
                                                "    Buffer.BackgroundColor = clBlack\n"
                                                "  end\n" +
                                                    Indented(kCubeScene) + "end\n");
    test::TToolResult run = Run(kRender, {form, "-o", dir + "/form.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    TPicture picture;
    picture.LoadFromFile(dir + "/form.png");
    ASSERT_EQ(picture.Width(), 90);
    ASSERT_EQ(picture.Height(), 70);
    for (auto [x, y] : {std::pair{0, 0}, {45, 35}, {89, 69}}) {
        const TRgb p = PixelAt(picture, x, y);
        EXPECT_TRUE(p.r == 0 && p.g == 0 && p.b == 0) << x << "," << y << ": " << p.r << " " << p.g << " " << p.b;
    }
    // --camera wins over the viewer's.
    run = Run(kRender, {form, "-o", dir + "/form.png", "--camera", "Aimed"});
    ASSERT_EQ(run.status, 0) << run.err;
    picture.LoadFromFile(dir + "/form.png");
    const TRgb middle = PixelAt(picture, 45, 35);
    EXPECT_TRUE(middle.r == 255 && middle.g == 0 && middle.b == 0);
}

TEST_F(Render, AtAnotherSizeTheFormsViewKeepsItsFramingUnlessPixelsAreAskedFor) {
    // The viewer is 200 x 150; the cube seen from 10 away covers a box in the middle of it.
    const std::string form = Write("form.desc", "object Main: TSomeonesForm\n"
                                                "  object Viewer: TGLSceneViewer\n"
                                                "    Width = 200\n"
                                                "    Height = 150\n"
                                                "    Camera = Aimed\n"
                                                "  end\n" +
                                                    Indented(kCubeScene) + "end\n");
    auto boxAt = [&](const std::vector<std::string>& options) {
        std::vector<std::string> args{form, "-o", dir + "/out.png"};
        args.insert(args.end(), options.begin(), options.end());
        const test::TToolResult run = Run(kRender, args);
        EXPECT_EQ(run.status, 0) << run.err;
        TPicture picture;
        picture.LoadFromFile(dir + "/out.png");
        return test::ForegroundBox(picture);
    };
    const test::TForegroundBox stored = boxAt({});
    ASSERT_GT(stored.right, 0);
    // Within a pixel and a half of the stored view, in its own units.
    auto expectNear = [](double got, double want, const char* side) { EXPECT_NEAR(got, want, 1.5 / 150) << side; };
    for (const char* size : {"100x75", "400x300", "1000x750"}) {
        SCOPED_TRACE(size);
        const test::TForegroundBox box = boxAt({"--size", size});
        expectNear(box.left, stored.left, "left");
        expectNear(box.right, stored.right, "right");
        expectNear(box.top, stored.top, "top");
        expectNear(box.bottom, stored.bottom, "bottom");
    }
    {
        // Twice as wide, as high: the stored view's height fills the picture's, and its width
        // (the cube's width in pixels too) stays as it was, in the middle.
        SCOPED_TRACE("400x150");
        const test::TForegroundBox box = boxAt({"--size", "400x150"});
        expectNear((box.right - box.left) * 2, stored.right - stored.left, "width");
        expectNear(box.top, stored.top, "top");
        expectNear(box.bottom, stored.bottom, "bottom");
    }
    {
        // The camera as stored: every pixel keeps its angle, so the cube keeps its size in pixels
        // and takes half the part of a picture twice as large.
        SCOPED_TRACE("pixels");
        const test::TForegroundBox box = boxAt({"--size", "400x300", "--framing", "pixels"});
        expectNear((box.right - box.left) * 2, stored.right - stored.left, "width");
        expectNear((box.bottom - box.top) * 2, stored.bottom - stored.top, "height");
    }
    const test::TToolResult bad = Run(kRender, {form, "-o", dir + "/out.png", "--framing", "wide"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("bad framing 'wide'"), std::string::npos) << bad.err;
}

TEST_F(Render, BrokenInputGivesOneLineAStatusAndNoFile) {
    const std::string good = Write("cube.desc", kCubeScene);
    const std::string noCamera = Write("nocamera.desc", "object S: TGLScene\n  object C: TCube\n  end\nend\n");
    const std::string syntax = Write("syntax.desc", "object S: TGLScene\n  object C: TCube\n    CubeSize = \nend\n");
    const std::string noScene = Write("noscene.desc", "object F: TForm1\n  object T: TTimer\n  end\nend\n");
    const std::string unknown = Write("unknown.desc", "object S: TGLScene\n  object C: TNoSuchShape\n  end\nend\n");
    const std::string binary = Write("binary.desc", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11));
    const std::string huge = Write("huge.desc", "object S: TGLScene\n  object Ball: TSphere\n    Slices = 2000000000\n"
                                                "    Stacks = 2000000000\n  end\nend\n");
    const std::string lens = Write("lens.desc", "object S: TGLScene\n  object Eye: TGLCamera\n    DepthOfView = -1\n"
                                                "  end\nend\n");
    const std::string kept = Write("kept.png", "old picture");
    const struct {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string message;  // regular expression for the line, after "tovaro-render: "
    } cases[] = {
        {"missing file", {dir + "/none.desc", "-o", dir + "/out.png"}, 1,
         "Cannot open file \".*/none\\.desc\": No such file or directory"},
        {"a directory", {dir, "-o", dir + "/out.png"}, 1, "Cannot open file \".*\": Is a directory"},
        {"syntax", {syntax, "-o", dir + "/out.png"}, 1, ".*/syntax\\.desc, line 4, column 1: Value expected"},
        {"not a description", {binary, "-o", dir + "/out.png"}, 1, ".*/binary\\.desc, line 1, column 1: .*"},
        {"unknown class", {unknown, "-o", dir + "/out.png"}, 1,
         ".*/unknown\\.desc, line 2, column 3: Class TNoSuchShape not found; unknown classes are left out only as components of the description.s root, not inside a component read"},
        {"no scene", {noScene, "-o", dir + "/out.png"}, 1, ".*/noscene\\.desc: the description holds no scene .*"},
        {"a count that would take forever", {huge, "-o", dir + "/out.png"}, 1,
         ".*/huge\\.desc, line 3, column 14: Ball\\.Slices: TSphere\\.Slices must be at most 1024, not 2000000000"},
        {"a lens OpenGL refuses", {lens, "-o", dir + "/out.png"}, 1,
         ".*/lens\\.desc, line 3, column 19: Eye\\.DepthOfView: TGLCamera\\.DepthOfView must be a finite number "
         "greater than 0, not -1"},
        {"no camera", {noCamera, "-o", dir + "/out.png"}, 1, ".*/nocamera\\.desc: the scene has no camera"},
        {"missing camera", {good, "-o", dir + "/out.png", "--camera", "Nobody"}, 1,
         ".*/cube\\.desc: no camera named Nobody"},
        {"not a camera", {good, "-o", dir + "/out.png", "--camera", "Cube1"}, 1,
         ".*/cube\\.desc: Cube1 is a TCube, not a camera"},
        {"unwritable place", {good, "-o", dir + "/no/such/dir/out.png"}, 1,
         "Cannot create file \".*/no/such/dir/out\\.png\": No such file or directory"},
        {"output is a directory", {good, "-o", dir + "/"}, 1, "Cannot create file \".*/\": Is a directory"},
        {"an existing picture stays", {syntax, "-o", kept}, 1, ".*/syntax\\.desc, line 4, column 1: .*"},
        {"no arguments", {}, 2, "no description given \\(see tovaro-render --help\\)"},
        {"no output", {good}, 2, "no output given: -o OUT\\.png \\(see tovaro-render --help\\)"},
        {"output without a value", {good, "-o"}, 2, "option -o needs a value .*"},
        {"bad size", {good, "-o", dir + "/out.png", "--size", "0x10"}, 2,
         "bad size '0x10': WIDTHxHEIGHT expected, each side 1 to 16384 .*"},
        {"unknown option", {good, "-o", dir + "/out.png", "--fast"}, 2, "unknown option --fast .*"},
        {"two descriptions", {good, good, "-o", dir + "/out.png"}, 2, "one description at a time .*"},
    };
    const std::vector<std::string> before = Entries();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const test::TToolResult run = Run(kRender, c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(std::regex_match(run.err, std::regex("tovaro-render: " + c.message + "\n"))) << run.err;
        EXPECT_EQ(Entries(), before) << "nothing written, nothing left behind";
    }
    EXPECT_EQ(test::FileText(kept), "old picture");
}

// Shapes at the most their counts allow draw: the shape covers the middle of the picture in its
// emission red and leaves the corners to the background. Lenses at the extremes the camera
// accepts draw without an OpenGL error (the tool fails on one); what they show is not meaningful.
TEST_F(Render, ShapesAtTheirLimitsAndExtremeLensesDraw) {
    const std::string red = "    Material.FrontProperties.Ambient.Color = {0000000000000000000000000000803F}\n"
                            "    Material.FrontProperties.Diffuse.Color = {0000000000000000000000000000803F}\n"
                            "    Material.FrontProperties.Emission.Color = {0000803F00000000000000000000803F}\n";
    const struct {
        const char* what;
        std::string shape;  // the object's class and settings
        std::string lens;   // extra camera settings
        bool middle;        // the middle is red
        bool corners;       // the corners are red
        bool pictured = true;  // false: only that it draws
    } cases[] = {
        {"sphere", "TSphere\n    Slices = 1024\n    Stacks = 512\n", "", true, false},
        {"cylinder", "TCylinder\n    Slices = 512\n    Stacks = 128\n    Loops = 128\n", "", true, false},
        {"disk", "TDisk\n    Slices = 512\n    Loops = 128\n", "", true, false},
        {"torus without a hole", "TTorus\n    Rings = 1024\n    Sides = 512\n    MajorRadius = 0\n    MinorRadius = 0.5\n", "", true, false},
        {"tiled plane", "TPlane\n    XTiles = 512\n    YTiles = 512\n    Style = []\n", "", true, false},
        {"a depth of view too thin to part the planes", "TCube\n", "    DepthOfView = 1E-30\n", false, false, false},
        {"a scene scale of the largest single", "TCube\n", "    SceneScale = 3.4E38\n", false, false, false},
        {"a focal length of the largest single", "TCube\n", "    FocalLength = 3.4E38\n", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string scene = Write("limit.desc", "object S: TGLScene\n  object Shape: " + c.shape + red +
                                                          "  end\n  object Eye: TGLCamera\n    TargetObject = Shape\n" +
                                                          c.lens +
                                                          "    Position.Coordinates = {0000000000000000000020410000803F}\n"
                                                          "  end\nend\n");
        const test::TToolResult run = Run(kRender, {scene, "-o", dir + "/limit.png", "--size", "80x60"});
        ASSERT_EQ(run.status, 0) << run.err;
        if (!c.pictured) continue;
        TPicture picture;
        picture.LoadFromFile(dir + "/limit.png");
        const TRgb middle = PixelAt(picture, 40, 30);
        EXPECT_EQ(middle.r == 255 && middle.g == 0 && middle.b == 0, c.middle) << middle.r << " " << middle.g;
        for (auto [x, y] : {std::pair{0, 0}, {79, 59}}) {
            const TRgb p = PixelAt(picture, x, y);
            EXPECT_EQ(p.r == 255 && p.g == 0 && p.b == 0, c.corners) << x << "," << y;
        }
    }
}

TEST_F(Render, HelpAndVersion) {
    test::TToolResult run = Run(kRender, {"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string("tovaro-render (Tovaro) ") + kTovaroVersion + "\n");
    for (const char* help : {"--help", "-h"}) {
        run = Run(kRender, {help});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.rfind("Usage: tovaro-render FILE -o OUT.png [--size WxH] [--camera NAME] [--platform egl|glx]\n",
                                0),
                  0u)
            << run.out;
        EXPECT_EQ(run.err, "");
    }
}

}  // namespace
}  // namespace tovaro
