/*
 * Keeps items of one fixed byte size in a single contiguous block, with typed lists laid over it
 * for vectors, texture points and singles. Growth, release and the handover from borrowed to owned
 * memory go through SetItemCapacity, and the typed Add methods reach it through AppendSlot before
 * writing their value. The ExternalMemory option records whether the block belongs to the list, so
 * it decides whether the block may be freed or resized in place. Vector operations walk the items
 * as TVec3f through Vec3Item, while some typed lists hand the whole array to the batch functions
 * of VectorGeometry. Archives hold the count, the item size and the raw block.
 */
#include <tovaro/base/VectorLists.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>
#include <new>

#include <tovaro/base/VectorGeometry.h>

namespace tovaro {

// Archives store the item block as it lies in memory and the stored form is little-endian; a
// big-endian port must swap each single when writing and reading the block.
static_assert(std::endian::native == std::endian::little, "vector list archives assume a little-endian machine");

TOVARO_DEFINE_CLASS_INFO(TBaseList, TPersistentObject, nullptr)
TOVARO_DEFINE_CLASS_INFO(TBaseVectorList, TBaseList, nullptr)
TOVARO_REGISTER_CLASS(TAffineVectorList, TBaseVectorList)
TOVARO_REGISTER_CLASS(TVectorList, TBaseVectorList)
TOVARO_REGISTER_CLASS(TTexPointList, TBaseList)
TOVARO_REGISTER_CLASS(TSingleList, TBaseList)

// ---------------------------------------------------------------------------------------------
// TBaseList

TBaseList::TBaseList(int32_t itemSize, int32_t growthDelta) : mGrowthDelta(growthDelta), mItemSize(itemSize) {
    // On from the start, so items gained by raising the count read as zero until SetOptions turns
    // this off.
    mOptions.Include(ZeroFillOnGrow);
}

// ClearList frees an owned block and merely lets go of an external one.
TBaseList::~TBaseList() { ClearList(); }

void TBaseList::SetGrowthDelta(int32_t delta) {
    // AppendSlot adds the delta to a full capacity, so zero would leave no room for the slot it
    // hands out.
    Assert(delta > 0, "TBaseList.SetGrowthDelta: the growth delta must be positive");
    mGrowthDelta = delta;
}

void TBaseList::SetOptions(TBaseListOptions options) {
    // Only ZeroFillOnGrow is taken from the caller. ExternalMemory keeps its current state because
    // it tells who owns mData; changing it here could free a block of another owner or leak our
    // own.
    if (options.Contains(ZeroFillOnGrow)) mOptions.Include(ZeroFillOnGrow);
    else mOptions.Exclude(ZeroFillOnGrow);
}

void TBaseList::SetItemCount(int32_t n) {
    Assert(n >= 0, "TBaseList.SetItemCount: the count must not be negative");
    if (mCapacity < n) SetItemCapacity(n);
    // Slots above the count can still hold old items. With a count lowered from 5 to 2 and then
    // raised to 4, slots 2 and 3 are cleared here although the capacity never changed.
    if (n > mCount && mOptions.Contains(ZeroFillOnGrow))
        std::memset(ItemAddress(mCount), 0, static_cast<size_t>(n - mCount) * static_cast<size_t>(mItemSize));
    mCount = n;
}

void TBaseList::SetItemCapacity(int32_t n) {
    Assert(n >= 0, "TBaseList.SetItemCapacity: the capacity must not be negative");
    // An equal capacity keeps the present block, even an external one, so later writes still land
    // in its owner's memory.
    if (n == mCapacity) return;
    const size_t oldBytes = static_cast<size_t>(mCapacity) * static_cast<size_t>(mItemSize);
    const size_t newBytes = static_cast<size_t>(n) * static_cast<size_t>(mItemSize);
    if (mOptions.Contains(ExternalMemory)) {
        // The items move into a block of our own; the outside block is left to its owner.
        uint8_t* own = nullptr;
        if (n > 0) {
            own = static_cast<uint8_t*>(std::calloc(newBytes, 1));
            if (!own) throw std::bad_alloc();
            if (const size_t keep = std::min(oldBytes, newBytes)) std::memcpy(own, mData, keep);
        }
        mData = own;
        mOptions.Exclude(ExternalMemory);
    } else if (n == 0) {
        std::free(mData);
        mData = nullptr;
    } else {
        auto* resized = static_cast<uint8_t*>(std::realloc(mData, newBytes));
        // The members are untouched so far, and a failed realloc leaves the old block valid, so
        // the list keeps its items when this throws.
        if (!resized) throw std::bad_alloc();
        // New capacity is zeroed so that no path (Assign across classes, a count raised with
        // ZeroFillOnGrow off) ever exposes uninitialised memory.
        if (newBytes > oldBytes) std::memset(resized + oldBytes, 0, newBytes - oldBytes);
        mData = resized;
    }
    mCapacity = n;
    // Shrinking below the count drops the items at the end: 10 items cut to a capacity of 6 leave
    // a count of 6.
    mCount = std::min(mCount, n);
}

void TBaseList::ClearList() {
    if (!mData && mCapacity == 0) return;
    SetItemCount(0);
    SetItemCapacity(0);
}

// Borrows the block without copying: the caller keeps ownership and must keep it alive while the
// list uses it. Capacity equals count, so the first AppendSlot finds the list full and moves the
// items into an owned block.
void TBaseList::UseMemory(void* block, int32_t count) {
    Assert(count >= 0 && (block || count == 0), "TBaseList.UseMemory: a block of count items was expected");
    if (!mOptions.Contains(ExternalMemory)) std::free(mData);
    mData = static_cast<uint8_t*>(block);
    mCapacity = count;
    mCount = count;
    mOptions.Include(ExternalMemory);
}

void TBaseList::ExchangeItems(int32_t i, int32_t j) {
    // Besides saving work, this keeps memcpy from being given the same source and destination,
    // which it does not allow.
    if (i == j) return;
    const auto size = static_cast<size_t>(mItemSize);
    // Allocated at the first exchange and reused afterwards, so sorting loops do not allocate for
    // each swap.
    if (!mExchangeBuffer) mExchangeBuffer = std::make_unique<uint8_t[]>(size);
    std::memcpy(mExchangeBuffer.get(), ItemAddress(i), size);
    std::memcpy(ItemAddress(i), ItemAddress(j), size);
    std::memcpy(ItemAddress(j), mExchangeBuffer.get(), size);
}

// Returns the index of a new last item, growing by mGrowthDelta when full: with 16 of 16 slots
// used and a delta of 8, the capacity becomes 24 and the result is 16. The slot is not cleared
// here, so callers write it at once.
int32_t TBaseList::AppendSlot() {
    if (mCount == mCapacity) SetItemCapacity(mCapacity + mGrowthDelta);
    return mCount++;
}

void TBaseList::RaiseIndexError(int32_t index) const {
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

// Takes over the size and growth delta of another list but not its items; AssignItems copies those
// once it knows the kinds match.
void TBaseList::Assign(const TPersistent* source) {
    const auto* src = dynamic_cast<const TBaseList*>(source);
    if (!src) {
        TPersistentObject::Assign(source);
        return;
    }
    if (src == this) return;
    SetItemCapacity(src->mCount);
    mGrowthDelta = src->mGrowthDelta;
    // SetItemCapacity has just made the capacity equal to the source's count.
    mCount = mCapacity;
}

void TBaseList::AssignItems(const TPersistent* source, const TClassInfo& itemClass) {
    if (!source) {
        ClearList();
        return;
    }
    TBaseList::Assign(source);
    const auto* src = dynamic_cast<const TBaseList*>(source);
    // A list of another class or item size passes on only its count, since its bytes would mean
    // something else here. Self-assignment is excluded because memcpy must not overlap.
    if (src && src != this && src->InheritsFrom(itemClass) && src->mItemSize == mItemSize && mCount > 0)
        std::memcpy(mData, src->mData, static_cast<size_t>(mCount) * static_cast<size_t>(mItemSize));
}

void TBaseList::WriteArchive(TVirtualWriter& writer) const {
    TPersistentObject::WriteArchive(writer);
    // Version of this class's part of the archive. ReadArchive takes the values in this same
    // order, so a change of layout needs a new number and a matching branch there.
    writer.PutInteger(0);
    writer.PutInteger(mCount);
    writer.PutInteger(mItemSize);
    if (mCount > 0) writer.PutBlock(mData, static_cast<size_t>(mCount) * static_cast<size_t>(mItemSize));
}

void TBaseList::ReadArchive(TVirtualReader& reader) {
    TPersistentObject::ReadArchive(reader);
    const int32_t version = reader.GetInteger();
    if (version != 0) RaiseUnknownVersion(version);
    const int32_t count = reader.GetInteger();
    const int32_t itemSize = reader.GetInteger();
    if (count < 0) throw EFilerException(ClassName() + ": invalid item count " + std::to_string(count) + " in archive");
    // Items of another size would be read as something they are not; such an archive belongs to
    // another kind of list.
    if (itemSize != mItemSize)
        throw EFilerException(ClassName() + ": stored item size " + std::to_string(itemSize) +
                              " differs from the list's item size " + std::to_string(mItemSize));
    // Multiplied in 64 bits, as 300,000,000 items of 16 bytes make 4,800,000,000, beyond int32_t.
    // Comparing with the bytes left before SetItemCapacity keeps a damaged count from causing a
    // huge allocation.
    const int64_t bytes = int64_t{count} * mItemSize;
    const int64_t left = reader.BytesLeft();
    if (bytes > left)
        throw EReadError(ClassName() + ": archive holds " + std::to_string(count) + " items of " +
                         std::to_string(mItemSize) + " bytes but only " + std::to_string(left) + " bytes remain");
    SetItemCapacity(count);
    mCount = count;
    if (count > 0) reader.GetBlock(mData, static_cast<size_t>(bytes));
}

// ---------------------------------------------------------------------------------------------
// TBaseVectorList

void TBaseVectorList::ListExtents(TVec3f& min, TVec3f& max) const {
    // Starting from the infinities lets the first ordinary item set both bounds. Items (1, 5, 2)
    // and (3, -1, 2) give min (1, -1, 2) and max (3, 5, 2); an empty list returns min = +inf and
    // max = -inf.
    constexpr float inf = std::numeric_limits<float>::infinity();
    min = {inf, inf, inf};
    max = {-inf, -inf, -inf};
    for (int32_t i = 0; i < Count(); ++i) {
        const TVec3f& v = Vec3Item(i);
        for (int k = 0; k < 3; ++k) {
            if (!(v[k] >= min[k])) min[k] = v[k];
            if (v[k] > max[k]) max[k] = v[k];
        }
    }
}

// Each addition is rounded to single, so the result depends on item order and small terms can
// vanish: 16777216 + 1 stays 16777216. An empty list gives zero.
TVec3f TBaseVectorList::ListSum() const {
    TVec3f sum{0, 0, 0};
    for (int32_t i = 0; i < Count(); ++i) Vec3AddTo(sum, Vec3Item(i));
    return sum;
}

void TBaseVectorList::NormalizeItems() {
    for (int32_t i = 0; i < Count(); ++i) Vec3Normalize(Vec3Item(i));
}

// Largest |dx| + |dy| + |dz| between items of equal index: (0, 0, 0) against (1, -2, 3) gives 6.
// Empty lists give 0, and a NaN distance is passed over because std::max then keeps its first
// argument.
float TBaseVectorList::MaxManhattanSpacing(const TBaseVectorList& other) const {
    Assert(other.Count() == Count(), "TBaseVectorList.MaxManhattanSpacing: the lists must have the same count");
    float result = 0;
    for (int32_t i = 0; i < Count(); ++i)
        result = std::max(result, static_cast<float>(Vec3Manhattan(Vec3Item(i), other.Vec3Item(i))));
    return result;
}

void TBaseVectorList::TranslateItems(const TVec3f& delta) {
    for (int32_t i = 0; i < Count(); ++i) Vec3AddTo(Vec3Item(i), delta);
}

void TBaseVectorList::TranslateByList(const TBaseVectorList& other) {
    // Surplus items in the other list are ignored.
    Assert(other.Count() >= Count(), "TBaseVectorList.TranslateByList: the other list must have at least as many items");
    for (int32_t i = 0; i < Count(); ++i) Vec3AddTo(Vec3Item(i), other.Vec3Item(i));
}

// Blends only x, y and z, whatever the item size. This list may itself be a or b: the resizing
// keeps its items, and each index is read before it is written. With t = 0.25, 2 and 6 give 3.
void TBaseVectorList::LerpItems(const TBaseVectorList& a, const TBaseVectorList& b, float t) {
    Assert(a.Count() == b.Count(), "TBaseVectorList.LerpItems: the lists must have the same count");
    SetItemCapacity(a.Count());
    SetItemCount(a.Count());
    for (int32_t i = 0; i < Count(); ++i) Vec3Item(i) = Vec3Lerp(a.Vec3Item(i), b.Vec3Item(i), t);
}

void TBaseVectorList::AddScaledList(const TBaseVectorList& other, float f) {
    Assert(other.Count() >= Count(), "TBaseVectorList.AddScaledList: the other list must have at least as many items");
    for (int32_t i = 0; i < Count(); ++i) Vec3AddScaled(Vec3Item(i), other.Vec3Item(i), f);
}

void TBaseVectorList::WriteArchive(TVirtualWriter& writer) const {
    TBaseList::WriteArchive(writer);
    // A second version number, after the item block. Lists derived straight from TBaseList do not
    // write it, so ReadArchive here must consume it to leave the reader at the right place.
    writer.PutInteger(0);
}

void TBaseVectorList::ReadArchive(TVirtualReader& reader) {
    TBaseList::ReadArchive(reader);
    const int32_t version = reader.GetInteger();
    if (version != 0) RaiseUnknownVersion(version);
}

// ---------------------------------------------------------------------------------------------
// Typed lists

int32_t TAffineVectorList::Add(const TVec3f& v) {
    const int32_t i = AppendSlot();
    List()[i] = v;
    return i;
}

void TAffineVectorList::Assign(const TPersistent* source) { AssignItems(source, StaticClass()); }

void TAffineVectorList::NormalizeItems() { Vec3ArrayNormalize(List(), Count()); }

// delta may be an item of this very list, since Vec3ArrayOffset copies it before writing.
void TAffineVectorList::TranslateItems(const TVec3f& delta) { Vec3ArrayOffset(List(), delta, Count(), List()); }

void TAffineVectorList::LerpLists(const TBaseList* a, const TBaseList* b, float t) {
    const auto* la = dynamic_cast<const TAffineVectorList*>(a);
    const auto* lb = dynamic_cast<const TAffineVectorList*>(b);
    // A null or a list of another class leaves this list unchanged, without an error.
    if (!la || !lb) return;
    Assert(la->Count() == lb->Count(), "TAffineVectorList.LerpLists: the lists must have the same count");
    SetItemCapacity(la->Count());
    SetItemCount(la->Count());
    Vec3ArrayLerp(la->List(), lb->List(), t, Count(), List());
}

int32_t TVectorList::Add(const TVec4f& v) {
    const int32_t i = AppendSlot();
    List()[i] = v;
    return i;
}

void TVectorList::Assign(const TPersistent* source) { AssignItems(source, StaticClass()); }

// Unlike LerpItems, this blends w as well, because Vec4ArrayLerp works on all four components.
void TVectorList::LerpLists(const TBaseList* a, const TBaseList* b, float t) {
    const auto* la = dynamic_cast<const TVectorList*>(a);
    const auto* lb = dynamic_cast<const TVectorList*>(b);
    if (!la || !lb) return;
    Assert(la->Count() == lb->Count(), "TVectorList.LerpLists: the lists must have the same count");
    SetItemCapacity(la->Count());
    SetItemCount(la->Count());
    Vec4ArrayLerp(la->List(), lb->List(), t, Count(), List());
}

int32_t TTexPointList::Add(const TTexCoord2f& v) {
    const int32_t i = AppendSlot();
    List()[i] = v;
    return i;
}

void TTexPointList::Assign(const TPersistent* source) { AssignItems(source, StaticClass()); }

int32_t TSingleList::AddValue(float v) {
    const int32_t i = AppendSlot();
    List()[i] = v;
    return i;
}

void TSingleList::Assign(const TPersistent* source) { AssignItems(source, StaticClass()); }

}  // namespace tovaro
