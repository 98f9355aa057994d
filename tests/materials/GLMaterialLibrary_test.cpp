/*
 * Checks a material library in memory and in its stored text form: unique names, the search for
 * texture files, the texture matrix, and the links between materials, library materials and
 * shaders. A material registers as a user of the library material it names, and so does a library
 * material with its shader; changes run along these links to the users, and destroying one end
 * clears the reference at the other. The storage tests fill a library, save it, load the text into
 * another one and compare. Libraries and shaders belong to a form that each test gets fresh.
 */
#include <tovaro/materials/GLMaterialLibrary.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <tovaro/base/Exceptions.h>
#include <tovaro/base/Streams.h>
#include <tovaro/component/DescriptionReader.h>
#include <tovaro/component/DescriptionWriter.h>
#include <tovaro/materials/GLLibMaterial.h>
#include <tovaro/materials/GLMaterial.h>
#include <tovaro/materials/GLShader.h>
#include <tovaro/materials/GLTexture.h>

namespace tovaro {
namespace {

using Strings = std::vector<std::string>;

// Runs the action and tells three outcomes apart: the message of an E, the text of another
// exception with a marker in front, or "no exception". E is caught first, since the handler for
// std::exception would otherwise take it when E derives from that class.
template <class E>
std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const E& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("wrong exception: ") + e.what();
    }
    return "no exception";
}

// A material owned by nothing in particular that counts the changes its library material
// reports to it.
class TCountingMaterial : public TGLMaterial {
public:
    explicit TCountingMaterial(TPersistent* owner = nullptr) : TGLMaterial(owner) {}
    void SignalChange(TObject* sender) override {
        ++changes;
        // The base class must still see the change, so that it goes on as it would for an ordinary
        // material.
        TGLMaterial::SignalChange(sender);
    }
    int changes = 0;
};

// A shader that does nothing, for the tests that need one only as a reference.
class TNullShader : public TGLShader {
    TOVARO_CLASS(TNullShader)
public:
    explicit TNullShader(TComponent* owner) : TGLShader(owner) {}

protected:
    void DoApply(TRenderContextInfo&) override {}
    bool DoUnApply(TRenderContextInfo&) override { return false; }
};

}  // namespace
// Registered by name so that reading a description can create the shader; the round trip of a
// whole form depends on it.
TOVARO_REGISTER_COMPONENT(TNullShader, TGLShader)
namespace {

class MaterialLibraryTest : public ::testing::Test {
protected:
    // Must stay above lib, because members are initialised in order of declaration and MakeLibrary
    // uses the form as owner.
    TComponentPtr<TComponent> form = MakeComponent<TComponent>();
    TGLMaterialLibrary* lib = MakeLibrary("Library1");

    TGLMaterialLibrary* MakeLibrary(const std::string& name) {
        auto* l = new TGLMaterialLibrary(form.get());
        l->SetName(name);
        return l;
    }
    TGLLibMaterial* Add(const std::string& name = {}) {
        auto* item = static_cast<TGLLibMaterial*>(lib->Materials()->Add());
        // Without a name argument the item keeps the default name it was given when added.
        if (!name.empty()) item->SetName(name);
        return item;
    }
    Strings Names(const TGLMaterialLibrary& l) const {
        Strings out;
        // Items are taken in index order, so comparing the result also checks the order of the
        // materials.
        for (int i = 0; i < l.Materials()->Count(); ++i) out.push_back(l.Materials()->Items(i)->Name());
        return out;
    }
};

TEST_F(MaterialLibraryTest, NewItemsGetUniqueNamesAndRenamesAvoidTakenOnes) {
    TGLLibMaterial* a = Add();
    TGLLibMaterial* b = Add();
    EXPECT_EQ(a->Name(), "LibMaterial");
    EXPECT_EQ(b->Name(), "LibMaterial1");
    b->SetName("LibMaterial");
    // LibMaterial is held by a, and LibMaterial1 is still b's own name at this moment, so the next
    // candidate, LibMaterial2, is taken.
    EXPECT_EQ(b->Name(), "LibMaterial2");
    b->SetName("libmaterial");  // names are case-sensitive
    EXPECT_EQ(b->Name(), "libmaterial");
    EXPECT_EQ(b->DisplayName(), "libmaterial");

    // After the renames the names in use are LibMaterial and libmaterial, so LibMaterial1 is free
    // again. An empty base is returned empty; replacing it by a default name is left to SetName.
    const std::pair<const char*, const char*> table[] = {
        {"Fresh", "Fresh"}, {"LibMaterial", "LibMaterial1"}, {"", ""}, {"libmaterial", "libmaterial1"}};
    for (auto [base, expected] : table) EXPECT_EQ(lib->Materials()->MakeUniqueName(base), expected) << base;

    EXPECT_EQ(lib->Materials()->GetLibMaterialByName("LibMaterial"), a);
    EXPECT_EQ(lib->Materials()->GetLibMaterialByName("LIBMATERIAL"), nullptr);
    EXPECT_EQ(lib->FindLibMaterial("libmaterial"), b);

    b->SetName("");  // an empty name is no name: the first free default one is taken
    // LibMaterial belongs to a, so the first free default name is LibMaterial1.
    EXPECT_EQ(b->Name(), "LibMaterial1");
}

TEST_F(MaterialLibraryTest, WhileLoadingNamesAreTakenAsGiven) {
    TGLLibMaterial* a = Add("Stone");
    TGLLibMaterial* b = Add();
    // The loading state is set by hand. While it lasts a taken name is accepted unchanged, so two
    // materials may both be called Stone.
    lib->IncludeState(csLoading);
    b->SetName("Stone");
    EXPECT_EQ(b->Name(), "Stone");
    b->SetName("");
    // Even while loading an empty name is replaced. Both materials were called Stone, so the plain
    // LibMaterial is free.
    EXPECT_EQ(b->Name(), "LibMaterial");
    b->SetName("Stone");
    lib->ExcludeState(csLoading);
    EXPECT_EQ(lib->LibMaterialByName("Stone"), a);  // the first of equal names wins
}

TEST_F(MaterialLibraryTest, TexturePathsAreSplitTrimmedAndEndWithASlash) {
    // Paths are split at semicolons, trimmed of blanks and tabs, and dropped when nothing is left;
    // a slash is added unless one is there. In the fourth row the outer tabs go while the blank
    // inside "c d" stays. A backslash is an ordinary character, so the last entry gets a slash
    // like any other.
    const std::pair<const char*, Strings> table[] = {
        {"textures ; ; /usr/share/pics/", {"textures/", "/usr/share/pics/"}},
        {"", {}},
        {" ; ;", {}},
        {"a;b/;\tc d\t", {"a/", "b/", "c d/"}},
        {"C:\\Textures", {"C:\\Textures/"}},
    };
    for (const auto& [paths, expected] : table) {
        lib->SetTexturePaths(paths);
        // The text is kept exactly as given; just the list made from it is cleaned up.
        EXPECT_EQ(lib->TexturePaths(), paths);
        EXPECT_EQ(lib->TexturePathList(), expected) << paths;
    }
}

class TextureSearchTest : public MaterialLibraryTest {
protected:
    void SetUp() override {
        // The random seed and the address of the fixture go into the folder name to keep
        // overlapping runs apart.
        root = std::filesystem::temp_directory_path() /
               ("tovaro_texpaths_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(root / "first");
        std::filesystem::create_directories(root / "second" / "sub");
        // The content does not matter, as the search asks merely whether a file is there. wood.png
        // lies in one folder and both.png in two, which makes the order of the paths visible.
        std::ofstream(root / "second" / "wood.png") << "x";
        std::ofstream(root / "second" / "sub" / "a:b.png") << "x";
        std::ofstream(root / "first" / "both.png") << "x";
        std::ofstream(root / "second" / "both.png") << "x";
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    // The name is both input and output of the search. It is taken by value here, so the caller's
    // string stays as it is, and it comes back unchanged when no file is found.
    std::string Resolve(TGLLibMaterial* item, std::string name) {
        item->ResolveTextureFile(item->Material()->Texture(), name);
        return name;
    }
    std::filesystem::path root;
};

TEST_F(TextureSearchTest, RelativeNamesAreFoundInTheFirstPathThatHasThem) {
    TGLLibMaterial* item = Add();
    const std::string first = (root / "first").string();
    const std::string second = (root / "second").string();
    // One path is given without a final slash and one with it; the results must have a single
    // slash either way.
    lib->SetTexturePaths(first + ";" + second + "/");
    const std::pair<std::string, std::string> table[] = {
        {"wood.png", second + "/wood.png"},
        {"both.png", first + "/both.png"},
        {"sub/a:b.png", second + "/sub/a:b.png"},  // a colon does not make a name absolute here
        {"missing.png", "missing.png"},
        {"/abs/wood.png", "/abs/wood.png"},
        {"sub", "sub"},  // a folder is not a file
    };
    for (const auto& [name, expected] : table) EXPECT_EQ(Resolve(item, name), expected) << name;
}

TEST_F(TextureSearchTest, TheLibrarysHandlerRunsFirstAndTheTextureCallsTheItem) {
    TGLLibMaterial* item = Add();
    lib->SetTexturePaths((root / "second").string());
    struct THandler {
        Strings seen;
        void Rename(TObject*, std::string& name) {
            seen.push_back(name);
            name = "wood.png";
        }
    } handler;
    lib->SetOnTextureNeeded(TTextureNeededEvent::Bind<&THandler::Rename>(&handler));
    // The handler turns anything.jpg into wood.png before the search starts, so the file found
    // depends on the new name and not on the one asked for.
    EXPECT_EQ(Resolve(item, "anything.jpg"), (root / "second" / "wood.png").string());
    EXPECT_EQ(handler.seen, Strings{"anything.jpg"});

    // The texture's own handler is the item's search.
    ASSERT_NE(item->Material()->Texture(), nullptr);
    std::string name = "other.png";
    // Calling the texture's event goes through the library material, the library's handler and the
    // path search, just as the direct call above does.
    item->Material()->Texture()->OnTextureNeeded()(item->Material()->Texture(), name);
    EXPECT_EQ(name, (root / "second" / "wood.png").string());
}

TEST_F(MaterialLibraryTest, OffsetAndScaleGiveTheTextureMatrix) {
    TGLLibMaterial* item = Add();
    EXPECT_TRUE(item->TextureMatrixIsIdentity());
    item->TextureOffset()->SetComponent(0, 0.5f);
    ASSERT_FALSE(item->TextureMatrixIsIdentity());
    const TMat4f& m = item->TextureMatrix();
    // Elements are in column order, so the offset occupies positions 12 to 14 and x = 0.5 is the
    // thirteenth value.
    const float translation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.data()[i], translation[i]) << i;

    item->TextureOffset()->SetComponent(0, 0);
    // The identity is recognised from the values, so setting the offset back to zero is enough to
    // restore it.
    EXPECT_TRUE(item->TextureMatrixIsIdentity());

    item->TextureScale()->SetComponent(0, 2);
    item->TextureScale()->SetComponent(1, 3);
    item->TextureOffset()->SetComponent(1, -1);
    ASSERT_FALSE(item->TextureMatrixIsIdentity());
    // The offset is not multiplied by the scale: with a y scale of 3 and a y offset of -1, element
    // 13 is -1 and not -3.
    const float scaled[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(item->TextureMatrix().data()[i], scaled[i]) << i;

    // A scale w of 1 is not the identity scale (1, 1, 1, 0).
    TGLLibMaterial* other = Add();
    other->TextureScale()->SetComponent(3, 1);
    EXPECT_FALSE(other->TextureMatrixIsIdentity());
}

TEST_F(MaterialLibraryTest, UsersAreToldOfChangesAndForgetADestroyedLibraryMaterial) {
    TGLLibMaterial* item = Add("Stone");
    TCountingMaterial user;
    user.SetMaterialLibrary(lib);
    user.SetLibMaterialName("Stone");
    ASSERT_EQ(user.LibMaterial(), item);
    // Setting the name looked up the library material and registered the user with it; that list
    // is what carries the changes below.
    EXPECT_EQ(item->Users(), std::vector<TPersistent*>{&user});

    // Attaching the material may have raised the count, so it starts again from zero.
    user.changes = 0;
    item->TextureOffset()->SetComponent(0, 0.25f);
    EXPECT_EQ(user.changes, 1);
    item->Material()->SetBlendingMode(bmAdditive);
    EXPECT_EQ(user.changes, 2);
    item->SetTexture2Name("Other");
    // The new name counts as a change although the library holds no material called Other; it is
    // not looked up here.
    EXPECT_EQ(user.changes, 3);

    // A library material using this one as its second texture is told in turn, and its users.
    TGLLibMaterial* layered = Add("Layered");
    TCountingMaterial layeredUser;
    layeredUser.SetMaterialLibrary(lib);
    layeredUser.SetLibMaterialName("Layered");
    // Registers the link by hand, so that a change runs from item to layered and from there to
    // layeredUser.
    item->RegisterUser(layered);
    layeredUser.changes = 0;
    item->NotifyUsers();
    EXPECT_EQ(layeredUser.changes, 1);
    // The same user can't be registered twice; a second entry would report each change to it
    // twice.
    EXPECT_NE(MessageOf<EAssertionFailed>([&] { item->RegisterUser(&user); }), "no exception");

    // Deleting the library material makes its users let go of it completely: the reference, the
    // name and the library are all cleared, so the user does not attach itself again to a later
    // material called Stone.
    lib->Materials()->Delete(item->Index());
    EXPECT_EQ(user.LibMaterial(), nullptr);
    EXPECT_EQ(user.LibMaterialName(), "");
    EXPECT_EQ(user.MaterialLibrary(), nullptr);
}

TEST_F(MaterialLibraryTest, DestroyingTheSecondTextureClearsItsName) {
    TGLLibMaterial* base = Add("Base");
    TGLLibMaterial* detail = Add("Detail");
    base->SetTexture2Name("Detail");
    detail->RegisterUser(base);  // as the first apply does once it resolved the name
    lib->Materials()->Delete(detail->Index());
    EXPECT_EQ(base->Texture2Name(), "");
    // Base itself lives on; it loses its second texture and the name, so the next apply has
    // nothing to look up.
    EXPECT_EQ(base->Texture2Material(), nullptr);
}

TEST_F(MaterialLibraryTest, CyclicLibraryReferencesAreRefused) {
    TGLLibMaterial* a = Add("A");
    TGLLibMaterial* b = Add("B");
    a->Material()->SetMaterialLibrary(lib);
    // A now refers to B. Letting B refer to A would close the loop A, B, A, and following the
    // references would not end.
    a->Material()->SetLibMaterialName("B");
    EXPECT_EQ(a->Material()->LibMaterial(), b);
    b->Material()->SetMaterialLibrary(lib);
    const std::string message = MessageOf<EAssertionFailed>([&] { b->Material()->SetLibMaterialName("A"); });
    EXPECT_NE(message.find("Error: Cyclic material reference detected!"), std::string::npos) << message;
    // The refused name is not kept either, so B is left without a reference rather than with half
    // of one.
    EXPECT_EQ(b->Material()->LibMaterialName(), "");
    EXPECT_EQ(b->Material()->LibMaterial(), nullptr);
}

TEST_F(MaterialLibraryTest, AssignCopiesAllButShaderAndTag) {
    TNullShader shader(form.get());
    TGLLibMaterial* source = Add("Source");
    source->Material()->SetBlendingMode(bmTransparency);
    source->TextureScale()->SetComponent(0, 4);
    source->SetTexture2Name("Detail");
    source->SetShader(&shader);
    source->SetTag(7);
    TGLLibMaterial* copy = Add();
    copy->Assign(source);
    // The copy sits in the same library as its source, where Source is taken, so the copied name
    // is made unique.
    EXPECT_EQ(copy->Name(), "Source1");
    EXPECT_EQ(copy->Material()->BlendingMode(), bmTransparency);
    EXPECT_EQ(copy->TextureScale()->X(), 4);
    // The matrix has to follow from the copied scale; a copy that kept its old matrix would still
    // be the identity.
    EXPECT_FALSE(copy->TextureMatrixIsIdentity());
    EXPECT_EQ(copy->Texture2Name(), "Detail");
    EXPECT_EQ(copy->Shader(), nullptr);
    EXPECT_EQ(copy->Tag(), 0);
    // The shader is a local object and ends with this test, while source lives on in the library
    // until the form goes, so the reference is dropped first.
    source->SetShader(nullptr);
}

TEST_F(MaterialLibraryTest, AFreedShaderIsForgottenByItsLibraryMaterials) {
    auto* shader = new TNullShader(form.get());
    TGLLibMaterial* a = Add();
    TGLLibMaterial* b = Add();
    a->SetShader(shader);
    b->SetShader(shader);
    a->SetShader(shader);
    // Setting the same shader on a again adds no second entry, so the three calls leave two users.
    EXPECT_EQ(shader->Users().size(), 2u);
    TCountingMaterial user;
    user.SetMaterialLibrary(lib);
    user.SetLibMaterialName(b->Name());
    user.changes = 0;
    shader->SignalChange(shader);
    // The change goes from the shader to b and on to the user of b. Material a is told too, but
    // has no user that counts.
    EXPECT_EQ(user.changes, 1);
    shader->BeginUpdate();
    shader->SignalChange(shader);
    // Between BeginUpdate and EndUpdate a change is held back; closing the bracket delivers it as
    // one signal.
    EXPECT_EQ(user.changes, 1);
    shader->EndUpdate();
    EXPECT_EQ(user.changes, 2);
    // The bracket is closed already, so one more EndUpdate is an error and not a silent step below
    // zero.
    EXPECT_NE(MessageOf<EAssertionFailed>([&] { shader->EndUpdate(); }), "no exception");

    shader->Free();
    // The destroyed shader removes itself from both library materials, which would otherwise hold
    // dangling pointers.
    EXPECT_EQ(a->Shader(), nullptr);
    EXPECT_EQ(b->Shader(), nullptr);
}

// ---- stored forms ----

class LibraryStorageTest : public MaterialLibraryTest {
protected:
    // Sets values that differ from the defaults on two materials, so that a property lost in
    // storage shows up. The ASSERT inside requires a void function and leaves just this one, so
    // callers check HasFailure before going on.
    void Fill() {
        lib->SetTexturePaths("textures;/usr/share/textures");
        lib->SetTag(3);
        TGLLibMaterial* stone = Add("Stone");
        stone->Material()->SetBlendingMode(bmTransparency);
        stone->Material()->FrontProperties()->Diffuse()->SetAlpha(0.5f);
        ASSERT_NE(stone->Material()->Texture(), nullptr);
        stone->Material()->Texture()->SetDisabled(false);
        stone->Material()->Texture()->SetMappingMode(tmmSphere);
        stone->TextureOffset()->SetComponent(0, 0.5f);
        stone->TextureScale()->SetComponent(1, 2);
        // Moss does not exist yet. That is allowed, since a second texture is held by name until a
        // material is applied.
        stone->SetTexture2Name("Moss");
        stone->SetTag(-4);
        TGLLibMaterial* moss = Add("Moss");
        moss->Material()->SetMaterialOptions(TMaterialOptions{moNoLighting});
        moss->Material()->SetFaceCulling(fcNoCull);
        // The form owns the shader, not the library, so the stored library can hold no more than a
        // reference by name.
        shader = new TNullShader(form.get());
        shader->SetName("Shader1");
        moss->SetShader(shader);
    }
    std::string Saved() {
        TMemoryStream stream;
        lib->SaveToStream(stream);
        // The length is passed along because the stream's memory is raw bytes without a
        // terminating zero.
        return std::string(reinterpret_cast<const char*>(stream.Memory()), stream.Size());
    }
    void Load(TGLMaterialLibrary* target, const std::string& text) {
        TStringStream stream(text);
        target->LoadFromStream(stream);
    }
    TNullShader* shader = nullptr;
};

TEST_F(LibraryStorageTest, ALibrarySavedToAStreamLoadsBackEqual) {
    Fill();
    ASSERT_FALSE(HasFailure());
    const std::string text = Saved();
    // The second library has the same form as owner, which is where the name Shader1 can be found
    // again on loading.
    TGLMaterialLibrary* other = MakeLibrary("Library2");
    Load(other, text);
    EXPECT_EQ(other->Name(), "Library2");  // loading keeps the library's own name
    EXPECT_EQ(Names(*other), (Strings{"Stone", "Moss"}));
    EXPECT_EQ(other->TexturePathList(), (Strings{"textures/", "/usr/share/textures/"}));
    EXPECT_EQ(other->Tag(), 3);
    TGLLibMaterial* stone = other->LibMaterialByName("Stone");
    TGLLibMaterial* moss = other->LibMaterialByName("Moss");
    ASSERT_TRUE(stone && moss);
    EXPECT_EQ(stone->Material()->BlendingMode(), bmTransparency);
    EXPECT_EQ(stone->Material()->FrontProperties()->Diffuse()->Alpha(), 0.5f);
    EXPECT_FALSE(stone->Material()->Texture()->Disabled());
    EXPECT_EQ(stone->Material()->Texture()->MappingMode(), tmmSphere);
    EXPECT_EQ(stone->TextureOffset()->X(), 0.5f);
    EXPECT_EQ(stone->TextureScale()->Y(), 2);
    EXPECT_FALSE(stone->TextureMatrixIsIdentity());
    // The matrix itself must be rebuilt from the loaded offset; column 3 holds the translation.
    EXPECT_EQ(stone->TextureMatrix()[3].x, 0.5f);
    EXPECT_EQ(stone->Texture2Name(), "Moss");
    EXPECT_EQ(stone->Tag(), -4);
    EXPECT_TRUE(moss->Material()->MaterialOptions().Contains(moNoLighting));
    EXPECT_EQ(moss->Material()->FaceCulling(), fcNoCull);
    EXPECT_EQ(moss->Shader(), shader);
    // The Moss of the first library and the one just loaded both use the same shader object.
    EXPECT_EQ(shader->Users().size(), 2u);

    // Saved again, the stream is the same text but for the library's name.
    TMemoryStream again;
    other->SaveToStream(again);
    std::string expected = text;
    const std::string header = "object Library1:";
    // Searching backwards from position 0 can match at the start alone, so this makes sure that
    // the replacement below hits the header and nothing else.
    ASSERT_EQ(expected.rfind(header, 0), 0u) << expected;
    expected.replace(0, header.size(), "object Library2:");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.Memory()), again.Size()), expected);
}

TEST_F(LibraryStorageTest, ALibraryInADescriptionReadsBackEqual) {
    Fill();
    ASSERT_FALSE(HasFailure());
    // Writes the whole form, so the shader goes into the text next to the library that refers to
    // it.
    const std::string text = WriteDescription(*form);
    auto copy = MakeComponent<TComponent>();
    ReadDescription(text, *copy);
    auto* read = dynamic_cast<TGLMaterialLibrary*>(copy->FindComponent("Library1"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Names(*read), (Strings{"Stone", "Moss"}));
    // The reference must lead to the shader created inside the copy and not to the one in the
    // original form.
    EXPECT_EQ(read->LibMaterialByName("Moss")->Shader(), copy->FindComponent("Shader1"));
    EXPECT_FALSE(read->LibMaterialByName("Stone")->TextureMatrixIsIdentity());
    // Writing the copy gives the same text again, which covers the properties not checked one by
    // one.
    EXPECT_EQ(WriteDescription(*copy), text);
}

TEST_F(LibraryStorageTest, SaveToFileAndLoadFromFile) {
    Fill();
    ASSERT_FALSE(HasFailure());
    const auto path = std::filesystem::temp_directory_path() /
                      ("tovaro_library_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".txt");
    lib->SaveToFile(path.string());
    TGLMaterialLibrary* other = MakeLibrary("Library2");
    other->LoadFromFile(path.string());
    std::filesystem::remove(path);
    EXPECT_EQ(Names(*other), (Strings{"Stone", "Moss"}));
    // The file was removed above, so a second load has nothing to open and must raise EFOpenError.
    EXPECT_NE(MessageOf<EFOpenError>([&] { other->LoadFromFile(path.string()); }), "no exception");
}

// A stream that claims to be enormous; reading from it would be a fault.
class THugeStream : public TStream {
public:
    // If the loader did read, this exception's text would reach the test instead of the expected
    // message about the size.
    int64_t Read(void*, int64_t) override { throw Exception("read from the huge stream"); }
    int64_t Write(const void*, int64_t count) override { return count; }
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
    // Claims 2^40 bytes, so a loader has to turn the stream down by its size before it reserves
    // memory or reads.
    int64_t Size() override { return int64_t(1) << 40; }
    void SetSize(int64_t) override {}
};

TEST_F(LibraryStorageTest, BadStreamsRaiseReadErrorsAndLeaveTheLibraryAsItWas) {
    Fill();
    ASSERT_FALSE(HasFailure());
    const std::string good = Saved();
    TGLMaterialLibrary* other = MakeLibrary("Library2");
    // The target gets content of its own, so that a failed load which cleared or overwrote it
    // would be noticed.
    other->SetTexturePaths("keep");
    TGLLibMaterial* kept = static_cast<TGLLibMaterial*>(other->Materials()->Add());
    kept->SetName("Kept");
    kept->TextureOffset()->SetComponent(2, 1);
    // The written description serves as a snapshot of all stored values; comparing text later
    // covers the whole library in one step.
    const std::string before = WriteDescription(*other, form.get());

    // The rows fail at different depths. Some break at the header; others have valid values before
    // the fault, such as Tag = 9 ahead of the unknown property, or a complete first material ahead
    // of a bad second one. Values already read by then must not remain in the library.
    const std::pair<const char*, std::string> table[] = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"empty", ""},
        {"another class", "object X: TComponent\nend\n"},
        {"unknown class", "object X: TNoSuchLibrary\nend\n"},
        {"nested component",
         "object L: TGLMaterialLibrary\n  object Intruder: TGLMaterialLibrary\n  end\nend\n"},
        {"unknown property",
         "object L: TGLMaterialLibrary\n  Materials = <\n    item\n      Name = 'A'\n      Bogus = 1\n    end>\nend\n"},
        {"bad coordinates",
         "object L: TGLMaterialLibrary\n  Materials = <\n    item\n      TextureOffset.Coordinates = {0000}\n    end>\nend\n"},
        {"unknown shader",
         "object L: TGLMaterialLibrary\n  Materials = <\n    item\n      Shader = NoSuchShader\n    end>\nend\n"},
        {"fails after the tag",
         "object L: TGLMaterialLibrary\n  Tag = 9\n  Bogus = 1\nend\n"},
        {"second material fails",
         "object L: TGLMaterialLibrary\n  TexturePaths = 'x'\n  Materials = <\n    item\n      Name = 'A'\n    end\n"
         "    item\n      Material.BlendingMode = bmNothing\n    end>\nend\n"},
    };
    // One library goes through all the rows, so damage done by any of them would also show in
    // those that follow.
    for (const auto& [what, text] : table) {
        const std::string message = MessageOf<EReadError>([&] { Load(other, text); });
        EXPECT_NE(message, "no exception") << what;
        // Asserts that the error is an EReadError: another class would come back with the "wrong
        // exception" marker, which the check above lets through.
        EXPECT_EQ(message.find("wrong exception"), std::string::npos) << what << ": " << message;
        EXPECT_EQ(WriteDescription(*other, form.get()), before) << what;
        EXPECT_EQ(other->Name(), "Library2") << what;
    }
    // A nested component created during a failed load and then left behind would raise this count.
    EXPECT_EQ(form->ComponentCount(), 3);  // Library1, Shader1, Library2: nothing was created

    THugeStream huge;
    const std::string message = MessageOf<EReadError>([&] { other->LoadFromStream(huge); });
    // The message must be the loader's own remark about the size; a call to Read would have
    // produced another text.
    EXPECT_NE(message.find("too large"), std::string::npos) << message;
}

TEST_F(LibraryStorageTest, ANamelessHeaderLoadsAndSettingMaterialsCopies) {
    TGLMaterialLibrary* other = MakeLibrary("Library2");
    Load(other, "object TGLMaterialLibrary\n  Materials = <\n    item\n      Name = 'Only'\n    end>\nend\n");
    EXPECT_EQ(Names(*other), Strings{"Only"});
    EXPECT_EQ(other->Name(), "Library2");
    // A stored name that another component of the owner holds does not matter either.
    Load(other, "object Library1 : TGLMaterialLibrary\n  TexturePaths = 'p'\nend\n");
    EXPECT_EQ(other->Name(), "Library2");
    EXPECT_EQ(other->TexturePaths(), "p");
    // Loading replaces the content and does not add to it: this text has no materials, so Only
    // from the load before is gone.
    EXPECT_EQ(Names(*other), Strings{});
    Load(other, "object TGLMaterialLibrary\n  Name = 'Renamed'\nend\n");
    // A Name property in the body is disregarded like the name in the header, so the library stays
    // reachable under the name its owner knows.
    EXPECT_EQ(other->Name(), "Library2");

    Add("Only");
    Add("Second");
    // The materials are copied in order and the source library keeps its own. The target is empty
    // at this point, so no name has to be made unique.
    other->SetMaterials(lib->Materials());
    EXPECT_EQ(Names(*other), (Strings{"Only", "Second"}));
}

}  // namespace
}  // namespace tovaro
