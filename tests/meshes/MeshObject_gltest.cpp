// What a mesh object sends: one display list per material group holding the arrays and one
// glDrawElements, recorded once for every object showing the file, called under each group's
// material, and recorded again after the context is re-created.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../scene/SceneBufferFixture.h"
#include "MeshFiles.h"
#include <tovaro/meshes/MeshObject.h>
#include <tovaro/scene/GLSharedLists.h>

namespace tovaro {

// The lambda is the factory registered with the class: it ignores the object passed to it and
// returns a new TRecordedContext.
TOVARO_DEFINE_CLASS_INFO(TRecordedContext, TGLContext, [](TObject*) -> TObject* { return new TRecordedContext(); })

namespace {

using MeshObjectGL = SceneBufferGL;
using testing::TTempFolder;

// The calls from glNewList to glEndList, as text.
std::vector<std::string> ListBodies(const TGLRecorder& rec) {
    // Bodies of several lists would follow one another in the one vector, each still framed by its
    // glNewList and glEndList.
    std::vector<std::string> out;
    bool inList = false;
    for (const TGLCall& c : rec.Calls()) {
        // The flag is raised before the push and lowered after it, so both framing calls are kept
        // while a glCallList outside is left out.
        if (c.name == "glNewList") inList = true;
        if (inList) out.push_back(c.Text());
        if (c.name == "glEndList") inList = false;
    }
    return out;
}

// Counts whole-text matches only, so the arguments must agree as well as the name.
std::size_t Times(const std::vector<std::string>& texts, const std::string& text) {
    return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
}

std::size_t IndexOf(const std::vector<std::string>& texts, const std::string& prefix) {
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (texts[i].rfind(prefix, 0) == 0) return i;
    // An absent prefix gives the size, so "equal to size" means never sent and "less than size"
    // means sent.
    return texts.size();
}

TEST_F(MeshObjectGL, AGroupIsOneListOfArraysDrawnUnderItsMaterial) {
    TTempFolder dir;
    // The material file has to exist first, because SetFileName below already loads the mesh.
    dir.Write("square.mtl", testing::MtlText());
    auto* mesh = mScene.ObjectRoot()->CreateChild<TMeshObject>();
    mesh->SetFileName(dir.Write("square.obj", testing::ObjText()));
    Frame();
    const std::vector<std::string> body = ListBodies(mRec);
    // The whole vector is compared, so order counts too. Six indices are the square's two
    // triangles. OpenGL runs the client-state calls at once instead of storing them in the list,
    // so each array enabled must be disabled again here or it would stay on for later drawing.
    EXPECT_EQ(body, (Texts{"glNewList(1, GL_COMPILE)", "glEnableClientState(GL_VERTEX_ARRAY)",
                           "glVertexPointer(3, GL_FLOAT, 0, ptr)", "glEnableClientState(GL_NORMAL_ARRAY)",
                           "glNormalPointer(GL_FLOAT, 0, ptr)", "glEnableClientState(GL_TEXTURE_COORD_ARRAY)",
                           "glTexCoordPointer(2, GL_FLOAT, 0, ptr)",
                           "glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, ptr)",
                           "glDisableClientState(GL_TEXTURE_COORD_ARRAY)", "glDisableClientState(GL_NORMAL_ARRAY)",
                           "glDisableClientState(GL_VERTEX_ARRAY)", "glEndList()"}));
    // The file's red, then the list.
    const Texts texts = mRec.Texts();
    const std::size_t red = IndexOf(texts, "glMaterialfv(GL_FRONT, GL_DIFFUSE, {1, 0, 0, 1})");
    const std::size_t call = IndexOf(texts, "glCallList(1)");
    // If the red is missing, its index is the size and this fails. A missing glCallList would pass
    // here, which is why the next check is needed.
    EXPECT_LT(red, call);
    EXPECT_LT(call, texts.size());

    // Without the file's materials the object's own grey is sent instead.
    mesh->SetUseMeshMaterials(false);
    Frame();
    const Texts grey = mRec.Texts();
    EXPECT_EQ(IndexOf(grey, "glMaterialfv(GL_FRONT, GL_DIFFUSE, {1, 0, 0, 1})"), grey.size());
    EXPECT_LT(IndexOf(grey, "glMaterialfv(GL_FRONT, GL_DIFFUSE, {0.8, 0.8, 0.8, 1})"), grey.size());
    EXPECT_EQ(mRec.Count("glNewList"), 1u) << "another import, another list";
}

TEST_F(MeshObjectGL, VertexColoursAreLightingColoursInsideTheListOnly) {
    TTempFolder dir;
    auto* mesh = mScene.ObjectRoot()->CreateChild<TMeshObject>();
    mesh->SetFileName(dir.Write("square.ply", testing::PlyBinary()));
    Frame();
    const std::vector<std::string> body = ListBodies(mRec);
    // Asserted, not expected: the fixed indices and size() - 2 below would run outside a shorter
    // vector.
    ASSERT_GE(body.size(), 4u);
    // The push saves the current colour, lighting and enable state that the colour array and
    // colour material change, and the glPopAttrib just before glEndList restores them.
    EXPECT_EQ(body[1], "glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_ENABLE_BIT)");
    EXPECT_EQ(body[2], "glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE)");
    EXPECT_EQ(body[3], "glEnable(GL_COLOR_MATERIAL)");
    EXPECT_EQ(Times(body, "glColorPointer(4, GL_FLOAT, 0, ptr)"), 1u);
    EXPECT_EQ(body[body.size() - 2], "glPopAttrib()");
}

TEST_F(MeshObjectGL, ObjectsOfOneFileShareTheListsAcrossContexts) {
    TTempFolder dir;
    const std::string path = dir.Write("square.glb", testing::Glb());
    auto* a = mScene.ObjectRoot()->CreateChild<TMeshObject>();
    auto* b = mScene.ObjectRoot()->CreateChild<TMeshObject>();
    auto* c = mScene.ObjectRoot()->CreateChild<TMeshObject>();
    a->SetFileName(path);
    b->SetFileName(path);
    b->Position()->SetPointXYZ(2, 0, 0);
    // Set before the file name, so the file is loaded for c with centring already on. That option
    // keeps c from sharing with a and b, while b's position makes no difference.
    c->SetAutoCenter(true);
    c->SetFileName(path);
    Frame();
    EXPECT_EQ(mRec.Count("glNewList"), 2u) << "one for a and b, one for c";
    EXPECT_EQ(mRec.Count("glCallList"), 3u);
    // Elements are drawn only while a list is recorded, hence two draws for three calls.
    EXPECT_EQ(mRec.Count("glDrawElements"), 2u);

    Frame();
    EXPECT_EQ(mRec.Count("glNewList"), 0u) << "replayed";
    EXPECT_EQ(mRec.Count("glCallList"), 3u);

    mViewer.Buffer()->DestroyRenderingContext();
    Frame();
    EXPECT_EQ(mRec.Count("glNewList"), 2u) << "recorded once more in the new context";

    // A material change repaints without recording the lists again.
    a->Material()->FrontProperties()->Diffuse()->SetColorValue({0, 1, 0, 1});
    Frame();
    EXPECT_EQ(mRec.Count("glNewList"), 0u);

    // A list goes with the last object that shows it.
    const int lists = SharedListCount();
    // No frame is drawn before the next count, so the recorder is emptied by hand and holds only
    // what deleting c sends.
    mRec.Clear();
    delete c;
    EXPECT_EQ(SharedListCount(), lists - 1);
    EXPECT_EQ(mRec.Count("glDeleteLists"), 1u);
    delete a;
    // b still shows the same file as a, so their common list stays until b is deleted.
    EXPECT_EQ(SharedListCount(), lists - 1);
    delete b;
    EXPECT_EQ(SharedListCount(), lists - 2);
}

}  // namespace
}  // namespace tovaro
