// Method-pointer events: an (object, method) pair that a component calls back.
//
// An event is empty or bound to one method of one object. Two events are equal when they call
// the same method on the same object, so "is this handler still the one I installed" can be
// asked, as the component model does when it unhooks handlers. The object is not owned; whoever
// binds an event to an object clears it (free-notification) before the object goes away.
//
//   TNotifyEvent onChange = TNotifyEvent::Bind<&TMyForm::HandleChange>(form);
//   if (onChange) onChange(sender);
#pragma once

#include <type_traits>

namespace tovaro {

class TObject;

namespace detail {
template <class M> struct MethodClass;
template <class C, class R, class... A> struct MethodClass<R (C::*)(A...)> { using type = C; };
}  // namespace detail

template <class... Args>
class TEvent {
public:
    using Thunk = void (*)(void* object, Args... args);

    TEvent() = default;
    TEvent(std::nullptr_t) {}

    // Binds a member function known at compile time; each method gets its own thunk, so the thunk
    // address identifies the method for comparisons.
    template <auto Method>
    static TEvent Bind(typename detail::MethodClass<decltype(Method)>::type* object) {
        using C = typename detail::MethodClass<decltype(Method)>::type;
        TEvent e;
        e.mObject = object;
        e.mThunk = [](void* o, Args... a) { (static_cast<C*>(o)->*Method)(a...); };
        return e;
    }

    // Binds a free function that receives the data pointer first.
    static TEvent FromFunction(Thunk fn, void* data) {
        TEvent e;
        e.mObject = data;
        e.mThunk = fn;
        return e;
    }

    explicit operator bool() const { return mThunk != nullptr; }
    void operator()(Args... args) const {
        if (mThunk) mThunk(mObject, args...);
    }
    void* Object() const { return mObject; }
    Thunk Code() const { return mThunk; }
    void Clear() { mObject = nullptr; mThunk = nullptr; }

    friend bool operator==(const TEvent& a, const TEvent& b) {
        return a.mThunk == b.mThunk && a.mObject == b.mObject;
    }

private:
    void* mObject = nullptr;
    Thunk mThunk = nullptr;
};

using TNotifyEvent = TEvent<TObject*>;

}  // namespace tovaro
