#include <tovaro/component/DescriptionReader.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <array>
#include <exception>
#include <iterator>
#include <span>
#include <unordered_set>
#include <string_view>
#include <utility>

#include <tovaro/component/Collection.h>
#include <tovaro/component/DescriptionSyntax.h>
#include <tovaro/component/DescriptionValues.h>
#include <tovaro/component/Methods.h>
#include <tovaro/component/Properties.h>

namespace tovaro {

using namespace description;

namespace {

// Watches the components a read creates: one freed by anybody during the read (a parent that
// frees its children, a handler) leaves the lists at once, so the clean-up after an error never
// touches freed memory. Kept as a set beside the creation order, so that asking whether a
// component still lives costs the same for the ten-thousandth as for the first.
class TReadTracker : public TComponent {
public:
    std::vector<TComponent*> created;  // creation order; freed ones are taken out
    std::vector<TPosition> positions;  // where each of created begins in the description
    void Track(TComponent* c, TPosition position) {
        created.push_back(c);
        positions.push_back(position);
        mAlive.insert(c);
        c->FreeNotification(this);
    }
    // The links go newest first, which is the cheap end of each list.
    void Untrack() {
        for (auto it = created.rbegin(); it != created.rend(); ++it) (*it)->RemoveFreeNotification(this);
        created.clear();
        positions.clear();
        mAlive.clear();
        mLastAlive = nullptr;
    }
    // Asked before every property of the component being read: the last one found alive is
    // remembered until it is freed.
    bool IsAlive(const TComponent* c) const {
        if (c == mLastAlive) return true;
        if (mAlive.count(c) == 0) return false;
        mLastAlive = c;
        return true;
    }
    // For the clean-up after an error, which frees what remains itself.
    TComponent* PopNewest() {
        TComponent* c = created.back();
        created.pop_back();
        positions.pop_back();
        mAlive.erase(c);
        if (c == mLastAlive) mLastAlive = nullptr;
        c->RemoveFreeNotification(this);
        return c;
    }

protected:
    void Notification(TComponent* component, TOperation operation) override {
        if (operation == opRemove && component == mLastAlive) mLastAlive = nullptr;
        if (operation == opRemove && mAlive.erase(component) != 0) {
            auto it = std::find(created.rbegin(), created.rend(), component);
            if (it != created.rend()) {
                positions.erase(positions.begin() + (std::next(it).base() - created.begin()));
                created.erase(std::next(it).base());
            }
        }
        TComponent::Notification(component, operation);
    }

private:
    std::unordered_set<const TComponent*> mAlive;
    mutable const TComponent* mLastAlive = nullptr;
};

// One step from a component to one of its sub-objects or collection items. The name is a view of
// the description's own text or of a published property's name, both of which outlive the read.
struct TStep {
    std::string_view property;
    int index = -1;  // the item's position when the property is a collection
};
using TObjectPath = std::vector<TStep>;

std::string PathText(const TObjectPath& path) {
    std::string out;
    for (const TStep& s : path) {
        out.append(s.property);
        if (s.index >= 0) out += "[" + std::to_string(s.index) + "]";
        out += '.';
    }
    return out;
}

// A reference or handler to bind once everything exists. The object that holds the property is
// found again from its component by path at that time: a setter read later may have replaced a
// sub-object, and a pointer kept from now could dangle.
struct TFixup {
    TComponent* holder;
    TObjectPath path;
    const TPropertyInfo* property;
    std::string name;
    std::string where;  // "Camera1.TargetObject"
    TPosition position;
};

// Balances a collection's BeginUpdate also when reading its items fails.
class TCollectionUpdate {
public:
    explicit TCollectionUpdate(TCollection& c) : mCollection(c), mExceptions(std::uncaught_exceptions()) {
        mCollection.BeginUpdate();
    }
    ~TCollectionUpdate() noexcept(false) {
        if (std::uncaught_exceptions() > mExceptions) mCollection.AbandonUpdate();
        else mCollection.EndUpdate();
    }

private:
    TCollection& mCollection;
    int mExceptions;
};

// The published properties a dotted path named, for objects of one class: each object property
// walked through with the class of the object it was looked up in, and the leaf. Reading many
// objects of a class repeats the same paths; once one is known, the next object of that class
// takes its properties from here instead of looking each name up again. A step applies only to
// an object of the class it was found in, so sub-objects of other classes are looked up as before.
struct TPathSteps {
    static constexpr std::size_t kMax = 8;
    struct TStep {
        const TClassInfo* cls;
        const TPropertyInfo* property;
    };
    std::array<TStep, kMax> steps;
    std::size_t count = 0;
    bool complete = true;  // false for a path longer than kMax steps, which is not kept
    const TClassInfo* leafClass = nullptr;
    const TPropertyInfo* leaf = nullptr;  // null when the leaf was a DefineProperties value

    bool StepMatches(std::size_t i, const TClassInfo& cls) const { return i < count && steps[i].cls == &cls; }
    void Add(const TClassInfo& cls, const TPropertyInfo* property) {
        if (count < kMax) steps[count++] = {&cls, property};
        else complete = false;
    }
};

// The paths known so far, per thread (the property tables never change while the program runs):
// a table of a fixed number of entries where each path has two places, and a path takes the
// place of another only when both of its places are taken. Paths are kept exactly as written:
// names are found in either case, so another spelling is another entry. Entries are copied out
// and in, never referred to, since reading a value may read another description.
class TKnownPaths {
public:
    static bool Find(const TClassInfo& cls, std::string_view path, TPathSteps& out) {
        const auto [first, second] = Places(cls, path);
        const TEntry* entry = first->Is(cls, path) ? first : second->Is(cls, path) ? second : nullptr;
        if (!entry) return false;
        // Only the steps in use: the entry is copied for every property read.
        std::copy_n(entry->steps.steps.begin(), entry->steps.count, out.steps.begin());
        out.count = entry->steps.count;
        out.complete = entry->steps.complete;
        out.leafClass = entry->steps.leafClass;
        out.leaf = entry->steps.leaf;
        return true;
    }
    static void Keep(const TClassInfo& cls, std::string_view path, const TPathSteps& steps) {
        if (!steps.complete) return;
        const auto [first, second] = Places(cls, path);
        TEntry& entry = first->cls == nullptr || first->Is(cls, path) || second->cls != nullptr ? *first : *second;
        entry.cls = &cls;
        entry.path.assign(path);
        entry.steps = steps;
    }

private:
    static constexpr std::size_t kSlots = 512;
    struct TEntry {
        const TClassInfo* cls = nullptr;
        std::string path;
        TPathSteps steps;
        bool Is(const TClassInfo& c, std::string_view p) const { return cls == &c && path == p; }
    };
    // The length, eight characters at the start, the middle and the end, and the class tell the
    // paths of a description apart well enough, for a fraction of hashing every character.
    static std::pair<TEntry*, TEntry*> Places(const TClassInfo& cls, std::string_view path) {
        thread_local std::vector<TEntry> slots(kSlots);
        std::uint64_t h = path.size() * 0x9E3779B97F4A7C15ull ^ reinterpret_cast<std::uintptr_t>(&cls);
        if (path.size() >= 8) {
            std::uint64_t head;
            std::uint64_t middle;
            std::uint64_t tail;
            std::memcpy(&head, path.data(), 8);
            std::memcpy(&middle, path.data() + (path.size() - 8) / 2, 8);
            std::memcpy(&tail, path.data() + path.size() - 8, 8);
            h ^= head * 0xC2B2AE3D27D4EB4Full;
            h ^= (middle ^ (middle >> 31)) * 0x9FB21C651E98DF25ull;
            h ^= (tail ^ (tail >> 29)) * 0x165667B19E3779F9ull;
        } else {
            for (char c : path) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
        }
        h ^= h >> 32;
        h *= 0xD6E8FEB86659FD93ull;
        h ^= h >> 29;
        return {&slots[h & (kSlots - 1)], &slots[(h >> 40) & (kSlots - 1)]};
    }
};

class TReadSession {
public:
    TReadSession(TComponent& instance, TComponent& root, std::string source)
        : mInstance(instance), mRoot(root), mSource(std::move(source)) {}

    void Run(const TObjectNode& node) {
        try {
            mInstance.IncludeState(csLoading);
            mInstance.IncludeState(csReading);
            CheckHeader(node);
            Guard(node.position, mInstance.Name(), [&] {
                if (!node.name.empty()) mInstance.SetName(node.name);
            });
            ApplyProperties(mInstance, mInstance, {}, node.properties);
            for (const TObjectNode& child : node.children) CreateChild(child, mInstance.GetChildParent());
            mInstance.ExcludeState(csReading);
            ResolveFixups();
            RunLoaded(node.position);
        } catch (...) {
            Abandon();
            TranslateAndRethrow();
        }
        mTracker.Untrack();
    }

private:
    // Everything but a read error becomes one, naming where the read was.
    [[noreturn]] void TranslateAndRethrow() {
        try {
            throw;
        } catch (const EReadError&) {
            throw;
        } catch (const Exception& e) {
            throw EReadError(std::string("Error reading ") + mInstance.ClassName() + ": " + e.what());
        }
    }

    static const std::string& TextOf(const std::string& what) { return what; }
    static const std::string& TextOf(const TWhere& what) { return what.Text(); }

    // Runs f; an Exception from it becomes an EReadError at position about `what` (a text or a
    // TWhere, whose text is then put together).
    template <class W, class F>
    void Guard(TPosition position, const W& what, F&& f) {
        try {
            f();
        } catch (const EPositionedReadError&) {
            throw;
        } catch (const Exception& e) {
            const std::string& text = TextOf(what);
            RaiseReadError(mSource, position, (text.empty() ? std::string() : text + ": ") + e.what());
        }
    }

    void CheckHeader(const TObjectNode& node) {
        for (const TClassInfo* c = &mInstance.ClassType(); c; c = c->parent)
            if (node.className == c->name) return;
        RaiseReadError(mSource, node.position,
                       "A description of a " + node.className + " cannot be read into a " +
                           mInstance.ClassName());
    }

    void CreateChild(const TObjectNode& node, TComponent* parent) {
        const TClassInfo* cls = GetClass(node.className);
        if (!cls) RaiseReadError(mSource, node.position, "Class " + node.className + " not found" + kUnknownClassHint);
        if (!cls->InheritsFrom(TComponent::StaticClass()))
            RaiseReadError(mSource, node.position, "Class " + node.className + " is not a component class");
        std::string what = node.name.empty() ? node.className : node.name;
        TComponent* c = nullptr;
        Guard(node.position, what, [&] { c = CreateComponent(*cls, &mRoot); });
        mTracker.Track(c, node.position);
        c->IncludeState(csLoading);
        c->IncludeState(csReading);
        Guard(node.position, what, [&] {
            c->SetName(node.name);
            c->SetParentComponent(parent);
        });
        ApplyProperties(*c, *c, {}, node.properties);
        for (const TObjectNode& child : node.children) {
            if (!mTracker.IsAlive(c))
                RaiseReadError(mSource, child.position, what + " was freed while it was read");
            CreateChild(child, c->GetChildParent());
        }
        if (mTracker.IsAlive(c)) c->ExcludeState(csReading);
    }

    // What names a property in messages, put together only when one is raised.
    struct TWhereParts {
        std::string holderName;  // as it was when the property was met
        const TComponent* holder;
        const TObjectPath* base;
        std::string_view path;
    };
    static std::string BuildWhere(const void* parts) {
        const auto& w = *static_cast<const TWhereParts*>(parts);
        std::string text = w.holderName.empty() ? w.holder->ClassName() : w.holderName;
        text += '.';
        text += PathText(*w.base);
        text.append(w.path);
        return text;
    }

    void ApplyProperties(TPersistent& object, TComponent& holder, const TObjectPath& base,
                         std::span<const TPropertyNode> properties) {
        for (const TPropertyNode& p : properties) {
            if (&holder != &mInstance && !mTracker.IsAlive(&holder))
                RaiseReadError(mSource, p.position, "The component was freed while it was read");
            ApplyProperty(object, holder, base, p);
        }
    }

    void ApplyProperty(TPersistent& object, TComponent& holder, const TObjectPath& base, const TPropertyNode& node) {
        const TWhereParts parts{holder.Name(), &holder, &base, node.path};
        const TWhere where(&BuildWhere, &parts);
        TPersistent* target = &object;
        std::string_view path = node.path;
        const TClassInfo& objectClass = object.ClassType();
        TPathSteps known;
        bool useKnown = TKnownPaths::Find(objectClass, node.path, known);
        TPathSteps walked;
        for (std::size_t dot; (dot = path.find('.')) != std::string_view::npos; path.remove_prefix(dot + 1)) {
            const std::string_view segment = path.substr(0, dot);
            const TClassInfo& cls = target->ClassType();
            const TPropertyInfo* p = nullptr;
            if (useKnown && known.StepMatches(walked.count, cls)) {
                p = known.steps[walked.count].property;
            } else {
                useKnown = false;
                p = FindPublishedProperty(*target, segment);
                if (!p)
                    RaiseReadError(mSource, node.position,
                                   where + ": " + target->ClassName() + " has no property " + std::string(segment));
                if (p->Kind() != pkObject)
                    RaiseReadError(mSource, node.position,
                                   where + ": " + std::string(segment) + " is not an object property");
            }
            walked.Add(cls, p);
            TPersistent* sub = nullptr;
            Guard(node.position, where, [&] { sub = p->GetObject(*target); });
            if (!sub) RaiseReadError(mSource, node.position, where + ": " + std::string(segment) + " holds no object");
            target = sub;
        }
        const std::string_view leaf = path;
        if (ReadDefinedProperty(*target, leaf, node, where)) {
            if (!useKnown) TKnownPaths::Keep(objectClass, node.path, walked);
            return;
        }
        const TClassInfo& leafClass = target->ClassType();
        const TPropertyInfo* p = useKnown && known.leafClass == &leafClass ? known.leaf : nullptr;
        if (!p) {
            p = FindPublishedProperty(*target, leaf);
            if (!p)
                RaiseReadError(mSource, node.position,
                               where + ": " + target->ClassName() + " has no property " + std::string(leaf));
            walked.leafClass = &leafClass;
            walked.leaf = p;
            TKnownPaths::Keep(objectClass, node.path, walked);
        }
        // The sub-objects walked through, as steps from the holder (the path minus its leaf).
        const std::string_view walkedPath(node.path.data(), node.path.size() - path.size());
        ApplyValue(*target, holder, {base, walkedPath}, *p, node.value, where);
    }

    // Where a property's object lies below its holder: made into a TObjectPath only by the
    // values that need one (collections and what is bound after the read).
    struct TPathBelow {
        const TObjectPath& base;
        std::string_view walked;  // "Material.FrontProperties." or empty
        TObjectPath Steps() const {
            TObjectPath steps = base;
            for (std::string_view rest = walked; !rest.empty();) {
                const std::size_t dot = rest.find('.');
                steps.push_back({rest.substr(0, dot)});
                rest.remove_prefix(dot + 1);
            }
            return steps;
        }
    };

    bool ReadDefinedProperty(TPersistent& target, std::string_view name, const TPropertyNode& node,
                             const TWhere& where);

    void ApplyValue(TPersistent& target, TComponent& holder, const TPathBelow& below, const TPropertyInfo& p,
                    const TValueNode& v, const TWhere& where) {
        TPropertyValue value;
        switch (p.Kind()) {
            case pkObject:
                RaiseReadError(mSource, v.position,
                               where + ": an object property takes no value; set its properties as " +
                                   where.Text().substr(where.Text().find('.') + 1) + ".Name = value");
            case pkCollection: ReadCollection(target, holder, below.Steps(), p, v, where); return;
            case pkComponent:
            case pkEvent:
                if (v.kind == vkNull) {
                    value = p.Kind() == pkComponent ? TPropertyValue(static_cast<TPersistent*>(nullptr))
                                                    : TPropertyValue(TMethodRef{});
                    break;
                }
                if (v.kind != vkIdent || (p.Kind() == pkEvent && v.text.find('.') != std::string::npos))
                    RaiseReadError(mSource, v.position,
                                   where + (p.Kind() == pkComponent ? ": component name expected"
                                                                    : ": method name expected"));
                mFixups.push_back({&holder, below.Steps(), &p, std::string(v.text), where.Text(), v.position});
                return;
            default: value = ConvertValue(p, v, mSource, where); break;
        }
        if (p.IsReadOnly()) RaiseReadError(mSource, v.position, where + ": the property is read-only");
        Guard(v.position, where, [&] { p.Set(target, value); });
    }

    void ReadCollection(TPersistent& target, TComponent& holder, const TObjectPath& path, const TPropertyInfo& p,
                        const TValueNode& v, const TWhere& where) {
        if (v.kind != vkCollection) RaiseReadError(mSource, v.position, where + ": collection <...> expected");
        auto* collection = dynamic_cast<TCollection*>(p.GetObject(target));
        if (!collection) RaiseReadError(mSource, v.position, where + ": holds no collection");
        TObjectPath itemPath = path;
        itemPath.push_back({p.Name(), 0});
        DropFixupsBelow(holder, itemPath);
        TCollectionUpdate update(*collection);
        Guard(v.position, where, [&] { collection->Clear(); });
        for (const TItemNode& item : v.Items()) {
            TCollectionItem* added = nullptr;
            Guard(item.position, where, [&] { added = collection->Add(); });
            itemPath.back().index = added->Index();
            ApplyProperties(*added, holder, itemPath, item.properties);
        }
    }

    // A collection read again replaces its items: what was waiting for the old ones goes.
    void DropFixupsBelow(const TComponent& holder, const TObjectPath& itemPath) {
        std::erase_if(mFixups, [&](const TFixup& f) {
            if (f.holder != &holder || f.path.size() < itemPath.size()) return false;
            for (std::size_t i = 0; i < itemPath.size(); ++i) {
                if (!SameText(f.path[i].property, itemPath[i].property)) return false;
                if (i + 1 < itemPath.size() && f.path[i].index != itemPath[i].index) return false;
            }
            return true;
        });
    }

    // The object at path below holder now, or null when it is gone.
    static TPersistent* FindByPath(TComponent& holder, const TObjectPath& path) {
        TPersistent* object = &holder;
        for (const TStep& step : path) {
            const TPropertyInfo* p = FindPublishedProperty(*object, step.property);
            if (!p || (p->Kind() != pkObject && p->Kind() != pkCollection)) return nullptr;
            object = p->GetObject(*object);
            if (!object) return nullptr;
            if (step.index >= 0) {
                auto* collection = dynamic_cast<TCollection*>(object);
                if (!collection || step.index >= collection->Count()) return nullptr;
                object = collection->Items(step.index);
            }
        }
        return object;
    }

    TComponent* ResolveName(const std::string& name) const {
        TComponent* c = nullptr;
        std::string_view rest = name;
        bool first = true;
        while (!rest.empty()) {
            std::size_t dot = rest.find('.');
            std::string segment(rest.substr(0, dot));
            rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
            if (first) {
                c = mRoot.FindComponent(segment);
                if (!c && !mRoot.Name().empty() && SameText(mRoot.Name(), segment)) c = &mRoot;
                first = false;
            } else {
                c = c->FindComponent(segment);
            }
            if (!c) return nullptr;
        }
        return c;
    }

    void ResolveFixups() {
        for (const TFixup& f : mFixups) {
            if (f.holder != &mInstance && !mTracker.IsAlive(f.holder)) continue;
            TPersistent* instance = nullptr;
            Guard(f.position, f.where, [&] { instance = FindByPath(*f.holder, f.path); });
            if (!instance || FindPublishedProperty(*instance, f.property->Name()) != f.property) continue;
            TPropertyValue value;
            if (f.property->Kind() == pkComponent) {
                TComponent* c = ResolveName(f.name);
                if (!c) RaiseReadError(mSource, f.position, f.where + ": unresolved reference to " + f.name);
                value = static_cast<TPersistent*>(c);
            } else {
                const TMethodInfo* m = FindPublishedMethod(mRoot.ClassType(), f.name);
                if (!m)
                    RaiseReadError(mSource, f.position,
                                   f.where + ": " + mRoot.ClassName() + " publishes no method " + f.name);
                if (m->EventType() != f.property->EventType())
                    RaiseReadError(mSource, f.position,
                                   f.where + ": method " + f.name + " does not match the event's parameters");
                value = m->Bind(&mRoot);
            }
            if (f.property->IsReadOnly()) RaiseReadError(mSource, f.position, f.where + ": the property is read-only");
            Guard(f.position, f.where, [&] { f.property->Set(*instance, value); });
        }
        mFixups.clear();
    }

    // A failure names the object's place in the description, like every other read error.
    void RunLoaded(TPosition rootPosition) {
        std::vector<std::pair<TComponent*, TPosition>> loaded;
        loaded.reserve(mTracker.created.size() + 1);
        loaded.emplace_back(&mInstance, rootPosition);
        for (size_t i = 0; i < mTracker.created.size(); ++i)
            loaded.emplace_back(mTracker.created[i], mTracker.positions[i]);
        for (auto [c, position] : loaded) {
            if (c != &mInstance && !mTracker.IsAlive(c)) continue;
            try {
                c->Loaded();
            } catch (const Exception& e) {
                const std::string what = c->Name().empty() ? c->ClassName() : c->Name();
                // The original stays reachable (std::rethrow_if_nested) for a caller that must
                // report the error in its own words.
                std::throw_with_nested(EPositionedReadError(FormatPosition(mSource, position) +
                                                            ": Error in Loaded of " + what + ": " + e.what()));
            }
            c->ExcludeState(csLoading);
        }
    }

    // Frees what the read created, the last created first, so children go before parents.
    void Abandon() noexcept {
        while (!mTracker.created.empty()) mTracker.PopNewest()->Free();
        mInstance.ExcludeState(csReading);
        mInstance.ExcludeState(csLoading);
    }

    TComponent& mInstance;
    TComponent& mRoot;
    std::string mSource;
    TReadTracker mTracker;
    std::vector<TFixup> mFixups;
};

// Hands a DefineProperties declaration the value of the one property being read.
class TLookupFiler : public TFiler {
public:
    TLookupFiler(TComponent* root, std::string_view name, const TPropertyNode& node, const std::string& source,
                 const TWhere& where)
        : TFiler(root, true), mName(name), mNode(node), mSource(source), mWhere(where) {}

    bool Found() const { return mFound; }

    // Asked for every value a class defines; the stored name is nearly always spelled as the
    // class spells it, which a plain comparison settles first.
    bool Matches(std::string_view name) const { return !mFound && (name == mName || SameText(name, mName)); }

    void DefineProperty(const std::string& name, const TReaderProc& readData, const TWriterProc&, bool) override {
        if (!Matches(name)) return;
        mFound = true;
        if (!readData) RaiseReadError(mSource, mNode.position, mWhere + ": the property cannot be read");
        TNodeValueReader reader(mNode.value, mSource, mWhere);
        readData(reader);
        reader.CheckConsumed();
    }

    void DefineBinaryProperty(const std::string& name, const TBinaryReadProc& readData, const TBinaryWriteProc&,
                              bool) override {
        if (!Matches(name)) return;
        mFound = true;
        if (!readData) RaiseReadError(mSource, mNode.position, mWhere + ": the property cannot be read");
        if (mNode.value.kind != vkBinary)
            RaiseReadError(mSource, mNode.value.position, mWhere + ": binary data {...} expected");
        TBinaryReadStream stream(mNode.value.Bytes());
        readData(stream);
    }

private:
    std::string_view mName;
    const TPropertyNode& mNode;
    const std::string& mSource;
    const TWhere& mWhere;
    bool mFound = false;
};

bool TReadSession::ReadDefinedProperty(TPersistent& target, std::string_view name, const TPropertyNode& node,
                                       const TWhere& where) {
    TLookupFiler filer(&mRoot, name, node, mSource, where);
    Guard(node.position, where, [&] { target.DefineProperties(filer); });
    return filer.Found();
}

thread_local std::string tSourceFolder;

// Sets the folder of the source for one read and puts the previous one back (a component may
// read another description while it is itself being read).
class TSourceFolderScope {
public:
    explicit TSourceFolderScope(const std::string& sourceName) : mSaved(std::move(tSourceFolder)) {
        struct stat st {};
        tSourceFolder.clear();
        if (!sourceName.empty() && ::stat(sourceName.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            const size_t slash = sourceName.find_last_of('/');
            tSourceFolder = slash == std::string::npos ? std::string("./") : sourceName.substr(0, slash + 1);
        }
    }
    ~TSourceFolderScope() { tSourceFolder = std::move(mSaved); }
    TSourceFolderScope(const TSourceFolderScope&) = delete;
    TSourceFolderScope& operator=(const TSourceFolderScope&) = delete;

private:
    std::string mSaved;
};

}  // namespace

const std::string& DescriptionSourceFolder() { return tSourceFolder; }

TDescriptionReader::TDescriptionReader(std::string_view text, std::string sourceName)
    : mText(text), mSourceName(std::move(sourceName)) {}

void TDescriptionReader::ReadComponent(TComponent& instance, TComponent* root) {
    ReadComponent(ParseDescription(mText, mSourceName, kMaxNesting), instance, root);
}

TComponentPtr<TComponent> TDescriptionReader::ReadRootComponent() {
    return ReadRootComponent(ParseDescription(mText, mSourceName, kMaxNesting));
}

void TDescriptionReader::ReadComponent(const TObjectNode& node, TComponent& instance, TComponent* root) {
    TSourceFolderScope folder(mSourceName);
    TReadSession session(instance, root ? *root : instance, mSourceName);
    session.Run(node);
}

TComponentPtr<TComponent> TDescriptionReader::ReadRootComponent(const TObjectNode& node) {
    const TClassInfo* cls = GetClass(node.className);
    if (!cls) RaiseReadError(mSourceName, node.position, "Class " + node.className + " not found" + kUnknownClassHint);
    if (!cls->InheritsFrom(TComponent::StaticClass()))
        RaiseReadError(mSourceName, node.position, "Class " + node.className + " is not a component class");
    TComponentPtr<TComponent> root;
    try {
        root = CreateComponent(*cls);
    } catch (const Exception& e) {
        RaiseReadError(mSourceName, node.position, node.className + ": " + e.what());
    }
    TSourceFolderScope folder(mSourceName);
    TReadSession session(*root, *root, mSourceName);
    session.Run(node);
    return root;
}

void ReadDescription(std::string_view text, TComponent& instance, TComponent* root) {
    TDescriptionReader(text).ReadComponent(instance, root);
}

TComponentPtr<TComponent> ReadRootDescription(std::string_view text) {
    return TDescriptionReader(text).ReadRootComponent();
}

}  // namespace tovaro
