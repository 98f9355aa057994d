// Events: the handler a component calls back, either a method of an object or any callable.
//
// An event is empty, bound to one method of one object, or holding a callable (a lambda, a
// function object, a function pointer) that it was made from. Two events are equal when they
// call the same method on the same object, or hold the very same callable (copies of one event
// compare equal, two lambdas made apart never do), so "is this handler still the one I
// installed" can be asked, as the component model does when it unhooks handlers.
//
// A method's object is not owned; whoever binds an event to an object clears it
// (free-notification) before the object goes away. A callable is owned by the event and shared
// by its copies; what the callable captures by reference must outlive them.
//
// Only method bindings have a name a stored description can hold (a published method of the
// root); an event holding a callable is left out when its component is written.
//
//   TNotifyEvent onChange = TNotifyEvent::Bind<&TMyForm::HandleChange>(form);
//   scene.SetOnProgress([&](TObject*, double deltaTime, double newTime) { ... });
//   if (onChange) onChange(sender);
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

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

    // Holds any callable taking the event's arguments; implicit, so a setter takes a lambda.
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, TEvent> &&
                 !std::is_null_pointer_v<std::remove_cvref_t<F>> &&
                 std::is_invocable_v<std::remove_cvref_t<F>&, Args...>)
    TEvent(F&& callable) {
        using C = std::remove_cvref_t<F>;
        auto held = std::make_shared<C>(std::forward<F>(callable));
        mObject = held.get();
        // One thunk per callable type: with the callable's address it identifies the handler.
        mThunk = [](void* o, Args... a) { (*static_cast<C*>(o))(a...); };
        mKeep = std::move(held);
    }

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

    // Binds a free function that receives the data pointer first; keep, when given, owns what
    // data points at (how an event holding a callable travels through a type-erased form).
    static TEvent FromFunction(Thunk fn, void* data, std::shared_ptr<void> keep = nullptr) {
        TEvent e;
        e.mObject = data;
        e.mThunk = fn;
        e.mKeep = std::move(keep);
        return e;
    }

    explicit operator bool() const { return mThunk != nullptr; }
    void operator()(Args... args) const {
        if (!mThunk) return;
        if (mKeep) {
            // A handler may replace or clear the very event that runs it; its callable lives on
            // until it returns.
            const std::shared_ptr<void> running = mKeep;
            mThunk(mObject, args...);
            return;
        }
        mThunk(mObject, args...);
    }
    void* Object() const { return mObject; }
    Thunk Code() const { return mThunk; }
    // The callable the event holds, or null for an empty or method-bound event.
    const std::shared_ptr<void>& Keep() const { return mKeep; }
    bool HoldsCallable() const { return mKeep != nullptr; }
    void Clear() { mObject = nullptr; mThunk = nullptr; mKeep.reset(); }

    friend bool operator==(const TEvent& a, const TEvent& b) {
        return a.mThunk == b.mThunk && a.mObject == b.mObject;
    }

private:
    void* mObject = nullptr;
    Thunk mThunk = nullptr;
    std::shared_ptr<void> mKeep;
};

using TNotifyEvent = TEvent<TObject*>;

}  // namespace tovaro
