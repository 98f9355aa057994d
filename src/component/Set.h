// TSet<E>: the small bit-set type behind every set-valued property of the engine
// (`TComponentState`, `TSceneObjectStyle`, `TContextOptions`, `TCubeParts`, ...).
//
// Bit n stands for the enumeration value n, so a set's bits are also its stored mask. A set is a
// plain value; nobody owns it. The property tables store and read sets through Bits()/FromBits(),
// which is all a type must offer to be published as a set.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace tovaro {

template <class E, class Storage = std::uint32_t>
class TSet {
    static_assert(std::is_enum_v<E>, "TSet needs an enumeration");
    static_assert(std::is_unsigned_v<Storage>, "TSet stores its bits unsigned");

public:
    using Element = E;
    using StorageType = Storage;
    static constexpr unsigned kCapacity = sizeof(Storage) * 8;

    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> values) {
        for (E v : values) Include(v);
    }
    static constexpr TSet FromBits(std::uint64_t bits) {
        TSet s;
        s.mBits = static_cast<Storage>(bits);
        return s;
    }

    constexpr Storage Bits() const { return mBits; }

    // A value outside the set's capacity is never a member, and including it changes nothing: the
    // set cannot represent it.
    constexpr bool Contains(E v) const { return InRange(v) && (mBits & Mask(v)) != 0; }
    constexpr TSet& Include(E v) {
        if (InRange(v)) mBits = static_cast<Storage>(mBits | Mask(v));
        return *this;
    }
    constexpr TSet& Exclude(E v) {
        if (InRange(v)) mBits = static_cast<Storage>(mBits & ~Mask(v));
        return *this;
    }
    constexpr bool Empty() const { return mBits == 0; }
    constexpr void Clear() { mBits = 0; }

    friend constexpr TSet operator+(TSet a, TSet b) { return FromBits(a.mBits | b.mBits); }
    friend constexpr TSet operator-(TSet a, TSet b) { return FromBits(a.mBits & ~b.mBits); }
    friend constexpr TSet operator*(TSet a, TSet b) { return FromBits(a.mBits & b.mBits); }
    friend constexpr TSet operator+(TSet a, E v) { return a.Include(v); }
    friend constexpr TSet operator-(TSet a, E v) { return a.Exclude(v); }
    constexpr TSet& operator+=(TSet o) { return *this = *this + o; }
    constexpr TSet& operator-=(TSet o) { return *this = *this - o; }
    constexpr TSet& operator*=(TSet o) { return *this = *this * o; }
    constexpr TSet& operator+=(E v) { return Include(v); }
    constexpr TSet& operator-=(E v) { return Exclude(v); }
    friend constexpr bool operator==(TSet a, TSet b) { return a.mBits == b.mBits; }
    // True when every member of a is in b.
    friend constexpr bool operator<=(TSet a, TSet b) { return (a.mBits & ~b.mBits) == 0; }

private:
    static constexpr bool InRange(E v) {
        auto n = static_cast<std::underlying_type_t<E>>(v);
        return n >= 0 && static_cast<unsigned>(n) < kCapacity;
    }
    static constexpr Storage Mask(E v) {
        return static_cast<Storage>(Storage{1} << static_cast<unsigned>(v));
    }

    Storage mBits = 0;
};

}  // namespace tovaro
