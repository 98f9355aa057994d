// mesh_frame_bench: frames of one mesh of about a million triangles (the 708 x 708 height field of
// HeightField.h, written to a temporary binary glTF file) drawn by the engine, against a raw
// OpenGL floor that draws the very same arrays from a display list of its own.
//
//   mesh_frame_bench --frames N [--floor | --alternate] [--png FILE]
//   bench/mesh_frame_compare.sh [BUILD_DIR]      (both peers, interleaved runs, medians and ratio)
//
// Needs an X display (GLX pbuffers; Mesa's llvmpipe under Xvfb will do) or, without one, EGL.
//
// The engine's scene is one TMeshObject showing the file with a material of its own, one parallel
// light and a camera looking down at the field from in front; it renders off-screen through a
// 640 x 480 memory viewer, and each frame waits for OpenGL to finish (glFinish from the buffer's
// PostRender). The floor reads the imported mesh the object shows (positions, normals and indices
// as the import made them), compiles them into its own display list the way any program would
// (client arrays, one glDrawElements), and sets the same viewport, projection, light and material
// once; a frame is then only a clear, the object's modelview matrix, the list call and glFinish.
//
// Before timing, both peers draw one untimed frame each, read back, and the pictures must agree
// (every channel within kChannelTolerance, at all but kDifferingShare of the pixels; and the mesh
// must cover kMinCoverage of the picture, so that two empty frames cannot agree): otherwise the
// program says how they differ and fails. Then N timed frames of the peer asked for (the engine
// unless --floor), or with --alternate N of each in one process, engine and floor frame by frame
// in turn: a shared machine's drift then hits both alike, at the price of leaving out the
// engine's context activation per frame (the context stays current; the floor sets its state
// again before each of its frames). --png saves the engine's picture.
//
// Prints one line per peer timed:
//   RESULT peer=tovaro|floor mode=alone|alternate frames= triangles= wall_ms= wall_mean_ms= cpu_ms=
//          thread_cpu_ms= differing_pixels= covered=
// wall, process CPU (llvmpipe's threads included) and main-thread CPU per frame are medians; wall
// also as mean.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "FrameTimes.h"
#include "HeightField.h"
#include <tovaro/base/Exceptions.h>
#include <tovaro/base/VectorGeometry.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/gl/GLContext.h>
#include <tovaro/materials/GLBitmap32.h>
#include <tovaro/materials/GLMaterial.h>
#include <tovaro/meshes/MeshObject.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLLightSource.h>
#include <tovaro/scene/GLNonVisualViewer.h>
#include <tovaro/scene/GLScene.h>

namespace {

using namespace tovaro;
using namespace tovaro::bench;

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr int kChannelTolerance = 2;
constexpr double kDifferingShare = 0.001;
constexpr double kMinCoverage = 0.1;

struct TOptions {
    int32_t frames = 50;
    bool floor = false;
    bool alternate = false;
    std::string png;
};

[[noreturn]] void Usage(const std::string& problem) {
    std::fprintf(stderr, "mesh_frame_bench: %s\nusage: mesh_frame_bench --frames N [--floor | --alternate] [--png FILE]\n",
                 problem.c_str());
    std::exit(2);
}

TOptions ParseOptions(int argc, char** argv) {
    TOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--floor" || a == "--alternate") {
            (a == "--floor" ? o.floor : o.alternate) = true;
            continue;
        }
        if (a != "--frames" && a != "--png") Usage("unknown argument " + a);
        if (i + 1 >= argc) Usage(a + " needs a value");
        const char* value = argv[++i];
        if (a == "--png") {
            o.png = value;
            continue;
        }
        char* end = nullptr;
        const long frames = std::strtol(value, &end, 10);
        if (!*value || *end || frames < 1 || frames > 100000) Usage("--frames must be 1 to 100000");
        o.frames = static_cast<int32_t>(frames);
    }
    return o;
}

// The generated file, removed again when the run ends however it ends.
struct TTempMesh {
    std::string path = WriteFieldGlb("/tmp/tovaro-mesh-frame-bench-" + std::to_string(::getpid()) + ".glb");
    ~TTempMesh() { std::remove(path.c_str()); }
};

// The lowest cost of the same picture: the mesh's arrays in a list of its own, the state set once.
class TMeshFloor {
public:
    // With the context current, after an engine frame (its view matrix, projection and viewport).
    TMeshFloor(TMeshObject& object, TGLLightSource& light, const TMat4f& view) {
        const TMeshData* mesh = object.Mesh();
        if (!mesh) throw Exception("The mesh object shows no mesh");
        mList = glGenLists(1);
        if (mList == 0) throw Exception("No display list for the floor");
        glNewList(mList, GL_COMPILE);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        for (const TMeshGroup& g : mesh->groups) {
            // What the floor draws must be all the engine draws.
            if (!g.colors.empty() || !g.texCoords[0].empty() || !g.texCoords[1].empty())
                throw Exception("The floor draws positions and normals only");
            glVertexPointer(3, GL_FLOAT, 0, g.positions.data());
            glNormalPointer(GL_FLOAT, 0, g.normals.data());
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(g.indices.size()), GL_UNSIGNED_INT, g.indices.data());
            mTriangles += static_cast<int64_t>(g.indices.size() / 3);
        }
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glEndList();

        glGetIntegerv(GL_VIEWPORT, mViewport);
        glGetFloatv(GL_PROJECTION_MATRIX, mProjection.data());
        mModelView = Mat4Product(object.WorldMatrix(), view);
        mLight = light.LightNumber();
        mLightView = Mat4Product(light.WorldMatrix(), view);
        const TVec4f& d = light.SpotDirection()->AsVec4();
        mLightDirection = {d.x, d.y, d.z, 0};
        mLightAmbient = light.Ambient()->ColorValue();
        mLightDiffuse = light.Diffuse()->ColorValue();
        mLightSpecular = light.Specular()->ColorValue();
        const TGLFaceProperties& front = *object.Material()->FrontProperties();
        mEmission = front.Emission()->ColorValue();
        mAmbient = front.Ambient()->ColorValue();
        mDiffuse = front.Diffuse()->ColorValue();
        mSpecular = front.Specular()->ColorValue();
        mShininess = front.Shininess();
    }
    TMeshFloor(const TMeshFloor&) = delete;
    TMeshFloor& operator=(const TMeshFloor&) = delete;
    // With the context current; otherwise the list goes with the context.
    void DeleteList() { glDeleteLists(std::exchange(mList, 0), 1); }

    // Every setting the picture depends on (the rest is OpenGL's default or alike in both), once
    // before the floor's frames.
    void SetUp() const {
        glClearColor(0, 0, 0, 1);
        glViewport(mViewport[0], mViewport[1], mViewport[2], mViewport[3]);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(mProjection.data());
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(mLightView.data());
        glLightfv(mLight, GL_POSITION, mLightDirection.data());
        glLightfv(mLight, GL_AMBIENT, mLightAmbient.data());
        glLightfv(mLight, GL_DIFFUSE, mLightDiffuse.data());
        glLightfv(mLight, GL_SPECULAR, mLightSpecular.data());
        glEnable(mLight);
        for (GLenum cap : {GL_LIGHTING, GL_DEPTH_TEST, GL_CULL_FACE, GL_NORMALIZE}) glEnable(cap);
        for (GLenum cap : {GL_COLOR_MATERIAL, GL_TEXTURE_2D, GL_BLEND, GL_FOG}) glDisable(cap);
        glMaterialfv(GL_FRONT, GL_EMISSION, mEmission.data());
        glMaterialfv(GL_FRONT, GL_AMBIENT, mAmbient.data());
        glMaterialfv(GL_FRONT, GL_DIFFUSE, mDiffuse.data());
        glMaterialfv(GL_FRONT, GL_SPECULAR, mSpecular.data());
        glMateriali(GL_FRONT, GL_SHININESS, mShininess);
    }

    void Draw() const {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadMatrixf(mModelView.data());
        glCallList(mList);
        glFinish();
    }

    int64_t Triangles() const { return mTriangles; }

private:
    uint32_t mList = 0;
    int64_t mTriangles = 0;
    GLenum mLight = 0;
    GLint mViewport[4] = {};
    TMat4f mProjection;
    TMat4f mModelView;
    TMat4f mLightView;
    TVec4f mLightDirection, mLightAmbient, mLightDiffuse, mLightSpecular;
    TVec4f mEmission, mAmbient, mDiffuse, mSpecular;
    int mShininess = 0;
};

void ReadFrame(TGLContext& context, TGLBitmap32& bitmap) {
    bitmap.SetBitmapWidth(kWidth);
    bitmap.SetBitmapHeight(kHeight);
    glReadBuffer(context.ContextFlags().Contains(rcfDoubleBuffered) ? GL_BACK : GL_FRONT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, bitmap.Width());
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, bitmap.Data());
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
}

struct TComparison {
    int64_t differing = 0;
    int64_t covered = 0;  // pixels of the engine's picture that are not the black background
    int largest = 0;
    int32_t x = -1, y = -1;  // the first pixel found with the largest difference
};

TComparison Compare(const TGLBitmap32& engine, const TGLBitmap32& floor) {
    TComparison c;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const size_t at = (size_t(y) * size_t(engine.Width()) + size_t(x)) * 4;
            const uint8_t* a = engine.Data() + at;
            const uint8_t* b = floor.Data() + at;
            int worst = 0;
            bool isBackground = true;
            for (int k = 0; k < 3; ++k) {
                worst = std::max(worst, std::abs(int(a[k]) - int(b[k])));
                isBackground = isBackground && a[k] == 0;
            }
            if (!isBackground) ++c.covered;
            if (worst > kChannelTolerance) ++c.differing;
            if (worst > c.largest) {
                c.largest = worst;
                c.x = x;
                c.y = y;
            }
        }
    return c;
}

int Run(const TOptions& o) {
    const TTempMesh file;

    TGLScene scene(nullptr);
    auto* light = scene.ObjectRoot()->CreateChild<TGLLightSource>();
    light->SetLightStyle(lsParallel);
    light->SpotDirection()->SetVectorXYZ(0.4f, -0.3f, 1);
    auto* mesh = scene.ObjectRoot()->CreateChild<TMeshObject>();
    // The file names no material (the library then gives one of its own); every group takes the
    // object's, the one the floor sets.
    mesh->SetUseMeshMaterials(false);
    mesh->SetFileName(file.path);
    TGLFaceProperties& front = *mesh->Material()->FrontProperties();
    front.Ambient()->SetColorValue({0.25f, 0.15f, 0.05f, 1});
    front.Diffuse()->SetColorValue({0.9f, 0.6f, 0.2f, 1});
    front.Specular()->SetColorValue({0.4f, 0.4f, 0.4f, 1});
    front.SetShininess(24);
    auto* camera = scene.CameraRoot()->CreateChild<TGLCamera>();
    camera->SetFocalLength(50);
    camera->SetDepthOfView(20);
    camera->Position()->SetPointXYZ(0, -1.25f, 1.5f);
    camera->SetTargetObject(mesh);

    TGLMemoryViewer viewer(nullptr);
    viewer.SetWidth(kWidth);
    viewer.SetHeight(kHeight);
    viewer.SetCamera(camera);
    // Black: lit by the light model's ambient, no pixel of the mesh is.
    viewer.Buffer()->SetBackgroundColor(0);
    viewer.SetPostRender(TNotifyEvent::FromFunction([](void*, TObject*) { glFinish(); }, nullptr));

    // The engine's first frame compiles its list; the floor is made after it, then each peer draws
    // the picture once more, the engine last, so that it also shows the engine's state caches are
    // not fooled by what the floor set.
    TGLBitmap32 enginePicture, floorPicture;
    viewer.Render();
    TGLContext& context = *viewer.Buffer()->RenderingContext();
    context.MakeCurrent();
    TMeshFloor floor(*mesh, *light, viewer.Buffer()->ModelViewMatrix());
    floor.SetUp();
    floor.Draw();
    ReadFrame(context, floorPicture);
    context.ReleaseCurrent();
    viewer.RenderToBitmap(enginePicture);
    if (!o.png.empty()) SaveBitmap32AsPng(enginePicture, o.png, kWidth, kHeight);

    const TComparison c = Compare(enginePicture, floorPicture);
    const int64_t pixels = int64_t{kWidth} * kHeight;
    if (double(c.covered) < kMinCoverage * double(pixels)) {
        std::fprintf(stderr, "mesh_frame_bench: the engine's picture shows almost nothing of the mesh (%lld pixels)\n",
                     static_cast<long long>(c.covered));
        return 1;
    }
    if (double(c.differing) > kDifferingShare * double(pixels)) {
        std::fprintf(stderr,
                     "mesh_frame_bench: the engine's and the floor's pictures differ: %lld of %lld pixels by more "
                     "than %d in a channel (largest %d, at %d, %d)\n",
                     static_cast<long long>(c.differing), static_cast<long long>(pixels), kChannelTolerance, c.largest,
                     c.x, c.y);
        return 1;
    }

    TFrameTimes engineTimes(o.frames), floorTimes(o.frames);
    if (o.alternate) {
        // Held current across the frames, so the engine's own activation nests and costs nothing;
        // the floor sets its state again after each engine frame.
        context.MakeCurrent();
        for (int32_t frame = 0; frame < o.frames; ++frame) {
            engineTimes.Time([&] { viewer.Render(); });
            floorTimes.Time([&] {
                floor.SetUp();
                floor.Draw();
            });
        }
    } else if (o.floor) {
        context.MakeCurrent();
        floor.SetUp();
        for (int32_t frame = 0; frame < o.frames; ++frame) floorTimes.Time([&] { floor.Draw(); });
    } else {
        for (int32_t frame = 0; frame < o.frames; ++frame) engineTimes.Time([&] { viewer.Render(); });
        context.MakeCurrent();
    }
    floor.DeleteList();
    context.ReleaseCurrent();

    const char* mode = o.alternate ? "alternate" : "alone";
    auto print = [&](const char* peer, const TFrameTimes& times) {
        std::printf("RESULT peer=%s mode=%s frames=%d triangles=%lld wall_ms=%.3f wall_mean_ms=%.3f cpu_ms=%.3f "
                    "thread_cpu_ms=%.3f differing_pixels=%lld covered=%lld\n",
                    peer, mode, o.frames, static_cast<long long>(floor.Triangles()), times.WallMedian(),
                    times.WallMean(), times.CpuMedian(), times.ThreadCpuMedian(), static_cast<long long>(c.differing),
                    static_cast<long long>(c.covered));
    };
    if (o.alternate || !o.floor) print("tovaro", engineTimes);
    if (o.alternate || o.floor) print("floor", floorTimes);
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const TOptions options = ParseOptions(argc, argv);
    try {
        return Run(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "mesh_frame_bench: %s\n", error.what());
        return 1;
    }
}
