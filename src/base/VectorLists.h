// Growable lists of fixed-size items in one contiguous block: the untyped TBaseList, the vector
// lists (TAffineVectorList, TVectorList), TTexPointList and TSingleList, their archives, and the
// quicksorts that order a TSingleList and a companion list of objects together.
//
// A list owns its block unless it was pointed at outside memory with UseMemory; the owner of the
// list owns the list. Items are plain singles, so a block goes to OpenGL or to the array
// routines of the vector library as it stands. Element access through List() and ItemAddress
// is unchecked; Items/SetItems check the index.
#pragma once

#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>

#include <tovaro/base/Assert.h>
#include <tovaro/base/PersistentClasses.h>
#include <tovaro/base/VectorTypes.h>

namespace tovaro {

enum TBaseListOption : uint8_t {
    // The block belongs to someone else: the next capacity change copies the items into a block
    // of the list's own and clears the flag; the outside block is never freed.
    ExternalMemory = 0,
    // SetItemCount zeroes the items it adds.
    ZeroFillOnGrow = 1,
};

// A set of TBaseListOption; bit n is option n.
struct TBaseListOptions {
    uint8_t bits = 0;
    constexpr bool Contains(TBaseListOption o) const { return bits & (1u << o); }
    constexpr void Include(TBaseListOption o) { bits = static_cast<uint8_t>(bits | (1u << o)); }
    constexpr void Exclude(TBaseListOption o) { bits = static_cast<uint8_t>(bits & ~(1u << o)); }
    constexpr bool operator==(const TBaseListOptions&) const = default;
};

class TBaseList : public TPersistentObject {
    TOVARO_CLASS(TBaseList)
public:
    ~TBaseList() override;

    int32_t Count() const { return mCount; }
    int32_t Capacity() const { return mCapacity; }
    int32_t ItemSize() const { return mItemSize; }
    int32_t GrowthDelta() const { return mGrowthDelta; }
    void SetGrowthDelta(int32_t delta);
    TBaseListOptions Options() const { return mOptions; }
    // Sets ZeroFillOnGrow; ExternalMemory only changes through UseMemory and capacity changes.
    void SetOptions(TBaseListOptions options);

    // Asserts n >= 0. Growing zeroes the new items when ZeroFillOnGrow is set.
    void SetItemCount(int32_t n);
    // Items beyond a smaller capacity are dropped (the count follows); new capacity is zeroed.
    virtual void SetItemCapacity(int32_t n);
    void ClearList();
    // Views count items at block without taking ownership (ExternalMemory). The block must hold
    // count items and outlive the view.
    void UseMemory(void* block, int32_t count);
    // Unchecked, as the traversal's sort needs them to be cheap.
    void ExchangeItems(int32_t i, int32_t j);
    uint8_t* ItemAddress(int32_t i) { return mData + static_cast<ptrdiff_t>(i) * mItemSize; }
    const uint8_t* ItemAddress(int32_t i) const { return mData + static_cast<ptrdiff_t>(i) * mItemSize; }

    // From another TBaseList: takes its count (as the capacity) and growth delta; the typed
    // lists then copy the items from a list of their own class. Otherwise the inherited
    // assignment.
    void Assign(const TPersistent* source) override;

    // Version 0, count, item size, then count x item size bytes.
    void WriteArchive(TVirtualWriter& writer) const override;
    // Refuses a negative count, a stored item size other than this list's, and a block longer
    // than the archive, before changing the list.
    void ReadArchive(TVirtualReader& reader) override;

protected:
    TBaseList(int32_t itemSize, int32_t growthDelta);
    // Grows by the growth delta when full; returns the index of the new last item.
    int32_t AppendSlot();
    [[noreturn]] void RaiseIndexError(int32_t index) const;
    void CheckIndex(int32_t index) const {
        if (index < 0 || index >= mCount) RaiseIndexError(index);
    }
    // Copies source's items when it holds items of this list's kind; the typed Assigns call it.
    void AssignItems(const TPersistent* source, const TClassInfo& itemClass);

    uint8_t* mData = nullptr;

private:
    int32_t mCount = 0;
    int32_t mCapacity = 0;
    int32_t mGrowthDelta;
    std::unique_ptr<uint8_t[]> mExchangeBuffer;  // one item, made on first exchange
    TBaseListOptions mOptions;
    int32_t mItemSize;
};

// Items that start with x, y, z singles.
class TBaseVectorList : public TBaseList {
    TOVARO_CLASS(TBaseVectorList)
public:
    const TVec3f& Vec3Item(int32_t i) const { return *reinterpret_cast<const TVec3f*>(ItemAddress(i)); }
    TVec3f& Vec3Item(int32_t i) { return *reinterpret_cast<TVec3f*>(ItemAddress(i)); }

    // min and max start at +infinity and -infinity, so an empty list leaves them there.
    virtual void ListExtents(TVec3f& min, TVec3f& max) const;
    virtual TVec3f ListSum() const;
    virtual void NormalizeItems();
    // Asserts equal counts; 0 for empty lists.
    virtual float MaxManhattanSpacing(const TBaseVectorList& other) const;
    virtual void TranslateItems(const TVec3f& delta);
    // Asserts other.Count() >= Count().
    virtual void TranslateByList(const TBaseVectorList& other);
    // Interpolates whole lists of this list's own class; other classes leave the list unchanged.
    virtual void LerpLists(const TBaseList* a, const TBaseList* b, float t) = 0;
    // Asserts equal counts; this list becomes a's count items, each Vec3Lerp(a[i], b[i], t).
    virtual void LerpItems(const TBaseVectorList& a, const TBaseVectorList& b, float t);
    // Asserts other.Count() >= Count(); item i += other item i * f.
    virtual void AddScaledList(const TBaseVectorList& other, float f);

    void WriteArchive(TVirtualWriter& writer) const override;
    void ReadArchive(TVirtualReader& reader) override;

protected:
    using TBaseList::TBaseList;
};

class TAffineVectorList : public TBaseVectorList {
    TOVARO_CLASS(TAffineVectorList)
public:
    TAffineVectorList() : TBaseVectorList(sizeof(TVec3f), 16) {}

    TVec3f* List() { return reinterpret_cast<TVec3f*>(mData); }
    const TVec3f* List() const { return reinterpret_cast<const TVec3f*>(mData); }
    // Range-checked (EListError).
    TVec3f Items(int32_t i) const { return CheckIndex(i), List()[i]; }
    void SetItems(int32_t i, const TVec3f& v) { CheckIndex(i), List()[i] = v; }
    int32_t Add(const TVec3f& v);

    void Assign(const TPersistent* source) override;
    void NormalizeItems() override;
    void TranslateItems(const TVec3f& delta) override;
    void LerpLists(const TBaseList* a, const TBaseList* b, float t) override;
};

class TVectorList : public TBaseVectorList {
    TOVARO_CLASS(TVectorList)
public:
    TVectorList() : TBaseVectorList(sizeof(TVec4f), 16) {}

    TVec4f* List() { return reinterpret_cast<TVec4f*>(mData); }
    const TVec4f* List() const { return reinterpret_cast<const TVec4f*>(mData); }
    TVec4f Items(int32_t i) const { return CheckIndex(i), List()[i]; }
    void SetItems(int32_t i, const TVec4f& v) { CheckIndex(i), List()[i] = v; }
    int32_t Add(const TVec4f& v);

    void Assign(const TPersistent* source) override;
    void LerpLists(const TBaseList* a, const TBaseList* b, float t) override;
};

class TTexPointList : public TBaseList {
    TOVARO_CLASS(TTexPointList)
public:
    TTexPointList() : TBaseList(sizeof(TTexCoord2f), 16) {}

    TTexCoord2f* List() { return reinterpret_cast<TTexCoord2f*>(mData); }
    const TTexCoord2f* List() const { return reinterpret_cast<const TTexCoord2f*>(mData); }
    TTexCoord2f Items(int32_t i) const { return CheckIndex(i), List()[i]; }
    void SetItems(int32_t i, const TTexCoord2f& v) { CheckIndex(i), List()[i] = v; }
    int32_t Add(const TTexCoord2f& v);

    void Assign(const TPersistent* source) override;
};

class TSingleList : public TBaseList {
    TOVARO_CLASS(TSingleList)
public:
    TSingleList() : TBaseList(sizeof(float), 16) {}

    float* List() { return reinterpret_cast<float*>(mData); }
    const float* List() const { return reinterpret_cast<const float*>(mData); }
    float Items(int32_t i) const { return CheckIndex(i), List()[i]; }
    void SetItems(int32_t i, float v) { CheckIndex(i), List()[i] = v; }
    int32_t AddValue(float v);

    void Assign(const TPersistent* source) override;
};

// ---------------------------------------------------------------------------------------------
// Sorting values with objects
//
// Both sort values[lo..hi] ascending and apply every exchange to objects (any random-access
// container of pointers) as well, so objects[i] stays paired with values[i]. The order of equal
// values is not defined. SortNonNegativeValuesWithObjects compares the values' bit patterns as
// integers, which orders non-negative singles correctly and faster; negative values come out of
// order but nothing breaks. Both assert that [lo, hi] lies within both lists.

namespace vectorlistsdetail {

inline void Exchange(float* v, auto& objects, int32_t i, int32_t j) {
    std::swap(v[i], v[j]);
    std::swap(objects[i], objects[j]);
}

inline int32_t BitsOf(float f) {
    int32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

inline int32_t Middle(int32_t lo, int32_t hi) {
    return static_cast<int32_t>((static_cast<uint32_t>(lo) + static_cast<uint32_t>(hi)) >> 1);
}

// Both partitions compare with < and > rather than "not >=": with a NaN among the values (or as
// the pivot) "not >=" never stops the scan and it runs off the block, while < and > still stop at
// the elements the previous exchange left behind.
template <class TObjects>
void SortFloats(int32_t lo, int32_t hi, float* v, TObjects& objects) {
    if (hi - lo < 2) {
        if (hi - lo == 1 && !(v[hi] >= v[lo])) Exchange(v, objects, lo, hi);
        return;
    }
    while (lo < hi) {
        const float pivot = v[Middle(lo, hi)];
        int32_t i = lo, j = hi;
        do {
            while (v[i] < pivot) ++i;
            while (v[j] > pivot) --j;
            if (j >= i) Exchange(v, objects, i++, j--);
        } while (j >= i);
        if (lo < j) SortFloats(lo, j, v, objects);
        lo = i;
    }
}

template <class TObjects>
void SortBits(int32_t lo, int32_t hi, float* v, TObjects& objects) {
    if (hi - lo < 2) {
        if (hi - lo == 1 && !(v[hi] >= v[lo])) Exchange(v, objects, lo, hi);
        return;
    }
    while (lo < hi) {
        const int32_t pivot = BitsOf(v[Middle(lo, hi)]);
        int32_t i = lo, j = hi;
        do {
            while (BitsOf(v[i]) < pivot) ++i;
            while (BitsOf(v[j]) > pivot) --j;
            if (j >= i) Exchange(v, objects, i++, j--);
        } while (j >= i);
        if (lo < j) SortFloats(lo, j, v, objects);
        lo = i;
    }
}

template <class TObjects>
void CheckSortRange(int32_t lo, int32_t hi, const TSingleList& values, const TObjects& objects) {
    if (hi < lo) return;
    Assert(lo >= 0 && hi < values.Count() && static_cast<size_t>(hi) < std::size(objects),
           "SortValuesWithObjects: the range must lie within both lists");
}

}  // namespace vectorlistsdetail

template <class TObjects>
void SortValuesWithObjects(int32_t lo, int32_t hi, TSingleList& values, TObjects& objects) {
    vectorlistsdetail::CheckSortRange(lo, hi, values, objects);
    vectorlistsdetail::SortFloats(lo, hi, values.List(), objects);
}

template <class TObjects>
void SortNonNegativeValuesWithObjects(int32_t lo, int32_t hi, TSingleList& values, TObjects& objects) {
    vectorlistsdetail::CheckSortRange(lo, hi, values, objects);
    vectorlistsdetail::SortBits(lo, hi, values.List(), objects);
}

}  // namespace tovaro
