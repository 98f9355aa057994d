// Published properties: per class, a table of the properties a stored description holds, in
// declaration order, the tables of the ancestors first.
//
// A class declares its table once, in its .cpp, with one short typed line per property:
//
//   TOVARO_PUBLISHED(TGLBaseSceneObject) {
//       props.Float("TagFloat", &TGLBaseSceneObject::TagFloat, &TGLBaseSceneObject::SetTagFloat);
//       props.Enum("ObjectsSorting", &TGLBaseSceneObject::ObjectsSorting,
//                  &TGLBaseSceneObject::SetObjectsSorting, kObjectsSortingNames)
//           .Default(osInherited);
//       props.Object("Position", &TGLBaseSceneObject::Position);
//       props.Float("TurnAngle", &TGLBaseSceneObject::TurnAngle, &TGLBaseSceneObject::SetTurnAngle)
//           .Stored(false);
//       props.Component("TargetObject", &TGLCamera::TargetObject, &TGLCamera::SetTargetObject);
//   }
//
// The block is a static member of the class (declared by TOVARO_CLASS), so protected accessors
// may be named. Value names of enumerations and sets come from a static array of names in value
// order (`static constexpr const char* kObjectsSortingNames[] = {"osInherited", ...};`); the array
// must outlive the program's use of the table, which a namespace-scope array does.
//
// Writing rules (the description writer applies them): a property whose stored rule says no is
// never written; one with a declared default is written only when its value differs from it;
// without one, a single or double is written only when it is not +0 (bitwise, so -0 is kept), a
// string only when it is not empty, a reference or event only when set; integers, booleans,
// enumerations and sets without a default are always written. Sub-objects are written as their
// own properties under a dotted path; collections are always written (an empty one as `<>`).
// One exception keeps data: a 0, empty or unset value without a declared default is written
// after all when a new component of the same class holds something else there (a light's
// ConstAttenuation set to 0 would otherwise read back as 1).
//
// A derived class that declares a property of an inherited name replaces the inherited entry in
// place (to change its default or stored rule).
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <variant>
#include <vector>

#include <tovaro/base/Classes.h>
#include <tovaro/base/Events.h>

namespace tovaro {

class TComponent;
class TCollection;

enum TPropertyKind : std::uint8_t {
    pkInteger,
    pkSingle,
    pkDouble,
    pkString,
    pkBoolean,
    pkEnumeration,
    pkSet,
    pkObject,      // an owned sub-object, stored as its own properties under a dotted path
    pkComponent,   // a reference to another component, stored by name
    pkEvent,       // a method pointer, stored as the name of a method of the root
    pkCollection,  // a TCollection, stored as <item ... end>
};

// An event with its type erased: the object and the thunk of a TEvent, and the callable it
// holds, if any, so that a copy through the property table still owns it.
struct TMethodRef {
    void* data = nullptr;
    void (*code)() = nullptr;
    std::shared_ptr<void> keep;
    explicit operator bool() const { return code != nullptr; }
    friend bool operator==(const TMethodRef& a, const TMethodRef& b) {
        return a.data == b.data && a.code == b.code;
    }
};

template <class... Args>
TMethodRef ToMethodRef(const TEvent<Args...>& event) {
    return {event.Object(), reinterpret_cast<void (*)()>(event.Code()), event.Keep()};
}
template <class Event>
Event FromMethodRef(const TMethodRef& ref) {
    if (!ref) return Event();
    return Event::FromFunction(reinterpret_cast<typename Event::Thunk>(ref.code), ref.data, ref.keep);
}

// One property value; which alternative is used follows the kind: int64 for integers, booleans,
// enumerations (the ordinal) and sets (the bits); float for singles; double for doubles;
// string; TPersistent* for objects, components and collections; TMethodRef for events.
using TPropertyValue =
    std::variant<std::monostate, std::int64_t, float, double, std::string, TPersistent*, TMethodRef>;

// A name an integer property accepts in place of a number (`clBtnFace` for a colour,
// `DEFAULT_CHARSET` for a character set); the writer uses the name whenever the value has one.
struct TIntegerIdent {
    const char* name;
    std::int64_t value;
};

// True when both hold the same alternative and the same value; floats compare bitwise.
bool SamePropertyValue(const TPropertyValue& a, const TPropertyValue& b);

// One published property: its name, kind, accessors, default, stored rule and, by kind, its
// value names, integer range or value class. Readers and writers use nothing else.
class TPropertyInfo {
public:
    using Getter = std::function<TPropertyValue(const TPersistent&)>;
    using Setter = std::function<void(TPersistent&, const TPropertyValue&)>;
    using StoredPredicate = std::function<bool(const TPersistent&)>;

    TPropertyInfo(std::string name, TPropertyKind kind, const TClassInfo& declaringClass,
                  Getter getter, Setter setter);

    const std::string& Name() const { return mName; }
    TPropertyKind Kind() const { return mKind; }
    const TClassInfo& DeclaringClass() const { return *mDeclaringClass; }
    bool IsReadOnly() const { return !mSetter; }

    // Enumerations and sets: the value names, value n at index n.
    std::span<const char* const> ValueNames() const { return mValueNames; }
    // Index of the value name (case-insensitive), -1 when there is none.
    int ValueIndex(std::string_view name) const;
    // Integers: the names that stand for particular values, if any.
    std::span<const TIntegerIdent> IntegerIdents() const { return mIntegerIdents; }
    // The value the name stands for (case-insensitive); false when the name is not one of them.
    bool IdentToInteger(std::string_view name, std::int64_t& value) const;
    // The name of value, or null when it has none.
    const char* IntegerToIdent(std::int64_t value) const;
    // Integers: the range of the C++ type behind the property.
    std::int64_t MinValue() const { return mMin; }
    std::int64_t MaxValue() const { return mMax; }
    // Objects, components, collections: the class a value must be of.
    const TClassInfo* ValueClass() const { return mValueClass; }
    // Events: the TEvent type, to match handlers by signature.
    std::type_index EventType() const { return mEventType; }

    bool HasDefault() const { return !std::holds_alternative<std::monostate>(mDefault); }
    const TPropertyValue& DefaultValue() const { return mDefault; }

    TPropertyValue Get(const TPersistent& instance) const;
    // Raises EInvalidPropertyValue for a read-only property or a value of the wrong alternative;
    // whatever the setter raises passes through.
    void Set(TPersistent& instance, const TPropertyValue& value) const;

    // The stored rule alone: always, never, or the predicate's answer.
    bool IsStored(const TPersistent& instance) const;
    // True when the value is the declared default, or, without one, the kind's implicit default
    // (see the header comment); integers, booleans, enumerations and sets without a declared
    // default are never at their default, nor are objects and collections.
    bool IsDefaultValue(const TPersistent& instance) const;

    // Typed accessors for readers, writers and tests. Each asserts the kind.
    std::int64_t GetOrdinal(const TPersistent& instance) const;
    void SetOrdinal(TPersistent& instance, std::int64_t value) const;
    TPersistent* GetObject(const TPersistent& instance) const;

private:
    template <class T>
    friend class TPropertyTableBuilder;
    template <class T, class V>
    friend class TPropertyDecl;

    std::string mName;
    TPropertyKind mKind;
    const TClassInfo* mDeclaringClass;
    Getter mGetter;
    Setter mSetter;
    TPropertyValue mDefault;
    bool mStoredNever = false;
    StoredPredicate mStored;
    std::span<const char* const> mValueNames;
    std::span<const TIntegerIdent> mIntegerIdents;
    std::int64_t mMin = 0;
    std::int64_t mMax = 0;
    const TClassInfo* mValueClass = nullptr;
    std::type_index mEventType = typeid(void);
};

// The published properties of one class, inherited ones first.
class TPropertyTable {
public:
    int Count() const { return static_cast<int>(mProperties.size()); }
    const TPropertyInfo& Items(int index) const { return *mProperties.at(static_cast<std::size_t>(index)); }
    // Case-insensitive; null when the class publishes no property of that name.
    const TPropertyInfo* Find(std::string_view name) const;
    auto begin() const { return mProperties.begin(); }
    auto end() const { return mProperties.end(); }

private:
    friend struct TPropertyRegistryAccess;
    std::vector<const TPropertyInfo*> mProperties;
    // Open addressing over mProperties by a case-folded hash of the name, so that a look-up
    // costs the same for the last property of a long table as for the first. A slot holds the
    // index + 1 of a property, 0 when empty; the size is a power of two above twice the count.
    std::vector<std::uint16_t> mSlots;
};

// The table of a class (built on first use from the class and its ancestors).
const TPropertyTable& PublishedProperties(const TClassInfo& cls);
inline const TPropertyTable& PublishedProperties(const TObject& instance) {
    return PublishedProperties(instance.ClassType());
}
inline const TPropertyInfo* FindPublishedProperty(const TObject& instance, std::string_view name) {
    return PublishedProperties(instance).Find(name);
}

// Where a class's TOVARO_PUBLISHED block puts its declarations.
class TPropertyDeclarations {
public:
    explicit TPropertyDeclarations(const TClassInfo& cls) : mClass(&cls) {}
    const TClassInfo& Class() const { return *mClass; }
    TPropertyInfo& Add(std::unique_ptr<TPropertyInfo> info);
    const std::vector<std::unique_ptr<TPropertyInfo>>& Items() const { return mItems; }

private:
    const TClassInfo* mClass;
    std::vector<std::unique_ptr<TPropertyInfo>> mItems;
};

using TPropertyPublisher = void (*)(TPropertyDeclarations& declarations);
// Called by TOVARO_PUBLISHED at start-up; a second publisher for one class is an assertion failure.
void RegisterPropertyPublisher(const TClassInfo& cls, TPropertyPublisher publisher);

namespace detail {

template <class T>
concept SetLike = requires(const T& s) {
    { s.Bits() } -> std::convertible_to<std::uint64_t>;
    { T::FromBits(std::uint64_t{}) } -> std::same_as<T>;
};

template <class T>
struct IsEvent : std::false_type {};
template <class... A>
struct IsEvent<TEvent<A...>> : std::true_type {};

template <class T, class G>
using GetterValue = std::remove_cvref_t<std::invoke_result_t<G, const T&>>;

template <class T>
const T& AsT(const TPersistent& p) { return static_cast<const T&>(p); }
template <class T>
T& AsT(TPersistent& p) { return static_cast<T&>(p); }

// Class info of a pointee type declared with TOVARO_CLASS.
template <class P>
const TClassInfo* ClassInfoOf() {
    if constexpr (requires { P::StaticClass(); }) return &P::StaticClass();
    else return nullptr;
}

}  // namespace detail

// Handle returned by each builder helper to add the default and the stored rule.
template <class T, class V>
class TPropertyDecl {
public:
    explicit TPropertyDecl(TPropertyInfo& info) : mInfo(&info) {}

    // The value that is not written.
    TPropertyDecl& Default(const V& value) {
        mInfo->mDefault = ToValue(value);
        return *this;
    }
    TPropertyDecl& NoDefault() {
        mInfo->mDefault = std::monostate{};
        return *this;
    }
    TPropertyDecl& Stored(bool stored) {
        mInfo->mStoredNever = !stored;
        mInfo->mStored = nullptr;
        return *this;
    }
    // A predicate on the instance: a member function `bool IsFooStored() const` or any callable
    // taking const T&.
    template <class P>
        requires std::is_invocable_r_v<bool, P, const T&>
    TPropertyDecl& Stored(P predicate) {
        mInfo->mStoredNever = false;
        mInfo->mStored = [predicate](const TPersistent& p) {
            return static_cast<bool>(std::invoke(predicate, detail::AsT<T>(p)));
        };
        return *this;
    }
    // Integers: names that stand for values (the table must outlive the program's use of it).
    template <std::size_t N>
    TPropertyDecl& Idents(const TIntegerIdent (&idents)[N]) {
        return Idents(std::span<const TIntegerIdent>(idents, N));
    }
    TPropertyDecl& Idents(std::span<const TIntegerIdent> idents) {
        mInfo->mIntegerIdents = idents;
        return *this;
    }
    TPropertyInfo& Info() const { return *mInfo; }

private:
    static TPropertyValue ToValue(const V& v) {
        if constexpr (std::is_same_v<V, float>) return v;
        else if constexpr (std::is_same_v<V, double>) return v;
        else if constexpr (std::is_same_v<V, std::string>) return v;
        else if constexpr (std::is_same_v<V, bool>) return std::int64_t{v ? 1 : 0};
        else if constexpr (std::is_enum_v<V>) return static_cast<std::int64_t>(v);
        else if constexpr (std::is_integral_v<V>) return static_cast<std::int64_t>(v);
        else if constexpr (detail::SetLike<V>) return static_cast<std::int64_t>(v.Bits());
        else static_assert(sizeof(V) == 0, "this kind of property has no default");
    }

    TPropertyInfo* mInfo;
};

template <class T>
class TPropertyTableBuilder {
public:
    explicit TPropertyTableBuilder(TPropertyDeclarations& declarations) : mDecl(&declarations) {}

    template <class G, class S>
    auto Integer(const char* name, G getter, S setter) {
        using V = detail::GetterValue<T, G>;
        static_assert(std::is_integral_v<V> && !std::is_same_v<V, bool>, "Integer needs an integer getter");
        static_assert(sizeof(V) <= 4 || std::is_signed_v<V>, "unsigned 64-bit integers cannot be published");
        auto& info = Add(name, pkInteger, OrdinalGetter(getter), OrdinalSetter<V>(setter));
        info.mMin = static_cast<std::int64_t>(std::numeric_limits<V>::min());
        info.mMax = static_cast<std::int64_t>(std::numeric_limits<V>::max());
        return TPropertyDecl<T, V>(info);
    }

    template <class G, class S>
    auto Float(const char* name, G getter, S setter) {
        using V = detail::GetterValue<T, G>;
        static_assert(std::is_same_v<V, float>, "Float needs a single-precision getter");
        return TPropertyDecl<T, V>(Add(name, pkSingle, PlainGetter(getter), PlainSetter<V>(setter)));
    }

    template <class G, class S>
    auto Double(const char* name, G getter, S setter) {
        using V = detail::GetterValue<T, G>;
        static_assert(std::is_same_v<V, double>, "Double needs a double getter");
        return TPropertyDecl<T, V>(Add(name, pkDouble, PlainGetter(getter), PlainSetter<V>(setter)));
    }

    template <class G, class S>
    auto String(const char* name, G getter, S setter) {
        using V = detail::GetterValue<T, G>;
        static_assert(std::is_same_v<V, std::string>, "String needs a std::string getter");
        return TPropertyDecl<T, V>(Add(name, pkString, PlainGetter(getter), PlainSetter<V>(setter)));
    }

    template <class G, class S>
    auto Boolean(const char* name, G getter, S setter) {
        using V = detail::GetterValue<T, G>;
        static_assert(std::is_same_v<V, bool>, "Boolean needs a bool getter");
        auto& info = Add(name, pkBoolean, OrdinalGetter(getter), OrdinalSetter<V>(setter));
        info.mMin = 0;
        info.mMax = 1;
        return TPropertyDecl<T, V>(info);
    }

    template <class G, class S, std::size_t N>
    auto Enum(const char* name, G getter, S setter, const char* const (&names)[N]) {
        return Enum(name, getter, setter, std::span<const char* const>(names, N));
    }
    template <class G, class S>
    auto Enum(const char* name, G getter, S setter, std::span<const char* const> names) {
        using V = detail::GetterValue<T, G>;
        static_assert(std::is_enum_v<V>, "Enum needs an enumeration getter");
        auto& info = Add(name, pkEnumeration, OrdinalGetter(getter), OrdinalSetter<V>(setter));
        info.mValueNames = names;
        info.mMin = 0;
        info.mMax = static_cast<std::int64_t>(names.size()) - 1;
        return TPropertyDecl<T, V>(info);
    }

    // The value names give bit n its name.
    template <class G, class S, std::size_t N>
    auto Set(const char* name, G getter, S setter, const char* const (&names)[N]) {
        return Set(name, getter, setter, std::span<const char* const>(names, N));
    }
    template <class G, class S>
    auto Set(const char* name, G getter, S setter, std::span<const char* const> names) {
        using V = detail::GetterValue<T, G>;
        static_assert(detail::SetLike<V> || (std::is_integral_v<V> && std::is_unsigned_v<V>),
                      "Set needs a TSet (or unsigned mask) getter");
        auto& info = Add(name, pkSet, OrdinalGetter(getter), OrdinalSetter<V>(setter));
        info.mValueNames = names;
        return TPropertyDecl<T, V>(info);
    }

    // An owned sub-object (or a collection, which is then stored as one). The setter, if any,
    // is for callers; readers write into the object the getter returns.
    template <class G>
    auto Object(const char* name, G getter) {
        return Object(name, getter, nullptr);
    }
    template <class G, class S>
    auto Object(const char* name, G getter, S setter) {
        using V = detail::GetterValue<T, G>;
        using P = std::remove_pointer_t<V>;
        static_assert(std::is_pointer_v<V> && std::is_base_of_v<TPersistent, P>,
                      "Object needs a getter returning a TPersistent pointer");
        static_assert(!std::is_base_of_v<TComponent, P>,
                      "a component pointer is a reference: publish it with Component");
        constexpr TPropertyKind kind = std::is_base_of_v<TCollection, P> ? pkCollection : pkObject;
        auto& info = Add(name, kind, PointerGetter(getter), PointerSetter<P>(setter));
        info.mValueClass = detail::ClassInfoOf<P>();
        return TPropertyDecl<T, V>(info);
    }
    template <class G>
    auto Collection(const char* name, G getter) {
        return Object(name, getter, nullptr);
    }

    // A reference to another component, stored by name and bound after the whole description
    // has been read.
    template <class G, class S>
    auto Component(const char* name, G getter, S setter) {
        using V = detail::GetterValue<T, G>;
        using P = std::remove_pointer_t<V>;
        static_assert(std::is_pointer_v<V> && std::is_base_of_v<TComponent, P>,
                      "Component needs a getter returning a component pointer");
        auto& info = Add(name, pkComponent, PointerGetter(getter), PointerSetter<P>(setter));
        info.mValueClass = detail::ClassInfoOf<P>();
        return TPropertyDecl<T, V>(info);
    }

    // A TEvent, stored as the name of a published method of the root with the same signature.
    template <class G, class S>
    auto Event(const char* name, G getter, S setter) {
        using V = detail::GetterValue<T, G>;
        static_assert(detail::IsEvent<V>::value, "Event needs a getter returning a TEvent");
        Getter get = [getter](const TPersistent& p) -> TPropertyValue {
            return ToMethodRef(std::invoke(getter, detail::AsT<T>(p)));
        };
        TPropertyInfo::Setter set;
        if constexpr (!std::is_null_pointer_v<S>) {
            set = [setter](TPersistent& p, const TPropertyValue& v) {
                std::invoke(setter, detail::AsT<T>(p), FromMethodRef<V>(std::get<TMethodRef>(v)));
            };
        }
        auto& info = Add(name, pkEvent, std::move(get), std::move(set));
        info.mEventType = typeid(V);
        return TPropertyDecl<T, V>(info);
    }

private:
    using Getter = TPropertyInfo::Getter;
    using Setter = TPropertyInfo::Setter;

    TPropertyInfo& Add(const char* name, TPropertyKind kind, Getter getter, Setter setter) {
        return mDecl->Add(std::make_unique<TPropertyInfo>(name, kind, T::StaticClass(),
                                                          std::move(getter), std::move(setter)));
    }

    template <class V>
    static std::int64_t ToOrdinal(const V& v) {
        if constexpr (detail::SetLike<V>) return static_cast<std::int64_t>(v.Bits());
        else return static_cast<std::int64_t>(v);
    }
    template <class V>
    static V FromOrdinal(std::int64_t n) {
        if constexpr (detail::SetLike<V>) return V::FromBits(static_cast<std::uint64_t>(n));
        else if constexpr (std::is_same_v<V, bool>) return n != 0;
        else return static_cast<V>(n);
    }

    template <class G>
    static Getter OrdinalGetter(G getter) {
        return [getter](const TPersistent& p) -> TPropertyValue {
            return ToOrdinal(std::invoke(getter, detail::AsT<T>(p)));
        };
    }
    template <class V, class S>
    static Setter OrdinalSetter(S setter) {
        if constexpr (std::is_null_pointer_v<S>) return nullptr;
        else
            return [setter](TPersistent& p, const TPropertyValue& v) {
                std::invoke(setter, detail::AsT<T>(p), FromOrdinal<V>(std::get<std::int64_t>(v)));
            };
    }
    template <class G>
    static Getter PlainGetter(G getter) {
        return [getter](const TPersistent& p) -> TPropertyValue {
            return std::invoke(getter, detail::AsT<T>(p));
        };
    }
    template <class V, class S>
    static Setter PlainSetter(S setter) {
        if constexpr (std::is_null_pointer_v<S>) return nullptr;
        else
            return [setter](TPersistent& p, const TPropertyValue& v) {
                std::invoke(setter, detail::AsT<T>(p), std::get<V>(v));
            };
    }
    template <class G>
    static Getter PointerGetter(G getter) {
        return [getter](const TPersistent& p) -> TPropertyValue {
            return static_cast<TPersistent*>(std::invoke(getter, detail::AsT<T>(p)));
        };
    }
    // The erased value is checked against P before the typed setter sees it.
    template <class P, class S>
    static Setter PointerSetter(S setter);

    TPropertyDeclarations* mDecl;
};

// Raises EInvalidPropertyValue ("Invalid property value: a <class> is not a <P>").
[[noreturn]] void RaiseWrongObjectClass(const TPersistent* value, const char* expected);

template <class T>
template <class P, class S>
TPropertyInfo::Setter TPropertyTableBuilder<T>::PointerSetter(S setter) {
    if constexpr (std::is_null_pointer_v<S>) return nullptr;
    else
        return [setter](TPersistent& p, const TPropertyValue& v) {
            TPersistent* object = std::get<TPersistent*>(v);
            P* typed = dynamic_cast<P*>(object);
            if (object && !typed) {
                const TClassInfo* expected = detail::ClassInfoOf<P>();
                RaiseWrongObjectClass(object, expected ? expected->name : "object of the expected class");
            }
            std::invoke(setter, detail::AsT<T>(p), typed);
        };
}

}  // namespace tovaro

// Opens a class's published-property block; `props` is a TPropertyTableBuilder<Name>&.
#define TOVARO_PUBLISHED(Name)                                                                 \
    namespace {                                                                                \
    [[maybe_unused]] const bool TOVARO_UNIQUE_NAME(tovaro_published_) =                         \
        (::tovaro::RegisterPropertyPublisher(Name::StaticClass(),                              \
                                             [](::tovaro::TPropertyDeclarations& d) {          \
                                                 ::tovaro::TPropertyTableBuilder<Name> b(d);   \
                                                 Name::PublishProperties(b);                   \
                                             }),                                               \
         true);                                                                                \
    }                                                                                          \
    void Name::PublishProperties([[maybe_unused]] ::tovaro::TPropertyTableBuilder<Name>& props)
