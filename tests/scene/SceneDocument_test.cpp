// Descriptions opened as documents: read whatever the root and the unknown components are, edit
// objects found by name, save with everything not read kept as it was. The shipped rotorcraft
// description (a form of the Tovaro program) is the main fixture; small hand-written forms show
// the formatting and the parts that must survive untouched.
#include <tovaro/scene/SceneDocument.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include <tovaro/base/Exceptions.h>
#include <tovaro/base/VectorGeometry.h>
#include <tovaro/core/GLCoordinates.h>
#include <tovaro/component/DescriptionReader.h>
#include <tovaro/objects/Cube.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLScene.h>

namespace tovaro {
namespace {

// The shipped description, found from the tests' data folder (<source>/tests/data).
const std::string kRotorcraft = [] {
    const std::string data = TOVARO_TEST_DATA_DIR;
    return data.substr(0, data.rfind("/tests/")) + "/examples/rotorcraft.desc";
}();

// A form of a program this one does not know, formatted by hand (odd indentation, blank lines,
// values the writer would write otherwise), with a handler inside the scene.
const char* const kForeignForm =
    "object Main:   TSomeoneElsesForm\n"
    "  Caption = 'Editor'   \n"
    "  object Panel1: TSomePanel\n"
    "    object Inner: TSomeGauge\n"
    "      Level = $10\n"
    "    end\n"
    "  end\n"
    "\n"
    "    object Scene: TGLScene\n"
    "    OnProgress = SceneProgress\n"
    "      object Box: TCube\n"
    "        Position.Coordinates = {0000803F00000000000000000000803F}\n"
    "      end\n"
    "      object Cam: TGLCamera\n"
    "        TargetObject = Box\n"
    "      end\n"
    "  end\n"
    "  Width = 300\n"
    "  object Status: TSomeStatusBar\n"
    "    SimpleText = 'ready'\n"
    "  end\n"
    "end\n";

TEST(SceneDocument, AnUntouchedDescriptionIsWrittenBackByteForByte) {
    std::string crlf = kForeignForm;
    for (std::size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2)) crlf.insert(at, "\r");
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"the rotorcraft", ReadDescriptionFile(kRotorcraft)},
        {"a foreign form", kForeignForm},
        {"CR LF line ends", crlf},
        {"a scene alone, odd spacing", "object S : TGLScene\n object C: TGLCamera\n   FocalLength = 50.0\n end\nend"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TSceneDocument document(c.text, "x.desc");
        EXPECT_EQ(document.SaveToString(), c.text);
        EXPECT_EQ(document.Text(), c.text);
    }
}

TEST(SceneDocument, TheRotorcraftIsEditedSavedAndReadBack) {
    const std::string original = ReadDescriptionFile(kRotorcraft);
    // The reader alone cannot: the form's class belongs to the program, and its message says
    // where to turn.
    std::string text;
    TVec4f bladeUp{};
    {
        TSceneDocument document(original, kRotorcraft);
        ASSERT_NE(document.Scene(), nullptr);
        EXPECT_EQ(document.Scenes().size(), 1u);
        // Nested three levels down, made by the reader, not owned by the scene.
        TGLBaseSceneObject* blade = document.FindObject("Pale12");
        ASSERT_NE(blade, nullptr);
        EXPECT_EQ(blade->Parent()->Name(), "Rotor2");
        EXPECT_EQ(document.FindObject("NoSuchThing"), nullptr);
        EXPECT_EQ(document.ViewCamera(), document.FindCamera("GLCamera1"));
        blade->SetRollAngle(33);  // turns its up vector, which is what is stored
        bladeUp = blade->Up()->AsVec4();
        document.FindObject("Sphere1")->SetVisible(false);
        text = document.SaveToString();
    }
    ASSERT_NE(text, original);
    // The form, its viewer and its handlers are as they were; only the scene's block changed.
    const std::size_t scene = original.find("  object GLScene1: TGLScene");
    const std::size_t timer = original.find("  object Timer1: TTimer");
    ASSERT_NE(scene, std::string::npos);
    EXPECT_EQ(text.substr(0, scene), original.substr(0, scene));
    const std::string tail = original.substr(timer - 1);  // from the line break before the timer
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_NE(text.find("OnKeyPress = FormKeyPress"), std::string::npos);
    EXPECT_NE(text.find("OnTimer = Timer1Timer"), std::string::npos);

    TSceneDocument reread(text, "saved.desc");
    EXPECT_TRUE(Vec4Equal(reread.FindObject("Pale12")->Up()->AsVec4(), bladeUp));
    EXPECT_FALSE(reread.FindObject("Sphere1")->Visible());
    EXPECT_TRUE(reread.FindObject("Cylinder1")->Visible());
    EXPECT_EQ(reread.SaveToString(), text);
}

TEST(SceneDocument, HandlersInsideAnEditedComponentAreKeptAndForeignPartsUntouched) {
    TSceneDocument document(kForeignForm, "form.desc");
    auto* box = dynamic_cast<TCube*>(document.FindObject("Box"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(document.FindCamera("Cam")->TargetObject(), box);
    box->SetCubeWidth(3);
    const std::string text = document.SaveToString();
    // The writer's form of the scene, moved in to where the block stood, with its handler.
    EXPECT_NE(text.find("    object Scene: TGLScene\n      OnProgress = SceneProgress\n      object Box: TCube\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("CubeSize"), std::string::npos) << text;
    // What was not read: every byte of it.
    for (const char* kept : {"object Main:   TSomeoneElsesForm\n  Caption = 'Editor'   \n  object Panel1: TSomePanel\n",
                             "      Level = $10\n", "  Width = 300\n  object Status: TSomeStatusBar\n    SimpleText = 'ready'\n  end\nend\n"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept;
    TSceneDocument reread(text, "form.desc");
    EXPECT_FLOAT_EQ(dynamic_cast<TCube*>(reread.FindObject("Box"))->CubeWidth(), 3);
    EXPECT_EQ(reread.FindCamera("Cam")->TargetObject(), reread.FindObject("Box"));
}

TEST(SceneDocument, ComponentsAddedAndFreedInTheRootAreSaved) {
    TSceneDocument document(kForeignForm, "form.desc");
    auto* extra = new TGLScene(document.Root());
    extra->SetName("Second");
    extra->ObjectRoot()->CreateChild<TCube>()->SetName("Crate");
    const std::string added = document.SaveToString();
    TSceneDocument withExtra(added, "form.desc");
    ASSERT_EQ(withExtra.Scenes().size(), 2u);
    EXPECT_NE(withExtra.FindObject("Crate"), nullptr);
    EXPECT_EQ(added.substr(added.size() - 4), "end\n");

    delete document.Scene();
    delete extra;
    const std::string removed = document.SaveToString();
    EXPECT_EQ(removed.find("TGLScene"), std::string::npos) << removed;
    EXPECT_NE(removed.find("object Status: TSomeStatusBar"), std::string::npos) << removed;
    EXPECT_NE(removed.find("object Panel1: TSomePanel"), std::string::npos) << removed;
}

TEST(SceneDocument, TheReadersUnknownClassMessageSaysWhatToDo) {
    // The message the shipped rotorcraft gets from the reader in a program without its form's class.
    try {
        ReadRootDescription("object X: TNoSuchForm\nend\n");
        ADD_FAILURE() << "read an unknown class";
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(),
                     "Line 1, column 1: Class TNoSuchForm not found; to read descriptions with classes this program "
                     "does not know, use TSceneDocument");
    }
}

TEST(SceneDocument, SavingToAFileReplacesItWhole) {
    char dir[] = "/tmp/scene-document-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/form.desc";
    TSceneDocument document(kForeignForm, "form.desc");
    document.SaveToFile(path);
    EXPECT_EQ(ReadDescriptionFile(path), kForeignForm);
    document.FindObject("Box")->SetVisible(false);
    document.SaveToFile(path);
    EXPECT_FALSE(TSceneDocument::FromFile(path)->FindObject("Box")->Visible());
    EXPECT_THROW(document.SaveToFile(std::string(dir) + "/missing/form.desc"), EFOpenError);
    std::remove(path.c_str());
    rmdir(dir);
}

}  // namespace
}  // namespace tovaro
