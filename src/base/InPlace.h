// An owned sub-object held inside its owner instead of in a heap block of its own.
//
// Owners that always have a sub-object (a scene object's coordinates, a face's colours) keep it
// in place: one allocation fewer per sub-object, and no pointer. Access reads like the owning
// pointer it replaces (`->`, `get()`), and the object lives exactly as long as its owner. As
// with a pointer member, a const owner hands out a non-const sub-object.
#pragma once

#include <utility>

namespace tovaro {

// A sub-object of type T that lives inside its owner and reads like the owning pointer it replaces.
template <class T>
class TInPlace {
public:
    template <class... Args>
    explicit TInPlace(Args&&... args) : mValue(std::forward<Args>(args)...) {}
    TInPlace(const TInPlace&) = delete;
    TInPlace& operator=(const TInPlace&) = delete;

    T* get() const { return &mValue; }
    T* operator->() const { return &mValue; }
    T& operator*() const { return mValue; }

private:
    mutable T mValue;
};

}  // namespace tovaro
