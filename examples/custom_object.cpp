// A scene object class of your own: it draws itself with plain OpenGL calls, publishes a
// property, and is named in a stored description like any class of the engine.
//
//   custom_object            writes custom_object.png (256 x 256) into the working directory
//
// The class, TPyramid, lives in the program's own namespace. The description below names it by
// its class name, sets its published BaseSize and colour, and the program renders the scene it
// describes and checks its own picture: the pyramid's green in the middle, background at the
// corner.
#include <cmath>
#include <cstdio>
#include <exception>

#include <tovaro/Tovaro.h>

namespace demo {

// A square pyramid standing on the XZ plane, its apex one BaseSize above the base's centre.
class TPyramid : public tovaro::TGLSceneObject {
    // Declares the class to the engine's class system (its class info and property table).
    TOVARO_CLASS(TPyramid)
public:
    explicit TPyramid(tovaro::TComponent* owner) : TGLSceneObject(owner) {}

    float BaseSize() const { return mBaseSize; }
    void SetBaseSize(float value) {
        if (value == mBaseSize) return;
        mBaseSize = value;
        // The geometry changed: the display list is compiled again on the next frame, and the
        // viewers showing the scene repaint.
        InvalidateStructure();
    }

    // What the object draws, in its own coordinates. The engine compiles it into a display list
    // once and replays that list every frame until InvalidateStructure is called. The material is
    // already applied; only geometry belongs here. Every OpenGL function is a variable of the
    // engine's run-time binding (namespace tovaro), filled when the library is loaded.
    void BuildGeometry(tovaro::TRenderContextInfo&) override {
        using namespace tovaro;
        const float h = mBaseSize * 0.5f;
        const float apex[3] = {0, mBaseSize, 0};
        const float base[4][3] = {{-h, 0, h}, {h, 0, h}, {h, 0, -h}, {-h, 0, -h}};
        glBegin(GL_TRIANGLES);
        for (int i = 0; i < 4; ++i) {
            const float* a = base[i];
            const float* b = base[(i + 1) % 4];
            // The face normal: the cross product of two edges, normalised (OpenGL's lighting
            // expects unit normals).
            const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const float v[3] = {apex[0] - a[0], apex[1] - a[1], apex[2] - a[2]};
            float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            glNormal3f(n[0] / len, n[1] / len, n[2] / len);
            glVertex3fv(a);
            glVertex3fv(b);
            glVertex3fv(apex);
        }
        glEnd();
        glBegin(GL_QUADS);  // the base, facing down
        glNormal3f(0, -1, 0);
        for (int i = 3; i >= 0; --i) glVertex3fv(base[i]);
        glEnd();
    }

    // The half-extents the engine culls and frames with.
    tovaro::TVec4f AxisAlignedHalfExtents() override { return {mBaseSize * 0.5f, mBaseSize * 0.5f, mBaseSize * 0.5f, 0}; }

private:
    float mBaseSize = 1.0f;
};

}  // namespace demo

// The class's published properties, in the order a description writes them, with their
// defaults (a property at its default is not written back).
TOVARO_PUBLISHED(demo::TPyramid) {
    using T = demo::TPyramid;
    props.Float("BaseSize", &T::BaseSize, &T::SetBaseSize).Default(1.0f);
}
// Registers the class under its plain name, "TPyramid", so that descriptions can create it.
TOVARO_REGISTER_COMPONENT(demo::TPyramid, tovaro::TGLSceneObject)

namespace {

const char* const kDescription = R"(object Scene1: TGLScene
  object Sun: TGLLightSource
    Position.Coordinates = {0000A04000002041000040400000803F}
  end
  object Pyramid1: TPyramid
    BaseSize = 2.0
    Material.FrontProperties.Diffuse.Color = {0000003E3333733F0000003E0000803F}
  end
  object Camera1: TGLCamera
    FocalLength = 50.0
    TargetObject = Pyramid1
    Position.Coordinates = {0000A0400000803F0000A0400000803F}
  end
end
)";

}  // namespace

int main() {
    using namespace tovaro;
    constexpr int kSize = 256;
    try {
        // The reader creates the scene the description's header names, and every object in it.
        TComponentPtr<TComponent> root = ReadRootDescription(kDescription);
        auto* scene = CheckedCast<TGLScene>(root.get());
        auto* pyramid = CheckedCast<demo::TPyramid>(scene->FindSceneObject("Pyramid1"));
        auto* camera = CheckedCast<TGLCamera>(scene->FindSceneObject("Camera1"));
        std::printf("read %s: %s with BaseSize %.1f\n", scene->Name().c_str(), pyramid->ClassName().c_str(),
                    pyramid->BaseSize());

        TGLMemoryViewer viewer(nullptr);
        viewer.SetWidth(kSize);
        viewer.SetHeight(kSize);
        viewer.SetCamera(camera);
        viewer.Buffer()->SetBackgroundColor(clBlack);
        TGLBitmap32 frame;
        viewer.RenderToBitmap(frame);
        SaveBitmap32AsPng(frame, "custom_object.png", kSize, kSize);
        std::printf("wrote custom_object.png (%d x %d)\n", kSize, kSize);

        // The bitmap's first row is the picture's bottom row. The camera looks at the pyramid's
        // base centre, which projects to the middle of the picture; the pyramid rises above it.
        const uint8_t* middle = frame.Data() + ((kSize / 2 - 8) * frame.Width() + kSize / 2) * 4;
        const uint8_t* corner = frame.Data() + ((kSize - 2) * frame.Width() + 2) * 4;
        if (!(middle[1] > 60 && middle[1] > middle[0] + 30 && middle[1] > middle[2] + 30)) {
            std::fprintf(stderr, "the pyramid is not in the middle (%d %d %d)\n", middle[0], middle[1], middle[2]);
            return 1;
        }
        if (corner[0] + corner[1] + corner[2] != 0) {
            std::fprintf(stderr, "the corner is not the black background\n");
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "custom_object: %s\n", e.what());
        return 1;
    }
}
