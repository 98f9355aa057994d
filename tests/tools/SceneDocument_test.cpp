// How the tools read a stored description (TSceneDocument): a scene alone, a form of a class this
// program does not know (read without its windows, its handlers left unbound), the program's own
// description file, and the table of inputs that must end in one clear message; with the small
// pieces the tools' command lines and outputs stand on.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include <tovaro/app/Utovaro.h>
#include "common/SceneDocument.h"
#include "common/ToolSupport.h"
#include <tovaro/objects/Cube.h>
#include <tovaro/platform/Timer.h>
#include <tovaro/platform/X11Display.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLNonVisualViewer.h>
#include <tovaro/scene/GLScene.h>

namespace tovaro {
namespace {

namespace fs = std::filesystem;

// Handlers on the scene and an object, and two cameras.
constexpr const char* kScene = R"(object GLScene1: TGLScene
  OnProgress = SceneProgress
  object Cube1: TCube
    OnProgress = CubeProgress
  end
  object Front: TGLCamera
    TargetObject = Cube1
    Position.Coordinates = {0000000000000000000020410000803F}
  end
  object Side: TGLCamera
    TargetObject = Cube1
  end
end
)";

// A form of a class nobody registered, with controls of unknown classes, the viewer nested in
// one of them, a timer with a handler and a component of an unknown class.
constexpr const char* kForm = R"(object MainWindow: TSomeonesForm
  Caption = 'not read'
  OnCreate = FormCreate
  object Panel1: TPanel
    Align = alClient
    object Viewer: TGLSceneViewer
      Width = 320
      Height = 200
      Camera = Side
      Buffer.BackgroundColor = clBlack
      Buffer.Lighting = False
      Buffer.OnChange = ViewerChanged
      OnMouseMove = ViewerMouseMove
    end
  end
  object Database1: TSomeonesDatabase
    Host = 'elsewhere'
  end
  object GLScene1: TGLScene
    object Cube1: TCube
      OnProgress = CubeProgress
    end
    object Front: TGLCamera
      TargetObject = Cube1
    end
    object Side: TGLCamera
      TargetObject = Cube1
    end
  end
  object Timer1: TTimer
    Interval = 10
    OnTimer = Timer1Timer
  end
end
)";

// The scene block names handlers (SceneProgress, CubeProgress) but nothing here could supply them,
// so the read has to go through with those events left empty instead of stopping at an unknown
// name.
TEST(SceneDocument, ASceneAloneIsItsOwnRootAndHandlersStayUnbound) {
    TSceneDocument document(kScene, "scene.desc");
    ASSERT_NE(document.Scene(), nullptr);
    EXPECT_EQ(document.Root(), document.Scene());
    EXPECT_EQ(document.Scene()->Name(), "GLScene1");
    EXPECT_FALSE(document.Scene()->OnProgress());
    // The lookup by name goes through the root, which in this document is the scene itself. The
    // cast to TCube also proves that the object was created as its own class.
    auto* cube = dynamic_cast<TCube*>(document.Root()->FindComponent("Cube1"));
    ASSERT_NE(cube, nullptr);
    EXPECT_FALSE(cube->OnProgress());
    // Front comes before Side in the text, and that order decides which camera is the first one.
    EXPECT_EQ(document.FirstCamera()->Name(), "Front");
    // The coordinates are four little-endian floats: 00002041 is the third, 0x41200000, which is
    // 10, and 0000803F is the fourth, 1.
    EXPECT_EQ(document.FirstCamera()->Position()->AsVec4().z, 10.0f);
    EXPECT_EQ(document.FindCamera("Side")->Name(), "Side");
    // The text holds no viewer, so there is no camera it showed and no size to take over. Null and
    // 0 are the answers then, not an error, and a caller has to choose its own camera and size.
    EXPECT_EQ(document.ViewCamera(), nullptr);
    EXPECT_EQ(document.ViewWidth(), 0);
    EXPECT_EQ(document.ViewHeight(), 0);
}

// The viewer sits inside Panel1, which is itself left out, so this also checks that a viewer's
// settings are found below a control that is never created.
TEST(SceneDocument, AFormOfAnUnknownClassIsReadWithoutItsWindows) {
    TSceneDocument document(kForm, "form.desc");
    ASSERT_NE(document.Scene(), nullptr);
    EXPECT_EQ(document.Scene()->Name(), "GLScene1");
    EXPECT_EQ(document.Root()->Name(), "MainWindow");
    // No class is registered under the form's name, so a plain TComponent takes its place as root
    // and keeps only the name from the text.
    EXPECT_EQ(document.Root()->ClassName(), "TComponent");
    // Controls and unknown classes are left out; the timer is read, its handler unbound.
    EXPECT_EQ(document.Root()->FindComponent("Panel1"), nullptr);
    EXPECT_EQ(document.Root()->FindComponent("Viewer"), nullptr);
    EXPECT_EQ(document.Root()->FindComponent("Database1"), nullptr);
    auto* timer = dynamic_cast<TTimer*>(document.Root()->FindComponent("Timer1"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->Interval(), 10u);
    EXPECT_FALSE(timer->OnTimer());
    // The text gives an interval and a handler name, yet reading must not start the timer.
    EXPECT_FALSE(timer->Running());
    // What the viewer showed: its camera, its size, its buffer's settings.
    ASSERT_NE(document.ViewCamera(), nullptr);
    // The viewer names Side while Front comes first in the text. The two answers differ on purpose
    // of the data, which shows that the view's camera comes from the viewer and not from the order
    // of the cameras.
    EXPECT_EQ(document.ViewCamera()->Name(), "Side");
    EXPECT_EQ(document.FirstCamera()->Name(), "Front");
    EXPECT_EQ(document.ViewWidth(), 320);
    EXPECT_EQ(document.ViewHeight(), 200);
    TGLMemoryViewer viewer(nullptr);
    const TGLSceneBuffer* buffer = viewer.Buffer();
    // These two preconditions keep the later checks meaningful: if a new buffer already had a
    // black background and no lighting, the checks after ApplyViewSettings would pass even if it
    // did nothing.
    ASSERT_NE(buffer->BackgroundColor(), clBlack);
    ASSERT_TRUE(buffer->Lighting());
    // The settings go into the buffer the viewer already has, so the pointer taken before the call
    // sees the new values.
    document.ApplyViewSettings(viewer);
    EXPECT_EQ(buffer->BackgroundColor(), clBlack);
    EXPECT_FALSE(buffer->Lighting());
    EXPECT_EQ(viewer.Camera(), nullptr) << "the camera is the caller's choice";
    // No window, so no display either.
    EXPECT_FALSE(X11DisplayIsOpen());
}

// The viewer gives only its alignment. With alClient and no width or height of its own, it takes
// the form's ClientWidth and ClientHeight, here 300 by 100.
TEST(SceneDocument, AnAlignedViewerWithoutASizeTakesTheFormsClientArea) {
    TSceneDocument document(R"(object F: TForm
  ClientWidth = 300
  ClientHeight = 100
  object V: TGLSceneViewer
    Align = alClient
  end
  object S: TGLScene
  end
end
)",
                            "f.desc");
    EXPECT_EQ(document.ViewWidth(), 300);
    EXPECT_EQ(document.ViewHeight(), 100);
}

TEST(SceneDocument, TheProgramsDescriptionFileIsTheEmbeddedOneAndReadsWithoutTheProgram) {
    const std::string path = std::string(TOVARO_SOURCE_DIR) + "/examples/rotorcraft.desc";
    const std::string text = ReadDescriptionFile(path);
    // The comparison sits inside EXPECT_TRUE so that a difference prints the short message below;
    // EXPECT_EQ would print both texts as well.
    EXPECT_TRUE(text == MainFormDescription())
        << "examples/rotorcraft.desc differs from src/app/Utovaro.desc; copy it over again";

    TSceneDocument document(text, path);
    EXPECT_EQ(document.Scene()->Name(), "GLScene1");
    EXPECT_EQ(document.Root()->ClassName(), "TComponent") << "read as a container, not as TForm1";
    ASSERT_NE(document.ViewCamera(), nullptr);
    EXPECT_EQ(document.ViewCamera()->Name(), "GLCamera1");
    EXPECT_EQ(document.ViewWidth(), 513);
    EXPECT_EQ(document.ViewHeight(), 451);
    EXPECT_NE(document.Root()->FindComponent("Rotor2"), nullptr);
    EXPECT_FALSE(X11DisplayIsOpen());
}

// One row of the table: a label for the failure trace, the text to read, and the message expected
// for it.
struct TBadInput {
    const char* what;
    const char* text;
    const char* message;  // regular expression the whole message must match
};

TEST(SceneDocument, BadDescriptionsEndInOneMessageWithTheirPlace) {
    const TBadInput cases[] = {
        {"empty", "", R"(bad\.desc, line 1, column 1: 'object' expected)"},
        {"unclosed block", "object S: TGLScene\n  object C: TCube\n  end\n",
         R"(bad\.desc, line 4, column 1: 'end' expected.*line 1 is not closed)"},
        {"unknown class in the scene", "object S: TGLScene\n  object C: TNoSuchCube\n  end\nend\n",
         R"(bad\.desc, line 2, column 3: Class TNoSuchCube not found; unknown classes are left out only as components of the description.s root, not inside a component read)"},
        {"bad value in the scene", "object S: TGLScene\n  object C: TCube\n    CubeSize = 'big'\n  end\nend\n",
         R"(bad\.desc, line 3, column 16: C\.CubeSize: binary data \{\.\.\.\} expected)"},
        {"unknown property", "object S: TGLScene\n  object C: TCube\n    Colour = 3\n  end\nend\n",
         R"(bad\.desc, line 3, column 5: C\.Colour: TCube has no property Colour)"},
        {"dangling reference", "object S: TGLScene\n  object K: TGLCamera\n    TargetObject = Gone\n  end\nend\n",
         R"(bad\.desc, line 3, column 20: .*unresolved reference to Gone)"},
        {"form without a scene", "object F: TForm1\n  object T: TTimer\n  end\nend\n",
         R"(bad\.desc: the description holds no scene .*)"},
        {"viewer naming a missing camera",
         "object F: TForm1\n  object V: TGLSceneViewer\n    Camera = Nobody\n  end\n  object S: TGLScene\n  end\nend\n",
         R"(bad\.desc, line 3, column 14: .*unresolved reference to Nobody)"},
        {"bad buffer setting",
         "object F: TForm1\n  object V: TGLSceneViewer\n    Buffer.Lighting = 7\n  end\n  object S: TGLScene\n  end\nend\n",
         R"(bad\.desc, line 3, column 23: V\.Buffer\.Lighting: True or False expected)"},
        {"trailing text", "object S: TGLScene\nend\nend\n", R"(bad\.desc, line 3, column 1: End of description expected)"},
        {"a non-component root", "object X: TGLColor\nend\n", R"(bad\.desc: the description holds no scene .*)"},
    };
    for (const TBadInput& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            // The error must come out of the constructor, references included, so no half-read
            // document reaches a caller. An exception of a type other than EReadError passes the
            // handler below and fails the test.
            TSceneDocument document(c.text, "bad.desc");
            ADD_FAILURE() << "read without error";
        } catch (const EReadError& e) {
            const std::string message = e.what();
            // regex_match needs the pattern to cover the whole message, so extra text before or
            // after it fails too.
            EXPECT_TRUE(std::regex_match(message, std::regex(c.message))) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}

// The document itself is good here; only the choice of a camera fails. A missing name and a name
// that belongs to another class get different messages, and neither has a line or column because
// the text has already been read.
TEST(SceneDocument, CameraChoicesThatFailSayWhy) {
    TSceneDocument document(kScene, "scene.desc");
    struct TCase {
        const char* name;
        const char* message;
    } cases[] = {
        {"Nobody", "scene.desc: no camera named Nobody"},
        {"Cube1", "scene.desc: Cube1 is a TCube, not a camera"},
    };
    for (const TCase& c : cases) {
        try {
            document.FindCamera(c.name);
            ADD_FAILURE() << c.name;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // A scene without a camera still reads without error, unlike a form without a scene. The
    // failure comes only when a camera is asked for.
    TSceneDocument empty("object S: TGLScene\n  object C: TCube\n  end\nend\n", "empty.desc");
    try {
        empty.FirstCamera();
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "empty.desc: the scene has no camera");
    }
}

class ToolFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tovaro-tools-XXXXXX";
        // mkdtemp writes the generated name over the X's, so the pattern has to be a writable
        // array and not a pointer to a literal.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        ::chmod(dir.c_str(), 0700);
        fs::remove_all(dir);
    }
    // The iterator skips only "." and "..", so a leftover temporary is counted even if its name
    // starts with a dot.
    int Entries() const { return static_cast<int>(std::distance(fs::directory_iterator(dir), {})); }
    std::string dir;
};

TEST_F(ToolFiles, ReadingRefusesWhatIsNotAReadableRegularFile) {
    const std::string fifo = dir + "/fifo";
    // Opening a fifo for reading normally waits for a writer. None exists here, so a reader that
    // opened it in the plain way would hang instead of reporting an error.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string cases[][2] = {
        {dir + "/missing.desc", "Cannot open file \"" + dir + "/missing.desc\": No such file or directory"},
        {dir, "Cannot open file \"" + dir + "\": Is a directory"},
        {fifo, "Cannot open file \"" + fifo + "\": not a regular file"},
    };
    for (const auto& [path, message] : cases) {
        try {
            ReadDescriptionFile(path);
            ADD_FAILURE() << path;
        } catch (const EFOpenError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes it
    // before the text is read back.
    std::ofstream(dir + "/ok.desc") << kScene;
    EXPECT_EQ(ReadDescriptionFile(dir + "/ok.desc"), kScene);
}

TEST_F(ToolFiles, AnOutputAppearsOnlyWhenCommitted) {
    const std::string path = dir + "/out.png";
    {
        // The inner block sets the lifetime: output is destroyed at its end without a Commit, and
        // the count after it shows that the temporary went too.
        TAtomicOutput output(path);
        std::ofstream(output.TemporaryPath()) << "half";
        EXPECT_FALSE(fs::exists(path));
    }
    EXPECT_EQ(Entries(), 0) << "an output never committed leaves nothing";

    // An existing file checks that Commit replaces what stands at the path.
    std::ofstream(path) << "old";
    {
        TAtomicOutput output(path);
        std::ofstream(output.TemporaryPath()) << "new";
        output.Commit();
    }
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
    // One entry means that the temporary no longer stands beside the result.
    EXPECT_EQ(Entries(), 1);
    // The mode any new file gets, not the private one of a temporary file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // umask can only be read by setting it, so it was set to 0 and put back at once. With a mask
    // of 022 the expected mode is 0666 & ~022 = 0644, while mkstemp-style temporaries have 0600.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(ToolFiles, AnOutputThatCannotBeCreatedSaysSoAtOnce) {
    const std::string cases[][2] = {
        {dir + "/no/such/dir/out.png", "Cannot create file \"" + dir + "/no/such/dir/out.png\": No such file or directory"},
        {dir + "/", "Cannot create file \"" + dir + "/\": Is a directory"},
    };
    for (const auto& [path, message] : cases) {
        try {
            // Construction alone must fail, before anything is written or committed, so a tool
            // learns of a bad path before it does its work.
            TAtomicOutput output(path);
            ADD_FAILURE() << path;
        } catch (const EFOpenError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

// Both numbers must be at least 1, and 16384 passes as a width where 16385 does not. The area is
// limited as well: 8192x8192 (67108864 pixels) passes, 16384x16384 (268435456) does not. Either
// case of the x will do, but signs, spaces, a third number or a value too large for 32 bits are
// refused.
TEST(ToolSupport, SizesAreWidthByHeightWithinThePictureLimits) {
    const struct {
        const char* text;
        bool ok;
        int width, height;
    } cases[] = {
        {"640x480", true, 640, 480}, {"1x1", true, 1, 1},         {"16384X2", true, 16384, 2},
        {"8192x8192", true, 8192, 8192}, {"16384x16384", false, 0, 0}, {"0x5", false, 0, 0},
        {"16385x1", false, 0, 0},    {"x", false, 0, 0},          {"12", false, 0, 0},
        {"-3x4", false, 0, 0},       {"+3x4", false, 0, 0},       {"3x4x5", false, 0, 0},
        {"3 x4", false, 0, 0},       {"", false, 0, 0},           {"99999999999x1", false, 0, 0},
    };
    for (const auto& c : cases) {
        // Both start at 0 for each row, so a refused text must leave 0 in them and no half-parsed
        // width such as the 3 of "3x4x5".
        std::int32_t w = 0, h = 0;
        EXPECT_EQ(ParseSize(c.text, w, h), c.ok) << c.text;
        EXPECT_EQ(w, c.width) << c.text;
        EXPECT_EQ(h, c.height) << c.text;
    }
    // Each line break character becomes one space, so "\r\n" gives two and the length stays the
    // same.
    EXPECT_EQ(OneLine("a\nb\r\nc"), "a b  c");
}

}  // namespace
}  // namespace tovaro
