#include <tovaro/component/Component.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <tovaro/base/Assert.h>

namespace tovaro {
namespace {

std::vector<std::string> gLog;

// Logs what it is told and when it dies; holds an optional unowned reference.
class TCtThing : public TComponent {
    TOVARO_CLASS(TCtThing)
public:
    explicit TCtThing(TComponent* owner = nullptr) : TComponent(owner) {
        ListenToOwner();
        ++sLive;
    }
    ~TCtThing() override {
        gLog.push_back("~" + Name() + (mRef ? " ref=" + mRef->Name() : std::string()));
        --sLive;
    }
    void SetRef(TCtThing* ref, bool notify) {
        mRef = ref;
        if (notify && ref) ref->FreeNotification(this);
    }
    TCtThing* Ref() const { return mRef; }
    std::string payload = "whole";
    static int sLive;

protected:
    void Notification(TComponent* c, TOperation op) override {
        // A receiver may look at the dying component as what it is: it must still be whole.
        auto* thing = dynamic_cast<TCtThing*>(c);
        gLog.push_back(Name() + (op == opInsert ? " +" : " -") + (c->Name().empty() ? "?" : c->Name()) +
                       (thing && op == opRemove ? " " + thing->payload : std::string()) +
                       (op == opRemove && c->IsDestroying() ? " destroying" : ""));
        if (op == opRemove && c == mRef) mRef = nullptr;
        TComponent::Notification(c, op);
    }

private:
    TCtThing* mRef = nullptr;
};
int TCtThing::sLive = 0;

// Holds a reference through a free-notification link only, and does not listen to its owner
// (as a camera does with its target).
class TCtLinked : public TComponent {
    TOVARO_CLASS(TCtLinked)
public:
    using TComponent::TComponent;
    void SetRef(TComponent* ref) {
        mRef = ref;
        if (ref) ref->FreeNotification(this);
    }
    TComponent* Ref() const { return mRef; }

protected:
    void Notification(TComponent* c, TOperation op) override {
        if (op == opRemove) {
            gLog.push_back(Name() + " link -" + c->Name());
            if (c == mRef) mRef = nullptr;
        }
        TComponent::Notification(c, op);
    }

private:
    TComponent* mRef = nullptr;
};

// Uses a component it owns in its own destructor.
class TCtHolder : public TComponent {
    TOVARO_CLASS(TCtHolder)
public:
    explicit TCtHolder(TComponent* owner = nullptr) : TComponent(owner), mPart(new TCtThing(this)) {
        mPart->SetName("Part");
    }
    ~TCtHolder() override { gLog.push_back("holder sees " + mPart->payload); }

private:
    TCtThing* mPart;
};

class TCtFailing : public TComponent {
    TOVARO_CLASS(TCtFailing)
public:
    explicit TCtFailing(TComponent* owner) : TComponent(owner) { throw EInvalidPropertyValue("no"); }
};

}  // namespace

TOVARO_REGISTER_COMPONENT(TCtThing, TComponent)
TOVARO_REGISTER_COMPONENT(TCtHolder, TComponent)
TOVARO_REGISTER_COMPONENT(TCtFailing, TComponent)
TOVARO_REGISTER_COMPONENT(TCtLinked, TComponent)

namespace {

class ComponentTest : public ::testing::Test {
protected:
    void SetUp() override {
        gLog.clear();
        mLive = TCtThing::sLive;
    }
    void TearDown() override { EXPECT_EQ(TCtThing::sLive, mLive); }
    TCtThing* Make(TComponent* owner, const char* name) {
        auto* t = new TCtThing(owner);
        t->SetName(name);
        return t;
    }
    int mLive = 0;
};

TEST_F(ComponentTest, OwnerFreesItsComponentsLastInsertedFirst) {
    {
        TComponent owner;
        Make(&owner, "A");
        Make(&owner, "B");
        Make(&owner, "C");
        EXPECT_EQ(owner.ComponentCount(), 3);
        gLog.clear();
    }
    std::vector<std::string> deaths;
    for (auto& e : gLog)
        if (e[0] == '~') deaths.push_back(e);
    EXPECT_EQ(deaths, (std::vector<std::string>{"~C", "~B", "~A"}));
}

TEST_F(ComponentTest, AComponentFreedAloneLeavesItsOwnerAndItsSiblingsHearOfIt) {
    TComponent owner;
    TCtThing* a = Make(&owner, "A");
    TCtThing* b = Make(&owner, "B");
    gLog.clear();
    b->Free();
    EXPECT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.Components(0), a);
    // The owner passes the removal on to every component it owns, the dying one included; it
    // is still whole and marked destroying.
    EXPECT_EQ(gLog, (std::vector<std::string>{"B -B whole destroying", "A -B whole destroying", "~B"}));
}

TEST_F(ComponentTest, InsertionIsAnnouncedToTheOwnerAndItsComponents) {
    TCtThing owner;
    owner.SetName("Owner");
    TCtThing* a = Make(&owner, "");
    a->SetName("A");
    gLog.clear();
    auto* b = new TCtThing();
    b->SetName("B");
    owner.InsertComponent(b);
    EXPECT_EQ(gLog, (std::vector<std::string>{"Owner +B", "B +B", "A +B"}));
    gLog.clear();
    owner.RemoveComponent(b);
    EXPECT_EQ(b->Owner(), nullptr);
    EXPECT_EQ(gLog, (std::vector<std::string>{"Owner -B whole", "B -B whole", "A -B whole"}));
    b->Free();
}

TEST_F(ComponentTest, NamesAreIdentifiersUniqueAmongSiblingsIgnoringCase) {
    struct Case {
        const char* name;
        bool valid;
    };
    const Case cases[] = {{"", true},       {"A", true},    {"_a1", true},  {"Rotor2", true},
                          {"1A", false},    {"a b", false}, {"a.b", false}, {"caf\xC3\xA9", false},
                          {"a-b", false},   {" a", false}};
    for (const Case& c : cases) {
        TCtThing t;
        t.SetName("Old");
        if (c.valid) {
            EXPECT_NO_THROW(t.SetName(c.name)) << c.name;
            EXPECT_EQ(t.Name(), c.name);
        } else {
            try {
                t.SetName(c.name);
                ADD_FAILURE() << c.name;
            } catch (const EComponentError& e) {
                EXPECT_EQ(std::string(e.what()), std::string("'") + c.name + "' is not a valid component name");
            }
            EXPECT_EQ(t.Name(), "Old");
        }
    }

    TComponent owner;
    TCtThing* a = Make(&owner, "Alpha");
    TCtThing* b = Make(&owner, "Beta");
    try {
        b->SetName("ALPHA");
        FAIL();
    } catch (const EComponentError& e) {
        EXPECT_STREQ(e.what(), "A component named ALPHA already exists");
    }
    EXPECT_EQ(b->Name(), "Beta");
    a->SetName("alpha");  // a change of case only
    EXPECT_EQ(owner.FindComponent("ALPHA"), a);
    Make(&owner, "");
    Make(&owner, "");  // unnamed components never clash
    EXPECT_EQ(owner.FindComponent(""), nullptr);

    // Moving a component to an owner that already has its name fails and leaves it where it was.
    TComponent other;
    TCtThing* clash = Make(&other, "Beta");
    EXPECT_THROW(owner.InsertComponent(clash), EComponentError);
    EXPECT_EQ(clash->Owner(), &other);
}

TEST_F(ComponentTest, IndexedAccessAndReordering) {
    TComponent owner;
    TCtThing* a = Make(&owner, "A");
    TCtThing* b = Make(&owner, "B");
    TCtThing* c = Make(&owner, "C");
    EXPECT_THROW(owner.Components(3), EListError);
    EXPECT_THROW(owner.Components(-1), EListError);
    c->SetComponentIndex(0);
    EXPECT_EQ(owner.Components(0), c);
    EXPECT_EQ(a->ComponentIndex(), 1);
    b->SetComponentIndex(99);  // clamped
    EXPECT_EQ(owner.Components(2), b);
    TCtThing loose;
    EXPECT_EQ(loose.ComponentIndex(), -1);
}

TEST_F(ComponentTest, InsertMovesFromTheOldOwnerAndRefusesCycles) {
    TComponent first;
    TComponent second;
    TCtThing* t = Make(&first, "T");
    second.InsertComponent(t);
    EXPECT_EQ(t->Owner(), &second);
    EXPECT_EQ(first.ComponentCount(), 0);
    TCtThing* inner = Make(t, "Inner");
    EXPECT_THROW(inner->InsertComponent(t), EAssertionFailed);
    EXPECT_THROW(t->InsertComponent(t), EAssertionFailed);
    EXPECT_EQ(t->Owner(), &second);
}

TEST_F(ComponentTest, FreeNotificationClearsReferencesAcrossOwners) {
    TComponent formA;
    TComponent formB;
    TCtThing* viewer = Make(&formA, "Viewer");
    TCtThing* camera = Make(&formB, "Camera");
    viewer->SetRef(camera, true);
    EXPECT_TRUE(camera->ComponentState().Contains(csFreeNotification));
    gLog.clear();
    camera->Free();
    EXPECT_EQ(viewer->Ref(), nullptr);
    EXPECT_EQ(gLog.front(), "Viewer -Camera whole destroying");
}

TEST_F(ComponentTest, FreeNotificationLinkGoesWithEitherEnd) {
    // The holder dies first: the target must not tell a freed holder about its own end later
    // (under AddressSanitizer a stale link is a use after free).
    TCtThing* target = Make(nullptr, "Target");
    {
        TCtThing holder;
        holder.SetName("Holder");
        holder.SetRef(target, true);
    }
    gLog.clear();
    target->Free();
    EXPECT_EQ(gLog, (std::vector<std::string>{"~Target"}));

    TCtThing* a = Make(nullptr, "A");
    TCtThing b;
    b.SetName("B");
    b.SetRef(a, true);
    a->RemoveFreeNotification(&b);
    gLog.clear();
    a->Free();
    EXPECT_EQ(gLog, (std::vector<std::string>{"~A"}));
    EXPECT_EQ(b.Ref(), a);  // nobody told it: removing the link is the holder's decision
    b.SetRef(nullptr, false);
}

TEST_F(ComponentTest, SiblingsHearOfEachOthersEndWhileTheirOwnerIsDestroyed) {
    // Holder inserted first, target last: the owner frees the target first, and the holder must
    // have cleared its reference (without a free-notification link) before its own destructor.
    {
        TComponent owner;
        TCtThing* holder = Make(&owner, "Holder");
        TCtThing* target = Make(&owner, "Target");
        holder->SetRef(target, false);
        gLog.clear();
    }
    EXPECT_NE(std::find(gLog.begin(), gLog.end(), "~Holder"), gLog.end());
}

TEST_F(ComponentTest, DerivedDestructorStillUsesWhatItOwns) {
    {
        TCtHolder holder;
        gLog.clear();
    }
    EXPECT_EQ(gLog.front(), "holder sees whole");
    EXPECT_EQ(gLog.back(), "~Part");
}

TEST_F(ComponentTest, DestroyingMarksOwnedComponentsBeforeAnyNotification) {
    TCtThing* root = Make(nullptr, "Root");
    TCtThing* child = Make(root, "Child");
    TCtThing* grandchild = Make(child, "Grand");
    TCtThing watcher;
    watcher.SetName("Watcher");
    watcher.SetRef(grandchild, true);
    gLog.clear();
    root->Free();
    EXPECT_EQ(watcher.Ref(), nullptr);
    EXPECT_NE(std::find(gLog.begin(), gLog.end(), "Watcher -Grand whole destroying"), gLog.end());
}

TEST_F(ComponentTest, VirtualConstructorWithOwner) {
    TComponent owner;
    TComponent* made = CreateComponent(FindClass("TCtThing"), &owner);
    EXPECT_EQ(made->ClassName(), "TCtThing");
    EXPECT_EQ(made->Owner(), &owner);
    EXPECT_EQ(owner.Components(0), made);

    TComponentPtr<TComponent> loose = CreateComponent(TCtThing::StaticClass());
    EXPECT_EQ(loose->Owner(), nullptr);
    EXPECT_THROW(CreateComponent(TPersistent::StaticClass()), EInvalidCast);
    // A constructor that fails after joining its owner leaves again.
    EXPECT_THROW(CreateComponent(TCtFailing::StaticClass(), &owner), EInvalidPropertyValue);
    EXPECT_EQ(owner.ComponentCount(), 1);
}

TEST_F(ComponentTest, DesigningPassesToOwnedAndInsertedComponents) {
    TComponent owner;
    TCtThing* before = Make(&owner, "Before");
    owner.SetDesigning(true);
    EXPECT_TRUE(before->IsDesigning());
    TCtThing* after = Make(&owner, "After");
    EXPECT_TRUE(after->IsDesigning());
    owner.SetDesigning(false, false);
    EXPECT_FALSE(owner.IsDesigning());
    EXPECT_TRUE(before->IsDesigning());
}

TEST_F(ComponentTest, NamePathsAndOwnerForPersistentQueries) {
    TComponent owner;
    TCtThing* t = Make(&owner, "Thing");
    EXPECT_EQ(t->GetNamePath(), "Thing");
    EXPECT_EQ(t->GetOwner(), &owner);

    struct TSub : TPersistent {
        TPersistent* owner = nullptr;
        TPersistent* GetOwner() const override { return owner; }
    } sub;
    EXPECT_EQ(sub.GetNamePath(), "TPersistent");
    sub.owner = t;
    EXPECT_EQ(sub.GetNamePath(), "Thing.TPersistent");
}

TEST_F(ComponentTest, DefaultChildrenOfARootAreItsComponentsWithoutParent) {
    struct TParented : TCtThing {
        using TCtThing::TCtThing;
        bool HasParent() const override { return true; }
    };
    TComponent root;
    TCtThing* a = Make(&root, "A");
    new TParented(&root);
    TCtThing* c = Make(&root, "C");
    std::vector<TComponent*> children;
    root.GetChildren([&](TComponent* x) { children.push_back(x); }, &root);
    EXPECT_EQ(children, (std::vector<TComponent*>{a, c}));
    children.clear();
    a->GetChildren([&](TComponent* x) { children.push_back(x); }, &root);
    EXPECT_TRUE(children.empty());
}


// Removal news must reach every component that acts on it, whatever else the owners hold: the
// owners below hold many silent components, so a walk of everything would still pass, but one
// that skips a receiver shows in the log or in a reference left dangling.
TEST_F(ComponentTest, RemovalNewsReachesTheSameReceiversInEveryArrangement) {
    struct Scene {
        TComponent root;
        TComponent other;
        std::vector<TComponent*> silent;
        void Fill(TComponent* owner, int n) {
            for (int i = 0; i < n; ++i) silent.push_back(new TComponent(owner));
        }
    };
    struct Case {
        const char* what;
        // Builds the arrangement, returns the action, and the check of the references after it.
        std::function<std::function<void()>(Scene&, std::function<bool()>&)> build;
        std::vector<std::string> log;
    };
    auto thing = [](TComponent* owner, const char* name) {
        auto* t = new TCtThing(owner);
        t->SetName(name);
        return t;
    };
    const Case cases[] = {
        {"siblings without a link, the target freed alone",
         [&](Scene& s, std::function<bool()>& cleared) -> std::function<void()> {
             s.Fill(&s.root, 20);
             TCtThing* holder = thing(&s.root, "Holder");
             TCtThing* target = thing(&s.root, "Target");
             s.Fill(&s.root, 20);
             holder->SetRef(target, false);
             cleared = [holder] { return holder->Ref() == nullptr; };
             return [target] { target->Free(); };
         },
         {"Target -Target whole destroying", "Holder -Target whole destroying", "~Target"}},
        {"a listener two owners down, under a silent one",
         [&](Scene& s, std::function<bool()>& cleared) -> std::function<void()> {
             s.Fill(&s.root, 20);
             auto* middle = new TComponent(&s.root);
             s.Fill(middle, 20);
             TCtThing* inner = thing(middle, "Inner");
             TCtThing* target = thing(&s.root, "Target");
             inner->SetRef(target, false);
             cleared = [inner] { return inner->Ref() == nullptr; };
             return [target] { target->Free(); };
         },
         {"Target -Target whole destroying", "Inner -Target whole destroying", "~Target"}},
        {"across owners through a link, the receiver not listening",
         [&](Scene& s, std::function<bool()>& cleared) -> std::function<void()> {
             s.Fill(&s.root, 20);
             auto* viewer = new TCtLinked(&s.root);
             viewer->SetName("Viewer");
             TCtThing* camera = thing(&s.other, "Camera");
             viewer->SetRef(camera);
             cleared = [viewer] { return viewer->Ref() == nullptr; };
             return [camera] { camera->Free(); };
         },
         {"Viewer link -Camera", "Camera -Camera whole destroying", "~Camera"}},
        {"a linked receiver owned below a linked listener hears once",
         [&](Scene& s, std::function<bool()>& cleared) -> std::function<void()> {
             TCtThing* holder = thing(&s.root, "Holder");
             auto* linked = new TCtLinked(holder);
             linked->SetName("Linked");
             TCtThing* target = thing(&s.other, "Target");
             linked->SetRef(target);
             holder->SetRef(target, true);
             cleared = [holder, linked] { return holder->Ref() == nullptr && linked->Ref() == nullptr; };
             return [target] { target->Free(); };
         },
         // The holder's link is the newest: it hears first and passes the news to what it owns,
         // whose link goes with it.
         {"Holder -Target whole destroying", "Linked link -Target", "Target -Target whole destroying", "~Target"}},
        {"a component taken out of its owner: those the owner holds hear, silent or not",
         [&](Scene& s, std::function<bool()>& cleared) -> std::function<void()> {
             s.Fill(&s.root, 20);
             auto* linked = new TCtLinked(&s.root);
             linked->SetName("Linked");
             TCtThing* target = thing(&s.root, "Target");
             linked->SetRef(target);
             cleared = [linked] { return linked->Ref() == nullptr; };
             return [&s, target] {
                 s.root.RemoveComponent(target);
                 gLog.push_back("removed");
                 target->Free();
             };
         },
         {"Target -Target whole", "Linked link -Target", "removed", "~Target"}},
        {"the owner's own override hears each of its components",
         [&](Scene&, std::function<bool()>& cleared) -> std::function<void()> {
             auto* form = new TCtThing(nullptr);
             form->SetName("Form");
             for (int i = 0; i < 20; ++i) new TComponent(form);
             TCtThing* field = thing(form, "Field");
             form->SetRef(field, false);
             cleared = [form] {
                 const bool ok = form->Ref() == nullptr;
                 form->Free();
                 return ok;
             };
             return [field] { field->Free(); };
         },
         {"Form -Field whole destroying", "Field -Field whole destroying", "~Field"}},
    };
    for (const Case& c : cases) {
        Scene scene;
        std::function<bool()> cleared;
        const std::function<void()> action = c.build(scene, cleared);
        gLog.clear();
        action();
        EXPECT_EQ(gLog, c.log) << c.what;
        EXPECT_TRUE(cleared()) << c.what;
    }
}

TEST_F(ComponentTest, FreeingAnOwnerClearsSiblingReferencesInEitherOrder) {
    for (bool holderFirst : {true, false}) {
        {
            TComponent owner;
            for (int i = 0; i < 40; ++i) new TComponent(&owner);
            TCtThing* a = Make(&owner, "A");
            TCtThing* b = Make(&owner, "B");
            for (int i = 0; i < 40; ++i) new TComponent(&owner);
            // Without a link: only the owner's news can clear the reference before the holder's
            // destructor reports it.
            (holderFirst ? a : b)->SetRef(holderFirst ? b : a, false);
            gLog.clear();
        }
        std::vector<std::string> deaths;
        for (auto& e : gLog)
            if (e[0] == '~') deaths.push_back(e);
        // A holder that dies first still holds the living target; one that dies last holds none.
        EXPECT_EQ(deaths, (std::vector<std::string>{holderFirst ? "~B" : "~B ref=A", "~A"})) << holderFirst;
    }
}

// Above a few components the owner looks names up through an index: the same answers as a scan,
// through renames, removals, case changes and moves between owners.
TEST_F(ComponentTest, NameLookUpInALargeOwnerFollowsEveryChange) {
    TComponent owner;
    std::vector<TCtThing*> things;
    for (int i = 0; i < 100; ++i) things.push_back(Make(&owner, ("Item" + std::to_string(i)).c_str()));
    EXPECT_EQ(owner.FindComponent("ITEM7"), things[7]);
    EXPECT_EQ(owner.FindComponent("item99"), things[99]);
    EXPECT_EQ(owner.FindComponent("Item100"), nullptr);

    things[7]->SetName("Seven");
    EXPECT_EQ(owner.FindComponent("Item7"), nullptr);
    EXPECT_EQ(owner.FindComponent("seven"), things[7]);
    things[7]->SetName("SEVEN");  // a change of case only
    EXPECT_EQ(owner.FindComponent("Seven"), things[7]);
    things[8]->SetName("");
    EXPECT_EQ(owner.FindComponent("Item8"), nullptr);
    things[8]->SetName("Item7");  // free again
    EXPECT_EQ(owner.FindComponent("ITEM7"), things[8]);

    try {
        things[9]->SetName("item10");
        FAIL();
    } catch (const EComponentError& e) {
        EXPECT_STREQ(e.what(), "A component named item10 already exists");
    }
    EXPECT_EQ(owner.FindComponent("Item9"), things[9]);

    things[10]->Free();
    EXPECT_EQ(owner.FindComponent("Item10"), nullptr);
    things[9]->SetName("Item10");
    EXPECT_EQ(owner.FindComponent("item10"), things[9]);

    TComponent other;
    other.InsertComponent(things[11]);
    EXPECT_EQ(owner.FindComponent("Item11"), nullptr);
    EXPECT_EQ(other.FindComponent("item11"), things[11]);
    owner.InsertComponent(things[11]);
    EXPECT_EQ(owner.FindComponent("Item11"), things[11]);
    TCtThing* clash = Make(&other, "Item12");
    EXPECT_THROW(owner.InsertComponent(clash), EComponentError);
    EXPECT_EQ(owner.FindComponent("Item12"), things[12]);
}

// The index holds the components in a table that closes the gap behind each removal: after any
// sequence of removals and renames every remaining name is still found and no removed one is.
TEST_F(ComponentTest, NameLookUpStaysExactThroughLongRunsOfRemovals) {
    // Many small owners as well as a large one: runs of taken places that wrap around the end of
    // the table are common only when there are many tables.
    for (int round = 0; round < 60; ++round) {
        const int count = round == 0 ? 600 : 64 + round % 40;
        TComponent owner;
        std::vector<TCtThing*> alive;
        for (int i = 0; i < count; ++i)
            alive.push_back(Make(&owner, ("N" + std::to_string((i + 1) * 7919 % 100003) + "_" + std::to_string(round)).c_str()));
        ASSERT_EQ(owner.FindComponent(alive[0]->Name()), alive[0]);  // the index is made
        std::vector<std::string> gone;
        uint32_t state = 12345u + static_cast<uint32_t>(round);
        auto next = [&state] { return state = state * 1664525u + 1013904223u; };
        int renames = 0;
        while (alive.size() > 8) {
            const std::size_t i = next() % alive.size();
            gone.push_back(alive[i]->Name());
            if (next() % 4 == 0) {
                // A rename is a removal under the old name and an insertion under the new one.
                alive[i]->SetName("R" + std::to_string(++renames));
            } else {
                alive[i]->Free();
                alive.erase(alive.begin() + static_cast<std::ptrdiff_t>(i));
            }
            for (TCtThing* c : alive) ASSERT_EQ(owner.FindComponent(c->Name()), c) << c->Name() << " round " << round;
        }
        for (const std::string& name : gone) {
            if (name[0] != 'N') continue;
            EXPECT_EQ(owner.FindComponent(name), nullptr) << name;
        }
    }
}

}  // namespace
}  // namespace tovaro
