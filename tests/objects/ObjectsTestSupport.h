// Helpers shared by the primitive-object tests: a way to mark an object's display list as built
// (so a later setter must mark it stale again), a scene whose changes are counted, and the
// numeric arguments of recorded calls.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tovaro/component/Component.h>
#include <tovaro/core/GLStateCache.h>
#include <tovaro/core/RenderContextInfo.h>
#include <tovaro/gl/TexCoordRouting.h>
#include <tovaro/scene/GLScene.h>
#include "support/GLRecorder.h"

namespace tovaro::testing {

// The object class T with a hook that clears chStructure, as compiling its display list does.
template <class T>
class TBuilt : public T {
public:
    using T::T;
    void MarkBuilt() { this->ExcludeChange(chStructure); }
    bool Stale() const { return this->Changes().Contains(chStructure); }
};

// Counts the changes a scene reports to its buffers.
class TChangeCounter : public IGLSceneBuffer {
public:
    void SceneChanged(TGLScene*) override { ++changes; }
    TGLContext* BufferContext() const override { return nullptr; }
    int changes = 0;
};

// A form owning a scene whose changes are counted.
struct TCountedScene {
    TCountedScene() {
        scene = new TGLScene(&form);
        scene->RegisterBuffer(&counter);
    }
    ~TCountedScene() { scene->UnregisterBuffer(&counter); }
    template <class T>
    T* Add() {
        auto* object = new T(&form);
        scene->ObjectRoot()->AppendChild(object);
        counter.changes = 0;
        return object;
    }
    TComponent form;
    TGLScene* scene;
    TChangeCounter counter;
};

// GL-call tests of geometry: the recorder in place, routed texture coordinates going to the
// plain entry points (as during a frame), the state caches fresh, and a form to own objects.
class TObjectsGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeGLStateCaches();
        RouteTexCoordsToMain();
        rec.Clear();
    }
    void TearDown() override { InitializeGLStateCaches(); }

    TGLRecorder rec;
    TRenderContextInfo rci;
    TComponent form;
};

// The numbers a recorded call was made with.
inline std::vector<double> Args(const TGLCall& call) { return call.values; }

// The calls among the given names, as text, in order.
inline std::vector<std::string> Names(const TGLRecorder& rec) {
    std::vector<std::string> out;
    for (const TGLCall& c : rec.Calls()) out.push_back(c.name);
    return out;
}

}  // namespace tovaro::testing
