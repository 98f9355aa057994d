// Helpers shared by the scene-graph tests: a render-buffer stand-in that counts the changes a
// scene reports, a scene object that records its end, and vector comparisons.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tovaro/scene/GLScene.h>

namespace tovaro::testing {

class TCountingBuffer : public IGLSceneBuffer {
public:
    void SceneChanged(TGLScene* scene) override {
        ++changes;
        lastScene = scene;
        if (log) log->push_back(name);
        if (unregisterOnChange) scene->UnregisterBuffer(this);
    }
    TGLContext* BufferContext() const override { return nullptr; }

    int changes = 0;
    TGLScene* lastScene = nullptr;
    std::string name;
    std::vector<std::string>* log = nullptr;
    bool unregisterOnChange = false;
};

inline void ExpectVec4Near(const TVec4f& v, float x, float y, float z, float w, float tolerance = 1e-5f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
    EXPECT_NEAR(v.w, w, tolerance);
}

inline void ExpectMat4Near(const TMat4f& m, const TMat4f& expected, float tolerance = 1e-5f) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(m[i][j], expected[i][j], tolerance) << "element " << i << "," << j;
}

}  // namespace tovaro::testing
