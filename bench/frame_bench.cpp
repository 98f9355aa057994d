// frame_bench: whole frames of Tovaro's rotorcraft, K times over, through the program's own main
// window, against a raw OpenGL floor for the same picture.
//
//   frame_bench --k K --frames N [--png FILE] [--count-calls] [--floor | --tree-order | --tree-direct | --tree-calls]
//
// The main window is created from the description the program embeds, exactly as Tovaro does
// (its timer stopped), and shown; its viewer is a 513 x 451 double-buffered X window with the
// engine's render buffer, and the camera and light are those stored. For K > 1 the rotorcraft
// is copied K times through the description reader (see FrameScene.h). Each frame turns both
// rotors of every copy (+4 and +10 degrees through TurnAngle), renders through the buffer,
// waits for OpenGL to finish (glFinish from the buffer's PostRender, before the swap) and swaps.
// One untimed first frame, then N timed ones. With --floor the engine renders the first frame
// (compiling every display list) and the floor draws the rest, its own first frame untimed.
// The floors read no copies: the engine's first frame holds the original rotorcraft alone, and
// the floor draws it at each place of the grid (GridPlacements) with the original's lists, so
// their start-up is the program's own plus raw OpenGL, and compares with the engine's reading.
// --png saves the first frame drawn by the peer measured. --tree-order is the floor drawing in the
// engine's own order (opaque children in child order, blended ones after them) instead of grouped
// by material: the difference from the floor is what that order costs OpenGL, the difference
// from the engine what the traversal itself costs. --tree-direct is that floor drawing the
// cubes call by call at every frame, as the engine must, instead of from lists of its own: the
// difference from --tree-order is what drawing them directly costs OpenGL. --tree-calls is
// --tree-direct making the matrix and blending calls the engine's traversal is bound to (the
// matrix pushed, multiplied and popped around every object, the blending function set at every
// blended object) instead of loading each matrix: OpenGL then gets the engine's calls, and the
// difference from the engine is the traversal's own work alone.
//
// Prints one line:
//   RESULT peer=tovaro|floor|floor_tree|floor_direct|floor_calls K= frames= startup_ms= wall_ms= wall_mean_ms= cpu_ms=
//          thread_cpu_ms= rss_mb= heap_copies_mb= heap_frame_mb= tris_per_copy= copies_ms= frames_from_ns=
//          frames_to_ns= close_at_ns=
// startup_ms runs from the exec of the program to the first frame swapped (the program executes
// itself once more so that the clock starts before the loader runs); wall, process CPU and
// main-thread CPU are per frame (medians; wall also as mean); rss_mb is the peak resident set
// (for the engine, before the triangle count, which compiles lists of its own for the cubes).
// heap_copies_mb and heap_frame_mb are the main heap's bytes in use after the copies are read
// (after the placements, for the floors) and after the first frame (for the floors, with their
// own items gathered): they tell the objects' share of the peak from the driver's.
// copies_ms is the part of the start-up spent reading the K copies and placing them (for the
// floors, computing the placements). frames_from_ns and frames_to_ns bracket the timed frames on
// the monotonic clock, which `perf record -k CLOCK_MONOTONIC` stamps its samples with
// (bench/traversal_profile.sh). close_at_ns is the real-time clock (CLOCK_REALTIME, comparable
// with `date +%s%N`) when the program asks its main window to go, right after printing: the
// application frees the form with the whole scene and the process exits, so whoever started it
// takes the clock at its end for the time the program needs to quit.
// --count-calls draws one more frame after the timed ones with every OpenGL call counted and
// prints, after the RESULT line, one line per entry point called: `CALLS <name> <count>`, most
// called first. Two peers that draw the same picture with different calls differ there.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include "FrameScene.h"
#include "FrameTimes.h"
#include "GLCallCounter.h"
#include <tovaro/app/Utovaro.h>
#include <tovaro/base/VectorGeometry.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/materials/GLBitmap32.h>
#include <tovaro/objects/Cube.h>
#include <tovaro/platform/Application.h>
#include <tovaro/platform/GLSceneViewer.h>
#include <tovaro/platform/Timer.h>
#include <tovaro/platform/X11Display.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLScene.h>
#include <tovaro/scene/GLSceneBuffer.h>

namespace {

using namespace tovaro;
using namespace tovaro::bench;

constexpr const char* kExecClockVariable = "TOVARO_FRAME_BENCH_EXEC_NS";
constexpr float kMainRotorStep = 4;
constexpr float kTailRotorStep = 10;

struct TOptions {
    int32_t k = 1;
    int32_t frames = 100;
    std::string png;
    bool floor = false;
    bool treeOrder = false;
    bool direct = false;
    bool engineCalls = false;
    bool countCalls = false;
};

[[noreturn]] void Usage(const char* problem) {
    std::fprintf(stderr, "frame_bench: %s\nusage: frame_bench --k K --frames N [--png FILE] [--count-calls] [--floor | --tree-order | --tree-direct | --tree-calls]\n", problem);
    std::exit(2);
}

int32_t PositiveArgument(const char* text, const char* what) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < 1 || value > 1000000) Usage((std::string(what) + " must be 1 to 1000000").c_str());
    return static_cast<int32_t>(value);
}

TOptions ParseOptions(int argc, char** argv) {
    TOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) Usage((a + " needs a value").c_str());
            return argv[++i];
        };
        if (a == "--k") o.k = PositiveArgument(value(), "--k");
        else if (a == "--frames") o.frames = PositiveArgument(value(), "--frames");
        else if (a == "--png") o.png = value();
        else if (a == "--count-calls") o.countCalls = true;
        else if (a == "--floor") o.floor = true;
        else if (a == "--tree-order") o.floor = o.treeOrder = true;
        else if (a == "--tree-direct") o.floor = o.treeOrder = o.direct = true;
        else if (a == "--tree-calls") o.floor = o.treeOrder = o.direct = o.engineCalls = true;
        else Usage(("unknown argument " + a).c_str());
    }
    return o;
}

void Finish(TObject*) { glFinish(); }

// The main heap's bytes in use (the driver's own threads allocate from arenas of their own).
double HeapInUseMb() { return double(mallinfo2().uordblks) / (1024.0 * 1024.0); }

// The back buffer of the current context, read before the swap (after it, Xvfb's front buffer
// reads back black).
void ReadBackBuffer(TGLBitmap32& bitmap, int32_t width, int32_t height) {
    bitmap.SetBitmapWidth(width);
    bitmap.SetBitmapHeight(height);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, bitmap.Width());
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bitmap.Data());
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
}

struct TRotorPair {
    TGLBaseSceneObject* main;
    TGLBaseSceneObject* tail;
};

TGLBaseSceneObject* Rotor(TComponent& copy, const char* name) {
    auto* rotor = dynamic_cast<TGLBaseSceneObject*>(copy.FindComponent(name));
    if (!rotor) throw Exception(std::string("The rotorcraft has no ") + name);
    return rotor;
}

// One timed frame of either peer; a function of its own so that a profiler can be told to count
// only inside it (valgrind --tool=callgrind --toggle-collect='*TimedFrame*').
[[gnu::noinline]] void TimedFrame(TFrameFloor* floor, TGLContext& context, TGLSceneBuffer& buffer,
                                  const std::vector<TRotorPair>& rotors) {
    if (floor) {
        floor->Advance();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        floor->Draw();
        glFinish();
        context.PresentFrame();
        return;
    }
    for (const TRotorPair& p : rotors) {
        p.main->SetTurnAngle(p.main->TurnAngle() + kMainRotorStep);
        p.tail->SetTurnAngle(p.tail->TurnAngle() + kTailRotorStep);
    }
    buffer.RenderFrame();
}

int Run(const TOptions& o, int64_t execNs) {
    TApplication application;
    application.SetTitle("Tovaro");
    application.Initialize();
    auto* form = application.CreateForm<TForm1>();
    if (form->Timer1()) form->Timer1()->SetEnabled(false);
    TGLSceneViewer* viewer = form->GLSceneViewer1();
    TGLScene* scene = form->GLScene1();
    TGLCamera* camera = form->GLCamera1();
    TGLBaseSceneObject* target = form->DummyCube1();
    if (!viewer || !scene || !camera || !target || !form->Rotor() || !form->Rotor2())
        throw Exception("The main window lacks a part of the rotorcraft scene");
    if (!viewer->OpenGLAvailable()) throw Exception("No OpenGL library");
    TGLSceneBuffer* buffer = viewer->Buffer();
    const int32_t width = buffer->Viewport().width, height = buffer->Viewport().height;

    std::vector<TRotorPair> rotors;
    std::vector<TMat4f> placements;
    const TGLBaseSceneObject* counted = target;
    int64_t copiesStart = 0, copiesNs = 0;
    if (o.k == 1) {
        rotors.push_back({form->Rotor(), form->Rotor2()});
    } else {
        const std::string_view block = ObjectBlock(MainFormDescription(), "DummyCube1");
        const TVec4f& r = target->Position()->AsVec4();
        const TVec4f& e = camera->Position()->AsVec4();
        const TVec4f& u = camera->Up()->AsVec4();
        const TVec3f root{r.x, r.y, r.z}, eye{e.x, e.y, e.z}, up{u.x, u.y, u.z};
        const THalfView view = HalfViewAt(*camera, width, height, Vec3Length(Vec3Diff(root, eye)));
        const float scale = GridScale(o.k);
        copiesStart = Now(CLOCK_MONOTONIC);
        if (o.floor) {
            placements = GridPlacements(*target, o.k, root, eye, up, view);
            rotors.push_back({form->Rotor(), form->Rotor2()});
        } else {
            rotors.reserve(size_t(o.k));
            for (int32_t i = 0; i < o.k; ++i) {
                TGLBaseSceneObject* copy = ReadCopy(*scene, block, "DummyCube1_" + std::to_string(i + 1));
                const TVec3f p = GridPosition(i, o.k, root, eye, up, view);
                copy->Position()->SetPointXYZ(p.x, p.y, p.z);
                copy->Scale()->SetVectorXYZ(scale, scale, scale);
                rotors.push_back({Rotor(*copy, "Rotor"), Rotor(*copy, "Rotor2")});
                if (i == 0) counted = copy;
            }
            target->SetVisible(false);
        }
        copiesNs = Now(CLOCK_MONOTONIC) - copiesStart;
    }
    const double heapCopiesMb = HeapInUseMb();

    form->Show();
    {
        // The window is mapped once the server has handled the request.
        TX11ErrorTrap sync(X11Display());
        sync.Check("Showing the main window");
    }
    viewer->SetPostRender(TNotifyEvent::FromFunction([](void*, TObject* sender) { Finish(sender); }, nullptr));

    TGLBitmap32 picture;
    const bool enginePicture = !o.png.empty() && !o.floor;
    if (enginePicture) buffer->RenderFrameTo(picture);
    else buffer->RenderFrame();

    TGLContext& context = *buffer->RenderingContext();
    std::vector<TFloorRotor> floorRotors;
    for (const TRotorPair& p : rotors) {
        floorRotors.push_back({p.main, kMainRotorStep});
        floorRotors.push_back({p.tail, kTailRotorStep});
    }
    std::unique_ptr<TFrameFloor> floor;
    if (o.floor) {
        context.MakeCurrent();
        floor = std::make_unique<TFrameFloor>(*scene, buffer->ModelViewMatrix(), buffer->CameraPosition(), floorRotors,
                                              o.engineCalls ? foTreeEngineCalls : o.direct ? foTreeDirect : o.treeOrder ? foTree : foGrouped, placements);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        floor->Draw();
        glFinish();
        if (!o.png.empty()) ReadBackBuffer(picture, width, height);
        context.PresentFrame();
    }
    const double startupMs = double(Now(CLOCK_MONOTONIC) - execNs) / 1e6;
    const double heapFrameMb = HeapInUseMb();
    if (!o.png.empty()) SaveBitmap32AsPng(picture, o.png, width, height);

    TFrameTimes times(o.frames);
    const int64_t framesFromNs = Now(CLOCK_MONOTONIC);
    for (int32_t frame = 0; frame < o.frames; ++frame)
        times.Time([&] { TimedFrame(floor.get(), context, *buffer, rotors); });
    const int64_t framesToNs = Now(CLOCK_MONOTONIC);

    // The engine's peak, before the triangle count below makes lists of its own for the cubes.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double rssMb = double(usage.ru_maxrss) / 1024.0;

    std::vector<TGLCallCounter::TCount> calls;
    if (o.countCalls) {
        TGLCallCounter counter;
        TimedFrame(floor.get(), context, *buffer, rotors);
        calls = counter.Counts();
    }

    if (!floor) {
        context.MakeCurrent();
        floor = std::make_unique<TFrameFloor>(*scene, buffer->ModelViewMatrix(), buffer->CameraPosition(), floorRotors);
    }
    const int64_t triangles = floor->CountTriangles(counted);
    floor->DeleteLists();
    context.ReleaseCurrent();

    std::printf(
        "RESULT peer=%s K=%d frames=%d startup_ms=%.1f wall_ms=%.3f wall_mean_ms=%.3f cpu_ms=%.3f "
        "thread_cpu_ms=%.3f rss_mb=%.1f heap_copies_mb=%.1f heap_frame_mb=%.1f tris_per_copy=%lld copies_ms=%.1f "
        "frames_from_ns=%lld frames_to_ns=%lld close_at_ns=%lld\n",
        o.engineCalls ? "floor_calls" : o.direct ? "floor_direct" : o.treeOrder ? "floor_tree" : o.floor ? "floor" : "tovaro", o.k, o.frames, startupMs,
        times.WallMedian(), times.WallMean(), times.CpuMedian(), times.ThreadCpuMedian(), rssMb, heapCopiesMb, heapFrameMb,
        static_cast<long long>(triangles), double(copiesNs) / 1e6, static_cast<long long>(framesFromNs),
        static_cast<long long>(framesToNs), static_cast<long long>(Now(CLOCK_REALTIME)));
    for (const TGLCallCounter::TCount& c : calls)
        std::printf("CALLS %s %llu\n", c.name.c_str(), static_cast<unsigned long long>(c.calls));
    std::fflush(stdout);
    // The close request: the application goes with this scope and frees the form with the scene.
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Start-up counts from the exec: the first run notes the clock and executes the program
    // again, so the loader, the static initialisers and everything else are inside the figure.
    const char* noted = std::getenv(kExecClockVariable);
    if (!noted) {
        const std::string now = std::to_string(Now(CLOCK_MONOTONIC));
        if (setenv(kExecClockVariable, now.c_str(), 1) == 0) execv("/proc/self/exe", argv);
        // Executing again failed: count from here.
    }
    int64_t execNs = noted ? std::strtoll(noted, nullptr, 10) : Now(CLOCK_MONOTONIC);
    if (execNs <= 0) execNs = Now(CLOCK_MONOTONIC);
    unsetenv(kExecClockVariable);

    const TOptions options = ParseOptions(argc, argv);
    try {
        return Run(options, execNs);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "frame_bench: %s\n", error.what());
        return 1;
    }
}
