// A stored description edited in code and saved: the rotorcraft of the Tovaro program.
//
//   edit_description         reads examples/rotorcraft.desc, writes rotorcraft-edited.desc
//
// rotorcraft.desc is the description of the Tovaro program's whole main window: a form of class
// TForm1, its scene viewer, its timer and the scene. This program knows none of the window's
// classes, so the plain reader (ReadRootDescription) refuses the file ("Class TForm1 not found").
// A scene document reads what it knows (the scene and everything in it) and keeps the rest as
// text, so the file can be edited and saved without losing anything.
//
// The program makes the sphere of the cockpit red and the camera's lens longer, saves, and
// checks the result: the edits are there when the saved file is read again, and the parts the
// program never understood (the form's caption, the timer) are still there as they were.
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

#include <tovaro/Tovaro.h>

using namespace tovaro;

int main() {
    const std::string source = std::string(TOVARO_EXAMPLES_DIR) + "/rotorcraft.desc";
    const std::string edited = "rotorcraft-edited.desc";
    try {
        // Errors in the description (in the parts that are read) raise EReadError with the
        // file, line and column.
        auto document = TSceneDocument::FromFile(source);
        std::printf("read %s: scene %s\n", source.c_str(), document->Scene()->Name().c_str());

        // An untouched document saves back byte for byte.
        if (document->SaveToString() != document->Text()) {
            std::fprintf(stderr, "an untouched document did not save back as it was read\n");
            return 1;
        }

        // Objects are found by name anywhere in the document's scenes (null when there is none);
        // CheckedCast raises an error when the object is of another class.
        auto* sphere = CheckedCast<TSphere>(document->FindObject("Sphere1"));
        auto* camera = CheckedCast<TGLCamera>(document->FindObject("GLCamera1"));
        if (!sphere || !camera) {
            std::fprintf(stderr, "the description has no Sphere1 or no GLCamera1\n");
            return 1;
        }
        sphere->Material()->FrontProperties()->Diffuse()->SetColorValue({0.9f, 0.1f, 0.1f, 1});
        camera->SetFocalLength(150);
        document->SaveToFile(edited);  // written to a temporary file first, then renamed
        std::printf("wrote %s\n", edited.c_str());

        // Read the saved file again and check what came back.
        auto again = TSceneDocument::FromFile(edited);
        const TVec4f red =
            CheckedCast<TSphere>(again->FindObject("Sphere1"))->Material()->FrontProperties()->Diffuse()->ColorValue();
        const float focal = CheckedCast<TGLCamera>(again->FindObject("GLCamera1"))->FocalLength();
        if (std::fabs(red[0] - 0.9f) > 1e-6f || std::fabs(red[1] - 0.1f) > 1e-6f || focal != 150) {
            std::fprintf(stderr, "the edits did not survive saving\n");
            return 1;
        }
        const std::string& text = again->Text();
        for (const char* kept : {"object Form1: TForm1", "Caption = 'Tovaro rotorcraft", "object Timer1: TTimer",
                                 "OnTimer = Timer1Timer", "OnKeyPress = FormKeyPress"}) {
            if (text.find(kept) == std::string::npos) {
                std::fprintf(stderr, "the saved file lost \"%s\"\n", kept);
                return 1;
            }
        }
        std::printf("the edits are saved and everything else is kept\n");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "edit_description: %s\n", e.what());
        return 1;
    }
}
