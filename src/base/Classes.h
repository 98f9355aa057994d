// The root of the object model: TObject with its run-time class information, the class registry
// through which stored forms name classes, and TPersistent, the root of everything that can be
// assigned and stored.
//
// Every class that a stored form may name carries a TClassInfo (name, parent, virtual
// constructor) and registers it once at start-up. The registry maps names to class infos; a name
// that is not there raises EClassNotFound, as the platform's registry does.
//
// In a class body:       class TFoo : public TPersistent { TOVARO_CLASS(TFoo) ... };
// In exactly one .cpp:   TOVARO_REGISTER_CLASS(TFoo, TPersistent)
//                        TOVARO_REGISTER_ABSTRACT(TBar, TPersistent)    // no virtual constructor
//                        TOVARO_REGISTER_CLASS_FACTORY(TBaz, TPersistent, factory)
// The class may be named with its namespace (TOVARO_REGISTER_CLASS(shapes::TStar, TPersistent) at
// global scope) or bare inside its own namespace; either way it is registered, and named in
// descriptions, by its bare name ("TStar"). A registering macro must stand at namespace scope in
// the namespace of the class or one enclosing it.
//
// The registering macros run at static initialisation of the translation unit that holds them.
// A linker takes an object file out of a static library only when something already linked
// refers to one of its symbols, so a class whose .cpp sits in a static library is silently left
// out, and "Class TStar not found" follows, unless its unit is reached. Reach it in one of two
// ways:
//   - link the library whole, as the engine's own package does with its layers
//     (-Wl,--whole-archive libshapes.a -Wl,--no-whole-archive, or in CMake 3.24 and later
//     target_link_libraries(app PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,shapes>"));
//   - or refer to the class from the program before reading descriptions, which pulls its unit
//     in: RegisterClass(shapes::TStar::StaticClass()); (registering twice is harmless).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include <tovaro/base/Exceptions.h>

namespace tovaro {

class TObject;
class TFiler;
// Filled by a class's TOVARO_PUBLISHED / TOVARO_PUBLISHED_METHODS block (component layer).
template <class T> class TPropertyTableBuilder;
template <class T> class TMethodTableBuilder;

// The virtual constructor. The owner is meaningful to components, which are created inside their
// owner; other classes ignore it.
using TClassFactory = TObject* (*)(TObject* owner);

struct TClassInfo {
    const char* name;
    const TClassInfo* parent;  // null only for TObject
    TClassFactory factory;     // null for abstract classes

    std::string Name() const { return name; }
    bool InheritsFrom(const TClassInfo& ancestor) const;
    // Raises EAbstractError when the class has no virtual constructor.
    std::unique_ptr<TObject> Create(TObject* owner = nullptr) const;
};

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;

    static const TClassInfo& StaticClass();
    virtual const TClassInfo& ClassType() const { return StaticClass(); }
    std::string ClassName() const { return ClassType().name; }
    bool InheritsFrom(const TClassInfo& c) const { return ClassType().InheritsFrom(c); }
};

// Also declares the class's published-property and published-method blocks; they are defined
// only by classes that publish something (TOVARO_PUBLISHED in component/Properties.h).
#define TOVARO_CLASS(Name)                                                          \
public:                                                                             \
    static const ::tovaro::TClassInfo& StaticClass();                               \
    const ::tovaro::TClassInfo& ClassType() const override { return StaticClass(); } \
    static void PublishProperties(::tovaro::TPropertyTableBuilder<Name>& props);    \
    static void PublishMethods(::tovaro::TMethodTableBuilder<Name>& methods);

// A unique identifier per use, so that the registering macros accept qualified class names
// (which cannot be pasted into an identifier).
#define TOVARO_CONCAT_INNER(a, b) a##b
#define TOVARO_CONCAT(a, b) TOVARO_CONCAT_INNER(a, b)
#define TOVARO_UNIQUE_NAME(prefix) TOVARO_CONCAT(prefix, __COUNTER__)

#define TOVARO_DEFINE_CLASS_INFO(Name, Parent, Factory)                                   \
    const ::tovaro::TClassInfo& Name::StaticClass() {                                     \
        static const ::tovaro::TClassInfo info{::tovaro::BareClassName(#Name),            \
                                               &Parent::StaticClass(), Factory};          \
        return info;                                                                      \
    }

#define TOVARO_REGISTER_CLASS_FACTORY(Name, Parent, Factory)                              \
    TOVARO_DEFINE_CLASS_INFO(Name, Parent, Factory)                                       \
    namespace {                                                                           \
    [[maybe_unused]] const bool TOVARO_UNIQUE_NAME(tovaro_registered_) =                  \
        (::tovaro::RegisterClass(Name::StaticClass()), true);                             \
    }

#define TOVARO_REGISTER_CLASS(Name, Parent)                                    \
    TOVARO_REGISTER_CLASS_FACTORY(Name, Parent,                                \
                                  [](::tovaro::TObject*) -> ::tovaro::TObject* { \
                                      return new Name();                       \
                                  })

#define TOVARO_REGISTER_ABSTRACT(Name, Parent) TOVARO_REGISTER_CLASS_FACTORY(Name, Parent, nullptr)

// The class name without its namespaces: the text after the last "::" of a stringified,
// possibly qualified name ("shapes::TStar", "::shapes :: TStar"), spaces skipped. Points into
// the given text, so a string literal stays valid for the program's life.
constexpr const char* BareClassName(const char* qualified) {
    const char* bare = qualified;
    for (const char* p = qualified; *p; ++p)
        if (p[0] == ':' && p[1] == ':') bare = p + 2;
    while (*bare == ' ') ++bare;
    return bare;
}

// Registering the same class twice is harmless; a different class under a name already taken
// raises EAssertionFailed (two classes must never answer to one stored name).
void RegisterClass(const TClassInfo& info);
void UnRegisterClass(const TClassInfo& info);
// Null when no class of that name is registered.
const TClassInfo* GetClass(const std::string& name);
// Raises EClassNotFound ("Class <name> not found") when no class of that name is registered.
const TClassInfo& FindClass(const std::string& name);
std::vector<const TClassInfo*> RegisteredClasses();

namespace castdetail {
struct TCastOutcome {
    const std::type_info* type = nullptr;
    std::ptrdiff_t offset = 0;
    bool found = false;
};
}  // namespace castdetail

// dynamic_cast<To*>(from) with its outcome remembered per dynamic type of *from. Where a To lies
// within an object, if anywhere, depends on the object's class only, so once a class has been
// cast the next objects of that class cost a type look-up instead of a walk of the class
// hierarchy (which compares type names and takes a thousand instructions for a scene object,
// and is asked several times per object read). From must be a base a class holds only once, as
// every class of the TObject hierarchy is.
template <class To, class From>
To* CastByType(From* from) {
    static_assert(std::is_polymorphic_v<From>);
    if (!from) return nullptr;
    constexpr std::size_t kSlots = 16;
    static thread_local std::array<castdetail::TCastOutcome, kSlots> outcomes;
    const std::type_info* type = &typeid(*from);
    castdetail::TCastOutcome& o = outcomes[(reinterpret_cast<std::uintptr_t>(type) >> 4) % kSlots];
    using TByte = std::conditional_t<std::is_const_v<From>, const char, char>;
    if (o.type == type)
        return o.found ? reinterpret_cast<To*>(reinterpret_cast<TByte*>(from) + o.offset) : nullptr;
    To* to = dynamic_cast<To*>(from);
    o.type = type;
    o.found = to != nullptr;
    o.offset = to ? reinterpret_cast<const char*>(to) - reinterpret_cast<const char*>(from) : 0;
    return to;
}

// Checked down-cast: raises EInvalidCast ("Invalid class typecast") when obj is not a T.
template <class T>
T* CheckedCast(TObject* obj) {
    if (!obj) return nullptr;
    if (auto* t = CastByType<T>(obj)) return t;
    throw EInvalidCast("Invalid class typecast");
}

// The root of assignable, storable objects.
class TPersistent : public TObject {
    TOVARO_CLASS(TPersistent)
public:
    // Copies source into this object. The default asks source->AssignTo(this); when neither side
    // knows the other, EConvertError "Cannot assign a <source class> to a <this class>".
    virtual void Assign(const TPersistent* source);
    // The object that owns this one for name paths and change reporting; null at the root.
    virtual TPersistent* GetOwner() const { return nullptr; }
    // Dotted path used in messages and by editors ("Form1.Viewer.Camera"): the owner's path, a
    // dot and the class name; components answer their name, collections and items their place.
    virtual std::string GetNamePath() const;
    // Declares binary and other non-published properties to a filer (component layer).
    virtual void DefineProperties(TFiler& filer);

protected:
    virtual void AssignTo(TPersistent* dest) const;
    [[noreturn]] void AssignError(const TPersistent* source) const;
};

}  // namespace tovaro
