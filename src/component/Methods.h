// Published methods: per class, the methods a stored description may name as event handlers.
//
// A description's `OnTimer = Timer1Timer` binds the event property to the method Timer1Timer of
// the root component (the form), and the writer turns a bound event back into that name. The
// root's class publishes its handlers once, in its .cpp:
//
//   TOVARO_PUBLISHED_METHODS(TForm1) {
//       TOVARO_PUBLISH_METHOD(TForm1, Timer1Timer);       // void Timer1Timer(TObject* sender)
//       methods.Add<&TForm1::FormKeyPress>("FormKeyPress");
//   }
//
// A handler matches an event property when its parameters are the event's (a method
// `void F(TObject*)` fits a TNotifyEvent). Lookups walk the class and its ancestors, the class's
// own methods first. The tables live for the whole program.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <tovaro/base/Classes.h>
#include <tovaro/base/Events.h>
#include <tovaro/component/Properties.h>

namespace tovaro {

// One published method: its name, the event type it fits, and how to bind an event to it.
class TMethodInfo {
public:
    using Binder = TMethodRef (*)(TObject* instance);

    TMethodInfo(std::string name, std::type_index eventType, Binder binder)
        : mName(std::move(name)), mEventType(eventType), mBinder(binder) {}

    const std::string& Name() const { return mName; }
    // The TEvent type this method can be bound to.
    std::type_index EventType() const { return mEventType; }
    // The method bound to instance, which must be of the publishing class (or below).
    TMethodRef Bind(TObject* instance) const { return mBinder(instance); }

private:
    std::string mName;
    std::type_index mEventType;
    Binder mBinder;
};

// Where a class's TOVARO_PUBLISHED_METHODS block puts its methods.
class TMethodDeclarations {
public:
    explicit TMethodDeclarations(const TClassInfo& cls) : mClass(&cls) {}
    const TClassInfo& Class() const { return *mClass; }
    void Add(std::unique_ptr<TMethodInfo> info);
    const std::vector<std::unique_ptr<TMethodInfo>>& Items() const { return mItems; }

private:
    const TClassInfo* mClass;
    std::vector<std::unique_ptr<TMethodInfo>> mItems;
};

namespace detail {
template <class M>
struct MethodTraits;
template <class C, class... A>
struct MethodTraits<void (C::*)(A...)> {
    using Class = C;
    using Event = TEvent<A...>;
};
}  // namespace detail

// The `methods` of a TOVARO_PUBLISHED_METHODS block: publishes member functions of T by name.
template <class T>
class TMethodTableBuilder {
public:
    explicit TMethodTableBuilder(TMethodDeclarations& declarations) : mDecl(&declarations) {}

    template <auto Method>
    void Add(const char* name) {
        using Traits = detail::MethodTraits<decltype(Method)>;
        using Event = typename Traits::Event;
        static_assert(std::is_base_of_v<typename Traits::Class, T>,
                      "the method must belong to the publishing class or an ancestor");
        TMethodInfo::Binder binder = [](TObject* instance) -> TMethodRef {
            T* object = dynamic_cast<T*>(instance);
            if (!object) return {};
            return ToMethodRef(Event::template Bind<Method>(object));
        };
        mDecl->Add(std::make_unique<TMethodInfo>(name, typeid(Event), binder));
    }

private:
    TMethodDeclarations* mDecl;
};

using TMethodPublisher = void (*)(TMethodDeclarations& declarations);
void RegisterMethodPublisher(const TClassInfo& cls, TMethodPublisher publisher);

// The published method of that name (case-insensitive) of cls or an ancestor, or null.
const TMethodInfo* FindPublishedMethod(const TClassInfo& cls, std::string_view name);
// The name of the published method of instance's class that ref is bound to (on instance
// itself), or an empty string.
std::string PublishedMethodName(TObject& instance, const TMethodRef& ref, std::type_index eventType);

}  // namespace tovaro

#define TOVARO_PUBLISHED_METHODS(Name)                                                         \
    namespace {                                                                                \
    [[maybe_unused]] const bool TOVARO_UNIQUE_NAME(tovaro_published_methods_) =                 \
        (::tovaro::RegisterMethodPublisher(Name::StaticClass(),                                \
                                           [](::tovaro::TMethodDeclarations& d) {              \
                                               ::tovaro::TMethodTableBuilder<Name> b(d);       \
                                               Name::PublishMethods(b);                        \
                                           }),                                                 \
         true);                                                                                \
    }                                                                                          \
    void Name::PublishMethods([[maybe_unused]] ::tovaro::TMethodTableBuilder<Name>& methods)

#define TOVARO_PUBLISH_METHOD(Class, Method) methods.Add<&Class::Method>(#Method)
