/*
 * Keeps one registry of property publishers and turns them into per-class tables, then reads and
 * writes values through those tables. Registration only stores a function pointer; the first
 * PublishedProperties call for a class builds its ancestors' tables, runs its publisher, merges
 * the results and indexes them by name. A publisher therefore has to be registered before that
 * first call, because a finished table is not rebuilt. Registry access goes through one lock, with
 * a per-thread cache in front of it. Writes pass through TPropertyInfo::Set, which checks a value
 * before the typed setter sees it.
 */
#include <tovaro/component/Properties.h>

#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <mutex>

#include <tovaro/base/Assert.h>
#include <tovaro/component/Component.h>

namespace tovaro {

namespace {

// An entry without a publisher is valid: the class adds nothing of its own and its table repeats
// the parent's.
struct ClassEntry {
    TPropertyPublisher publisher = nullptr;
    // Owns the property objects; this class's table and those of its descendants hold raw pointers
    // into it.
    std::unique_ptr<TPropertyDeclarations> declarations;  // filled on first use
    std::unique_ptr<TPropertyTable> table;                // built on first use
};

struct Registry {
    // Publishers run while this is held, so one that asks for another class's table locks again on
    // the same thread, which a plain mutex does not allow.
    std::recursive_mutex lock;
    std::map<const TClassInfo*, ClassEntry> classes;
};

// Never destroyed: tables are handed out by reference for the whole program.
Registry& TheRegistry() {
    // Created on the first call, since registrations run during static initialisation, whose order
    // across source files is not fixed.
    static Registry* registry = new Registry();
    return *registry;
}

const char* KindName(TPropertyKind kind) {
    // Indexed by the kind's numeric value, so the order must match TPropertyKind.
    static const char* const names[] = {"integer", "single", "double", "string", "boolean",
                                        "enumeration", "set", "object", "component", "event",
                                        "collection"};
    return names[kind];
}

// Which TPropertyValue alternative a kind uses.
std::size_t ValueIndexOf(TPropertyKind kind) {
    // The numbers are positions in the TPropertyValue variant, so reordering its alternatives
    // means changing them here too.
    switch (kind) {
        case pkInteger:
        case pkBoolean:
        case pkEnumeration:
        case pkSet: return 1;
        case pkSingle: return 2;
        case pkDouble: return 3;
        case pkString: return 4;
        case pkObject:
        case pkComponent:
        case pkCollection: return 5;
        case pkEvent: return 6;
    }
    return 0;
}

}  // namespace


struct TPropertyRegistryAccess {
    static std::vector<const TPropertyInfo*>& Items(TPropertyTable& t) { return t.mProperties; }
    static const std::vector<const TPropertyInfo*>& Items(const TPropertyTable& t) { return t.mProperties; }

    // Called once the table's entries are final. The first of two equal names keeps its slot,
    // as the first match did for a scan in order.
    static void BuildIndex(TPropertyTable& t) {
        // Slots are 16-bit and hold index + 1, so this bound keeps every stored number
        // representable.
        Assert(t.mProperties.size() < 0x8000, "TPropertyTable: too many properties for the index");
        // A power of two lets a mask replace the modulo. Ten properties need at least 21 slots and
        // get 32; the slots left at 0 are what ends a probe for an unknown name.
        std::size_t size = 8;
        while (size < t.mProperties.size() * 2 + 1) size *= 2;
        t.mSlots.assign(size, 0);
        for (std::size_t i = 0; i < t.mProperties.size(); ++i) {
            const std::string& name = t.mProperties[i]->Name();
            for (std::size_t s = static_cast<std::size_t>(SameTextHash(name)) & (size - 1);; s = (s + 1) & (size - 1)) {
                if (t.mSlots[s] == 0) {
                    t.mSlots[s] = static_cast<std::uint16_t>(i + 1);
                    break;
                }
                if (SameText(t.mProperties[t.mSlots[s] - 1]->Name(), name)) break;
            }
        }
    }
};

// Comparing bits makes +0 and -0 differ, and lets a NaN equal a NaN of the same bit pattern.
bool SamePropertyValue(const TPropertyValue& a, const TPropertyValue& b) {
    if (a.index() != b.index()) return false;
    if (auto* fa = std::get_if<float>(&a)) return std::bit_cast<std::uint32_t>(*fa) == std::bit_cast<std::uint32_t>(std::get<float>(b));
    if (auto* da = std::get_if<double>(&a)) return std::bit_cast<std::uint64_t>(*da) == std::bit_cast<std::uint64_t>(std::get<double>(b));
    return a == b;
}

// ---- TPropertyInfo ----

TPropertyInfo::TPropertyInfo(std::string name, TPropertyKind kind, const TClassInfo& declaringClass,
                             Getter getter, Setter setter)
    : mName(std::move(name)),
      mKind(kind),
      mDeclaringClass(&declaringClass),
      mGetter(std::move(getter)),
      mSetter(std::move(setter)) {
    // Get calls the getter unchecked, whereas an empty setter is allowed and marks the property
    // read-only.
    Assert(static_cast<bool>(mGetter), "TPropertyInfo: a published property needs a getter");
}

// The result is the ordinal for an enumeration and the bit number for a set.
int TPropertyInfo::ValueIndex(std::string_view name) const {
    for (std::size_t i = 0; i < mValueNames.size(); ++i)
        if (SameText(mValueNames[i], name)) return static_cast<int>(i);
    return -1;
}

// Leaves value untouched when it returns false.
bool TPropertyInfo::IdentToInteger(std::string_view name, std::int64_t& value) const {
    for (const TIntegerIdent& ident : mIntegerIdents)
        if (SameText(ident.name, name)) {
            value = ident.value;
            return true;
        }
    return false;
}

// When several names share a value, the first in the table wins.
const char* TPropertyInfo::IntegerToIdent(std::int64_t value) const {
    for (const TIntegerIdent& ident : mIntegerIdents)
        if (ident.value == value) return ident.name;
    return nullptr;
}

TPropertyValue TPropertyInfo::Get(const TPersistent& instance) const { return mGetter(instance); }

void TPropertyInfo::Set(TPersistent& instance, const TPropertyValue& value) const {
    if (!mSetter) throw EInvalidPropertyValue("Property " + mName + " is read-only");
    // Must precede the setter call: the typed setters extract their alternative with std::get,
    // which would throw std::bad_variant_access instead.
    if (value.index() != ValueIndexOf(mKind))
        throw EInvalidPropertyValue("Invalid property value: " + mName + " takes a " + KindName(mKind));
    if (auto* n = std::get_if<std::int64_t>(&value)) {
        bool inRange = mKind == pkSet ? true : (*n >= mMin && *n <= mMax);
        // Sets have no min and max; no bit may lie beyond the named ones. With three names, 7 >> 3
        // is 0 and passes, while 8 >> 3 is 1 and is refused. The size test avoids shifting by 64
        // or more, which is undefined.
        if (mKind == pkSet && mValueNames.size() < 64)
            inRange = (static_cast<std::uint64_t>(*n) >> mValueNames.size()) == 0;
        if (!inRange)
            throw EInvalidPropertyValue("Invalid property value: " + std::to_string(*n) +
                                        " is out of range for " + mName);
    }
    mSetter(instance, value);
}

bool TPropertyInfo::IsStored(const TPersistent& instance) const {
    if (mStoredNever) return false;
    return mStored ? mStored(instance) : true;
}

bool TPropertyInfo::IsDefaultValue(const TPersistent& instance) const {
    TPropertyValue value = Get(instance);
    if (HasDefault()) return SamePropertyValue(value, mDefault);
    switch (mKind) {
        // A -0 has its sign bit set, so it does not count as the implicit default.
        case pkSingle: return std::bit_cast<std::uint32_t>(std::get<float>(value)) == 0;
        case pkDouble: return std::bit_cast<std::uint64_t>(std::get<double>(value)) == 0;
        case pkString: return std::get<std::string>(value).empty();
        case pkComponent: return std::get<TPersistent*>(value) == nullptr;
        case pkEvent: return !std::get<TMethodRef>(value);
        default: return false;
    }
}

std::int64_t TPropertyInfo::GetOrdinal(const TPersistent& instance) const {
    Assert(ValueIndexOf(mKind) == 1, "TPropertyInfo.GetOrdinal: an ordinal property expected");
    return std::get<std::int64_t>(Get(instance));
}

// Goes through Set, so the read-only and range checks apply here as well.
void TPropertyInfo::SetOrdinal(TPersistent& instance, std::int64_t value) const {
    Assert(ValueIndexOf(mKind) == 1, "TPropertyInfo.SetOrdinal: an ordinal property expected");
    Set(instance, value);
}

// Accepts component and collection properties too; the result may be null.
TPersistent* TPropertyInfo::GetObject(const TPersistent& instance) const {
    Assert(ValueIndexOf(mKind) == 5, "TPropertyInfo.GetObject: an object property expected");
    return std::get<TPersistent*>(Get(instance));
}

// Reads the class name from value, so it must not be null; PointerSetter lets null through to the
// setter and calls this only for a real object.
void RaiseWrongObjectClass(const TPersistent* value, const char* expected) {
    throw EInvalidPropertyValue("Invalid property value: a " + value->ClassName() + " is not a " +
                                expected);
}

// ---- tables ----

const TPropertyInfo* TPropertyTable::Find(std::string_view name) const {
    // A table that has not been indexed has no slots, and size - 1 would wrap around to a huge
    // mask.
    if (mSlots.empty()) return nullptr;
    const std::size_t mask = mSlots.size() - 1;
    for (std::size_t s = static_cast<std::size_t>(SameTextHash(name)) & mask; mSlots[s] != 0; s = (s + 1) & mask) {
        const TPropertyInfo* p = mProperties[mSlots[s] - 1u];
        if (SameText(p->Name(), name)) return p;
    }
    return nullptr;
}

// The returned reference survives later additions, because growing the vector moves the owning
// pointers and not the properties.
TPropertyInfo& TPropertyDeclarations::Add(std::unique_ptr<TPropertyInfo> info) {
    for (auto& existing : mItems)
        Assert(!SameText(existing->Name(), info->Name()),
               "TOVARO_PUBLISHED: a property is published twice by one class");
    mItems.push_back(std::move(info));
    return *mItems.back();
}

void RegisterPropertyPublisher(const TClassInfo& cls, TPropertyPublisher publisher) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    ClassEntry& entry = r.classes[&cls];
    Assert(entry.publisher == nullptr || entry.publisher == publisher,
           "TOVARO_PUBLISHED: a class publishes its properties in one block");
    entry.publisher = publisher;
}

namespace {

// The caller must hold the registry lock. Recursion climbs to the class without a parent, so
// ancestors are complete first.
const TPropertyTable& BuildTable(Registry& r, const TClassInfo& cls) {
    ClassEntry& entry = r.classes[&cls];
    if (entry.table) return *entry.table;
    auto table = std::make_unique<TPropertyTable>();
    auto& items = TPropertyRegistryAccess::Items(*table);
    // Copies the parent's pointers, leaving its table unchanged. A parent with A, B and a class
    // declaring B, C give A, the new B, C.
    if (cls.parent) items = TPropertyRegistryAccess::Items(BuildTable(r, *cls.parent));
    if (entry.publisher && !entry.declarations) {
        entry.declarations = std::make_unique<TPropertyDeclarations>(cls);
        entry.publisher(*entry.declarations);
    }
    if (entry.declarations) {
        for (auto& own : entry.declarations->Items()) {
            auto same = std::find_if(items.begin(), items.end(),
                                     [&](const TPropertyInfo* p) { return SameText(p->Name(), own->Name()); });
            if (same != items.end()) *same = own.get();
            else items.push_back(own.get());
        }
    }
    TPropertyRegistryAccess::BuildIndex(*table);
    entry.table = std::move(table);  // map nodes stay put while the parent's entries are added
    return *entry.table;
}

}  // namespace

const TPropertyTable& PublishedProperties(const TClassInfo& cls) {
    // Asked for every property read: a per-thread cache of the tables already handed out spares
    // the lock and the map. Tables are never freed nor rebuilt, so a cached one stays valid.
    struct TCached {
        const TClassInfo* cls = nullptr;
        const TPropertyTable* table = nullptr;
    };
    thread_local std::array<TCached, 64> cache;
    // Drops the low four address bits and picks one of 64 slots: 0x1230 gives 0x123 = 291, slot
    // 35. Classes that share a slot evict each other, which costs a locked look-up but no rebuild.
    TCached& slot = cache[(reinterpret_cast<std::uintptr_t>(&cls) >> 4) % cache.size()];
    if (slot.cls == &cls) return *slot.table;
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    const TPropertyTable& table = BuildTable(r, cls);
    slot = {&cls, &table};
    return table;
}

}  // namespace tovaro
