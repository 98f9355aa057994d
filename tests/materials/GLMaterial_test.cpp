// TGLMaterial without OpenGL: defaults, change routing to its owner, library-material resolution
// with the cycle check, lifetime of the library references, Assign, and the stored form.
#include <tovaro/materials/GLMaterial.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <tovaro/base/Assert.h>
#include <tovaro/base/Exceptions.h>
#include <tovaro/component/DescriptionReader.h>
#include <tovaro/component/DescriptionWriter.h>
#include <tovaro/component/Properties.h>

namespace tovaro {

namespace {

// Compares the bytes, so a stored colour has to come back bit for bit: no tolerance, and 0 and -0
// count as different.
bool Same(const TVec4f& a, const TVec4f& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A scene object as far as a material sees one: it bakes material state into a display list.
class TFakeSceneObject : public TGLUpdateAbleComponent, public IGLStructureOwner {
    TOVARO_CLASS(TFakeSceneObject)
public:
    explicit TFakeSceneObject(TComponent* owner = nullptr) : TGLUpdateAbleComponent(owner) {}
    // Both callbacks append to one list, so a test can check which kind of signal came, how many
    // there were and in what order: "structure" stands for a display list rebuild, "change" for a
    // mere repaint.
    void InvalidateStructure() override { log.push_back("structure"); }
    void SignalChange(TObject*) override { log.push_back("change"); }
    std::vector<std::string> log;
};

// A library material that records what its user materials ask of it.
class TFakeLibMaterial : public TGLAbstractLibMaterial {
    TOVARO_CLASS(TFakeLibMaterial)
public:
    // The inner material gets this object as its owner, which is how its changes arrive at
    // NotifyUsers and InvalidateUsers below.
    explicit TFakeLibMaterial(std::string itemName)
        : TGLAbstractLibMaterial(nullptr), name(std::move(itemName)),
          material(std::make_unique<TGLMaterial>(this)) {}
    // Users still registered hold a pointer to this object, so they are detached before it goes.
    // The loop runs over users itself: DetachLibMaterial must not come back through
    // UnregisterUser, which would erase from the vector being walked. The cast relies on every
    // registered user being a TGLMaterial.
    ~TFakeLibMaterial() override {
        for (TPersistent* user : users) static_cast<TGLMaterial*>(user)->DetachLibMaterial();
    }
    TGLMaterial* Material() const override { return material.get(); }
    void RegisterUser(TPersistent* user) override {
        Assert(std::find(users.begin(), users.end(), user) == users.end(), "already a user");
        users.push_back(user);
    }
    void UnregisterUser(TPersistent* user) override { std::erase(users, user); }
    void NotifyUsers() override { ++notified; }
    void InvalidateUsers() override { ++invalidated; }
    void ApplyLibMaterial(TRenderContextInfo&) override { ++applied; }
    // Counts down before comparing: with passesLeft at 3 the calls give true, true, false. The
    // default of 1 gives a single pass. ApplyLibMaterial does not reset the count, so a test sets
    // it before each drawing that needs more.
    bool UnApplyLibMaterial(TRenderContextInfo&) override { return --passesLeft > 0; }

    std::string name;
    std::unique_ptr<TGLMaterial> material;
    std::vector<TPersistent*> users;
    int notified = 0, invalidated = 0, applied = 0, passesLeft = 1;
};

class TFakeLibrary : public TGLAbstractMaterialLibrary {
    TOVARO_CLASS(TFakeLibrary)
public:
    TFakeLibrary() : TGLAbstractMaterialLibrary(nullptr) {}
    TFakeLibMaterial* Add(const std::string& name) {
        // Each item is allocated on its own, so the returned pointer stays valid while the vector
        // grows. The library keeps ownership, and names are not checked for duplicates; a lookup
        // returns the first match.
        items.push_back(std::make_unique<TFakeLibMaterial>(name));
        return items.back().get();
    }
    TGLAbstractLibMaterial* FindLibMaterial(const std::string& name) const override {
        for (const auto& item : items)
            if (item->name == name) return item.get();
        return nullptr;
    }
    // Members are destroyed before the base class part, so the library materials go first and
    // detach their users while the base library still exists. ReferencesAreClearedWhenLibrariesGo
    // runs through this order.
    std::vector<std::unique_ptr<TFakeLibMaterial>> items;
};

// A component publishing a material, for the stored form.
class TMaterialHolder : public TComponent {
    TOVARO_CLASS(TMaterialHolder)
public:
    explicit TMaterialHolder(TComponent* owner = nullptr)
        : TComponent(owner), mMaterial(std::make_unique<TGLMaterial>(this)) {}
    TGLMaterial* Material() const { return mMaterial.get(); }
    // Copies the values into the holder's own material, so the pointer handed out by Material()
    // stays the same and value remains the caller's.
    void SetMaterial(const TGLMaterial* value) { mMaterial->Assign(value); }

private:
    std::unique_ptr<TGLMaterial> mMaterial;
};

}  // namespace

TOVARO_REGISTER_ABSTRACT(TFakeSceneObject, TGLUpdateAbleComponent)
TOVARO_REGISTER_ABSTRACT(TFakeLibMaterial, TGLAbstractLibMaterial)
TOVARO_REGISTER_ABSTRACT(TFakeLibrary, TGLAbstractMaterialLibrary)
TOVARO_REGISTER_COMPONENT(TMaterialHolder, TComponent)

TOVARO_PUBLISHED(TMaterialHolder) {
    props.Object("Material", &TMaterialHolder::Material, &TMaterialHolder::SetMaterial);
}

namespace {

using Log = std::vector<std::string>;

// Turns an expected assertion into its text. The fixed string for the quiet case lets a test tell
// with EXPECT_NE that something was thrown; an exception of another type passes through and fails
// the test.
std::string CycleMessage(const std::function<void()>& action) {
    try {
        action();
    } catch (const EAssertionFailed& e) {
        return e.what();
    }
    return "no assertion";
}

TEST(GLMaterialTest, ANewMaterialIsOpaqueWithDefaultFrontAndNoBack) {
    TGLMaterial material(nullptr);
    EXPECT_EQ(material.BlendingMode(), bmOpaque);
    EXPECT_TRUE(material.MaterialOptions().Empty());
    EXPECT_EQ(material.FaceCulling(), fcBufferDefault);
    // Asked before BackProperties() is called further down, since that call creates the object and
    // would make the answer true.
    EXPECT_FALSE(material.HasBackProperties());
    EXPECT_TRUE(Same(material.FrontProperties()->Ambient()->ColorValue(), ColorGray20));
    EXPECT_TRUE(Same(material.FrontProperties()->Diffuse()->ColorValue(), ColorGray80));
    ASSERT_NE(material.Texture(), nullptr);
    EXPECT_TRUE(material.Texture()->Disabled());
    EXPECT_EQ(material.MaterialLibrary(), nullptr);
    EXPECT_EQ(material.LibMaterialName(), "");
    // Reading the back properties creates them, owned by the material.
    EXPECT_EQ(material.BackProperties()->Owner(), &material);
    EXPECT_TRUE(material.HasBackProperties());
}

TEST(GLMaterialTest, ChangesReachTheSceneObjectWithoutRebuildingItsList) {
    TFakeSceneObject object;
    TGLMaterial material(&object);
    // These three are the defaults checked in the test above, so each setter has to compare before
    // it signals.
    material.SetBlendingMode(bmOpaque);
    material.SetFaceCulling(fcBufferDefault);
    material.SetMaterialOptions({});
    EXPECT_EQ(object.log, Log{}) << "equal values change nothing";

    material.SetBlendingMode(bmAdditive);
    material.SetFaceCulling(fcNoCull);
    material.SetMaterialOptions({moNoLighting});
    material.FrontProperties()->Diffuse()->SetAlpha(0.5f);
    // Calling BackProperties() creates them here. That creation must stay silent: the five
    // statements are expected to give five entries, and a signal of its own would make a sixth.
    material.BackProperties()->SetShininess(10);
    // Materials are applied outside the display list: a repaint, not a rebuild.
    EXPECT_EQ(object.log, (Log{"change", "change", "change", "change", "change"}));
}

TEST(GLMaterialTest, SwitchingTheTextureRebuildsTheOwnersList) {
    TFakeSceneObject object;
    TGLMaterial material(&object);
    // Disabled is the default, so this is a real switch. A single structure entry is expected,
    // with no change entry beside it.
    material.Texture()->SetDisabled(false);
    EXPECT_EQ(object.log, (Log{"structure"}));
}

TEST(GLMaterialTest, AMaterialOfALibraryMaterialReportsToItsUsers) {
    TFakeLibMaterial owner("LM");
    owner.material->SetBlendingMode(bmTransparency);
    EXPECT_EQ(owner.notified, 1);
    owner.material->InvalidateOwnerStructure();
    EXPECT_EQ(owner.invalidated, 1);
}

TEST(GLMaterialTest, AnUnknownNameIsKeptAndResolvedWhenTheLibraryArrives) {
    TFakeSceneObject object;
    TGLMaterial material(&object);
    TFakeLibrary empty;
    // With a library but no matching item, FindLibMaterial returns null. The name has to survive
    // that, and as nothing visible changed, no signal is sent.
    material.SetMaterialLibrary(&empty);
    material.SetLibMaterialName("Steel");
    EXPECT_EQ(material.LibMaterialName(), "Steel");
    EXPECT_EQ(material.LibMaterial(), nullptr);
    EXPECT_TRUE(material.StoresOwnSettings());
    EXPECT_EQ(object.log, Log{});

    TFakeLibrary library;
    TFakeLibMaterial* steel = library.Add("Steel");
    // A new library repeats the lookup with the name already held. Success registers the material
    // with steel once and rebuilds the owner's list once, the only entry in the log so far.
    material.SetMaterialLibrary(&library);
    EXPECT_EQ(material.LibMaterial(), steel);
    EXPECT_EQ(steel->users, (std::vector<TPersistent*>{&material}));
    EXPECT_FALSE(material.StoresOwnSettings());
    EXPECT_EQ(object.log, (Log{"structure"}));

    // Drawing goes to the library material.
    TRenderContextInfo rci;
    steel->passesLeft = 3;
    material.BeginMaterial(rci);
    EXPECT_EQ(steel->applied, 1);
    EXPECT_TRUE(material.EndMaterial(rci));
    EXPECT_TRUE(material.EndMaterial(rci));
    EXPECT_FALSE(material.EndMaterial(rci));

    // Leaving the library unresolves and unregisters.
    material.SetMaterialLibrary(nullptr);
    EXPECT_EQ(material.LibMaterial(), nullptr);
    EXPECT_TRUE(steel->users.empty());
    EXPECT_EQ(material.LibMaterialName(), "Steel");
}

TEST(GLMaterialTest, MaterialsNamingEachOtherAreRefused) {
    TFakeLibrary library;
    TFakeLibMaterial* a = library.Add("A");
    TFakeLibMaterial* b = library.Add("B");
    // Makes B -> A first, which is a valid chain. Naming B from A would then close A -> B -> A.
    b->material->SetMaterialLibrary(&library);
    b->material->SetLibMaterialName("A");
    a->material->SetMaterialLibrary(&library);
    const std::string message = CycleMessage([&] { a->material->SetLibMaterialName("B"); });
    // rfind with position 0 matches at the start only, so this tests the prefix and leaves the
    // rest of the text free.
    EXPECT_EQ(message.rfind("Error: Cyclic material reference detected!", 0), 0u) << message;
    // A refused name must leave no trace: no name, no resolved material and no entry in the user
    // list of b.
    EXPECT_EQ(a->material->LibMaterialName(), "");
    EXPECT_EQ(a->material->LibMaterial(), nullptr);
    EXPECT_TRUE(b->users.empty());

    // Naming itself is the shortest cycle.
    EXPECT_NE(CycleMessage([&] { a->material->SetLibMaterialName("A"); }), "no assertion");
    EXPECT_EQ(a->material->LibMaterial(), nullptr);
}

TEST(GLMaterialTest, ALibraryThatWouldCloseACycleIsNotTaken) {
    TFakeLibrary library;
    TFakeLibMaterial* a = library.Add("A");
    a->material->SetLibMaterialName("A");  // no library yet: kept unresolved
    // The name was accepted earlier because there was nothing to resolve it in. Setting the
    // library makes A name itself, so the check has to run here as well, and the library must not
    // be kept when it fails.
    EXPECT_NE(CycleMessage([&] { a->material->SetMaterialLibrary(&library); }), "no assertion");
    EXPECT_EQ(a->material->MaterialLibrary(), nullptr);
    EXPECT_EQ(a->material->LibMaterial(), nullptr);
}

TEST(GLMaterialTest, ChainsOfSixteenLibraryMaterialsCountAsCycles) {
    TFakeLibrary library;
    std::vector<TFakeLibMaterial*> chain;
    for (int i = 0; i < cMaxLibMaterialChain; ++i) chain.push_back(library.Add("L" + std::to_string(i)));
    // L0 -> L1 -> ... -> L15, built from the end so each link sees a short chain.
    for (int i = cMaxLibMaterialChain - 2; i >= 0; --i) {
        // Starting at the limit minus 2 leaves the last item, L15, naming nothing, so the chain
        // has an end. The first link made is L14 -> L15, and each further one puts a new head
        // before a chain that is already resolved.
        chain[std::size_t(i)]->material->SetMaterialLibrary(&library);
        chain[std::size_t(i)]->material->SetLibMaterialName("L" + std::to_string(i + 1));
    }
    TGLMaterial material(nullptr);
    material.SetMaterialLibrary(&library);
    // Passes through L1 to L15, one short of the limit. Naming L0 adds one more and reaches 16,
    // which is refused although the chain is no real cycle; the earlier name and resolution then
    // stay in force.
    material.SetLibMaterialName("L1");  // 15 library materials
    EXPECT_EQ(material.LibMaterial(), chain[1]);
    EXPECT_NE(CycleMessage([&] { material.SetLibMaterialName("L0"); }), "no assertion");  // 16
    EXPECT_EQ(material.LibMaterialName(), "L1");
    EXPECT_EQ(material.LibMaterial(), chain[1]);
}

TEST(GLMaterialTest, ReferencesAreClearedWhenLibrariesGo) {
    TGLMaterial unresolved(nullptr), resolved(nullptr);
    {
        TFakeLibrary library;
        library.Add("Steel");
        unresolved.SetMaterialLibrary(&library);
        unresolved.SetLibMaterialName("Gold");
        resolved.SetMaterialLibrary(&library);
        resolved.SetLibMaterialName("Steel");
        ASSERT_NE(resolved.LibMaterial(), nullptr);
    }
    EXPECT_EQ(unresolved.MaterialLibrary(), nullptr);
    // Gold was never found, so only the library pointer is cleared and the name stays. The
    // resolved material also loses its name, since the library material it stood for is destroyed
    // along with the library.
    EXPECT_EQ(unresolved.LibMaterialName(), "Gold");
    EXPECT_EQ(resolved.MaterialLibrary(), nullptr);
    EXPECT_EQ(resolved.LibMaterialName(), "");
    EXPECT_EQ(resolved.LibMaterial(), nullptr);
}

TEST(GLMaterialTest, ADestroyedMaterialLeavesItsLibraryAndLibraryMaterial) {
    // The opposite lifetime: here the material dies first and has to take itself out of steel's
    // list, or steel's destructor would call DetachLibMaterial on a dead object.
    TFakeLibrary library;
    TFakeLibMaterial* steel = library.Add("Steel");
    {
        TGLMaterial material(nullptr);
        material.SetMaterialLibrary(&library);
        material.SetLibMaterialName("Steel");
        EXPECT_EQ(steel->users.size(), 1u);
    }
    EXPECT_TRUE(steel->users.empty());
    // The library no longer lists the material: its end touches nothing that is gone.
}

TEST(GLMaterialTest, AssignCopiesAllButFaceCullingWithOneSignal) {
    TFakeLibrary library;
    TFakeLibMaterial* steel = library.Add("Steel");
    TGLMaterial source(nullptr);
    source.BackProperties()->Diffuse()->SetColorValue({0, 1, 0, 1});
    source.FrontProperties()->Emission()->SetColorValue({0.5f, 0, 0, 0.611f});
    source.SetBlendingMode(bmTransparency);
    source.SetMaterialOptions({moIgnoreFog});
    source.SetFaceCulling(fcNoCull);
    source.Texture()->SetTextureMode(tmModulate);

    TFakeSceneObject object;
    TGLMaterial material(&object);
    material.Assign(&source);
    // Several values differ, yet the object hears of it once: Assign must not forward a signal for
    // each value.
    EXPECT_EQ(object.log, (Log{"change"}));
    ASSERT_TRUE(material.HasBackProperties());
    EXPECT_TRUE(Same(material.BackProperties()->Diffuse()->ColorValue(), {0, 1, 0, 1}));
    EXPECT_TRUE(Same(material.FrontProperties()->Emission()->ColorValue(), {0.5f, 0, 0, 0.611f}));
    EXPECT_EQ(material.BlendingMode(), bmTransparency);
    EXPECT_EQ(material.MaterialOptions(), TMaterialOptions{moIgnoreFog});
    EXPECT_EQ(material.Texture()->TextureMode(), tmModulate);
    EXPECT_EQ(material.FaceCulling(), fcBufferDefault);

    // A source without back properties frees ours; library and name come along and resolve.
    TGLMaterial named(nullptr);
    named.SetMaterialLibrary(&library);
    named.SetLibMaterialName("Steel");
    material.Assign(&named);
    EXPECT_FALSE(material.HasBackProperties());
    EXPECT_EQ(material.MaterialLibrary(), &library);
    EXPECT_EQ(material.LibMaterial(), steel);
    EXPECT_EQ(steel->users.size(), 2u);

    TGLColor colour(nullptr);
    EXPECT_THROW(material.Assign(&colour), EConvertError);
}

// The texture is made on first use; each way of reaching it first must give the texture the
// constructor used to make: owned by the material, disabled, reporting to the owner's object.
TEST(GLMaterialTest, ATextureReachedFirstThroughTheReaderOrAssignIsTheOneTheMaterialOwns) {
    const std::string text = "object Holder: TMaterialHolder\n"
                             "  Material.Texture.TextureMode = tmModulate\n"
                             "end\n";
    TMaterialHolder read;
    ReadDescription(text, read);
    // HasTexture is asked before Texture(), which would create one and hide a reader that had not.
    ASSERT_TRUE(read.Material()->HasTexture());
    TGLTexture* texture = read.Material()->Texture();
    EXPECT_EQ(texture, read.Material()->Texture());
    EXPECT_EQ(texture->Owner(), read.Material());
    EXPECT_EQ(texture->TextureMode(), tmModulate);
    EXPECT_TRUE(texture->Disabled());
    TMaterialHolder made;
    made.SetName("Holder");
    made.Material()->Texture()->SetTextureMode(tmModulate);
    EXPECT_EQ(WriteDescription(read), WriteDescription(made));

    // Copying a material that never had a texture onto one that has none makes none.
    TFakeSceneObject object;
    TGLMaterial plain(nullptr), target(&object);
    target.Assign(&plain);
    EXPECT_FALSE(target.HasTexture());
    EXPECT_FALSE(plain.HasTexture());
    EXPECT_EQ(object.log, (Log{"change"}));

    // Onto one that has a texture: the same texture goes back to the defaults.
    TGLTexture* own = target.Texture();
    own->SetTextureMode(tmModulate);
    own->SetTextureWrap(twNone);
    target.Assign(&plain);
    EXPECT_EQ(target.Texture(), own);
    EXPECT_EQ(own->TextureMode(), TGLTexture(nullptr).TextureMode());
    EXPECT_EQ(own->TextureWrap(), twBoth);
    EXPECT_TRUE(own->Disabled());
    EXPECT_FALSE(plain.HasTexture());

    // From a material with a texture, one is made and takes the values; the first switch of the
    // texture still rebuilds the owner's list.
    TGLMaterial fresh(&object);
    // target shares this object and has signalled through it above, so the log is emptied to count
    // only what fresh sends.
    object.log.clear();
    fresh.Assign(read.Material());
    ASSERT_TRUE(fresh.HasTexture());
    EXPECT_EQ(fresh.Texture()->TextureMode(), tmModulate);
    // The copied texture is disabled like its source, so making it is no switch and gives no
    // structure entry. Enabling it afterwards does, which shows that the new texture reports to
    // the owner of fresh.
    EXPECT_EQ(object.log, (Log{"change"}));
    fresh.Texture()->SetDisabled(false);
    EXPECT_EQ(object.log, (Log{"change", "structure"}));
}

TEST(GLMaterialTest, AMaterialWithBackPropertiesReadsBackEqual) {
    TMaterialHolder holder;
    holder.SetName("Holder");
    TGLMaterial& m = *holder.Material();
    m.FrontProperties()->Diffuse()->SetColorValue({0.8f, 0.8f, 0.8f, 0.81f});
    m.FrontProperties()->Emission()->SetColorValue({0.1f, 0.2f, 0.3f, 0.611f});
    m.FrontProperties()->SetShininess(77);
    // Values with short binary forms. Colours are stored as the bytes of their floats, low byte
    // first: 0.25 is 3E800000 and appears as 0000803E, 0.5 as 0000003F, 0.75 as 0000403F and 1 as
    // 0000803F.
    m.BackProperties()->Ambient()->SetColorValue({0.25f, 0.5f, 0.75f, 1});
    m.BackProperties()->SetPolygonMode(pmLines);
    m.SetBlendingMode(bmTransparency);
    m.SetMaterialOptions({moNoLighting, moIgnoreFog});
    m.SetFaceCulling(fcNoCull);
    const std::string text = WriteDescription(holder);
    EXPECT_NE(text.find("Material.BackProperties.Ambient.Color = {0000803E0000003F0000403F0000803F}"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Material.BlendingMode = bmTransparency"), std::string::npos) << text;
    // The options were set in the other order; the text follows the order of the set, not of the
    // call.
    EXPECT_NE(text.find("Material.MaterialOptions = [moIgnoreFog, moNoLighting]"), std::string::npos)
        << text;

    TMaterialHolder copy;
    ReadDescription(text, copy);
    const TGLMaterial& c = *copy.Material();
    for (auto face : {&TGLMaterial::FrontProperties, &TGLMaterial::BackProperties}) {
        const TGLFaceProperties* x = (m.*face)();
        const TGLFaceProperties* y = (c.*face)();
        for (auto colour : {&TGLFaceProperties::Ambient, &TGLFaceProperties::Diffuse,
                            &TGLFaceProperties::Emission, &TGLFaceProperties::Specular})
            EXPECT_TRUE(Same((x->*colour)()->ColorValue(), (y->*colour)()->ColorValue()));
        EXPECT_EQ(x->Shininess(), y->Shininess());
        EXPECT_EQ(x->PolygonMode(), y->PolygonMode());
    }
    EXPECT_EQ(c.BlendingMode(), bmTransparency);
    EXPECT_EQ(c.MaterialOptions(), (TMaterialOptions{moNoLighting, moIgnoreFog}));
    EXPECT_EQ(c.FaceCulling(), fcNoCull);
    // Writing the copy again must give the same text, which also covers stored properties that the
    // comparisons above leave out.
    EXPECT_EQ(WriteDescription(copy), text);
}

TEST(GLMaterialTest, AColourMissingFromTheStoredFormKeepsItsDefault) {
    TMaterialHolder holder;
    ReadDescription("object Holder: TMaterialHolder\n"
                    "  Material.FrontProperties.Diffuse.Color = {0000803F0000803F0000803F0000803F}\n"
                    "end\n",
                    holder);
    // Diffuse is the one colour named in the text, four times 1.0. Ambient is absent, and absent
    // means untouched rather than zero.
    EXPECT_TRUE(Same(holder.Material()->FrontProperties()->Diffuse()->ColorValue(), ColorWhite));
    EXPECT_TRUE(Same(holder.Material()->FrontProperties()->Ambient()->ColorValue(), ColorGray20));

    TMaterialHolder shortColour;
    // Eight bytes are two floats where four are needed. The failed read must not leave a
    // half-written colour, so diffuse still has its default afterwards.
    EXPECT_THROW(ReadDescription("object Holder: TMaterialHolder\n"
                                 "  Material.FrontProperties.Diffuse.Color = {0000803F0000803F}\n"
                                 "end\n",
                                 shortColour),
                 EReadError);
    EXPECT_TRUE(Same(shortColour.Material()->FrontProperties()->Diffuse()->ColorValue(), ColorGray80));
}

}  // namespace
}  // namespace tovaro
