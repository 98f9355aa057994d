// The storage that parsed descriptions keep their texts, bytes and arrays in: whatever the order
// and sizes of the allocations, each is aligned for its type, lies apart from every other, and
// keeps what was written to it, also when an allocation opens a new block and when a block is
// taken over from a storage that went before (under the address sanitizer, a byte written past
// a block or into a block waiting as the spare fails the test).
#include <tovaro/component/DescriptionSyntax.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace tovaro::description {
namespace {

struct alignas(16) TWide {
    std::uint8_t bytes[16];
};
struct alignas(8) TOdd {
    std::uint8_t bytes[24];
};
struct TThree {
    char bytes[3];
};

struct TRegion {
    const std::uint8_t* at;
    std::size_t size;
    std::uint8_t fill;
};

// Allocates through the storage as the parser does and checks each answer at once.
class TStorageProbe {
public:
    explicit TStorageProbe(TNodeStorage& storage) : mStorage(storage) {}

    template <class T>
    void Take(std::size_t count) {
        T* at = mStorage.Allocate<T>(count);
        // Nothing asked, nothing to hold: any pointer, a null one too, will do.
        if (count == 0) return;
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(at) % alignof(T), 0u)
            << "allocation " << mRegions.size() << " of " << count << " x " << sizeof(T) << " bytes, alignment "
            << alignof(T);
        const auto fill = static_cast<std::uint8_t>(mRegions.size() * 37 + 1);
        std::memset(static_cast<void*>(at), fill, count * sizeof(T));
        mRegions.push_back({reinterpret_cast<const std::uint8_t*>(at), count * sizeof(T), fill});
    }

    void Take(int kind, std::size_t count) {
        switch (kind) {
            case 0: Take<char>(count); break;
            case 1: Take<std::uint16_t>(count); break;
            case 2: Take<TThree>(count); break;
            case 3: Take<float>(count); break;
            case 4: Take<double>(count); break;
            case 5: Take<TWide>(count); break;
            case 6: Take<TOdd>(count); break;
            case 7: Take<TValueNode>(count); break;
            default: Take<TPropertyNode>(count); break;
        }
    }

    // Every region still holds its own bytes and none shares a byte with another.
    void Verify() const {
        std::vector<TRegion> sorted;
        for (const TRegion& r : mRegions) {
            if (r.size == 0) continue;
            sorted.push_back(r);
            for (std::size_t i = 0; i < r.size; ++i) {
                if (r.at[i] != r.fill) {
                    ADD_FAILURE() << "a region of " << r.size << " bytes was overwritten at byte " << i;
                    break;
                }
            }
        }
        std::sort(sorted.begin(), sorted.end(), [](const TRegion& a, const TRegion& b) { return a.at < b.at; });
        for (std::size_t i = 1; i < sorted.size(); ++i)
            EXPECT_LE(sorted[i - 1].at + sorted[i - 1].size, sorted[i].at) << "regions overlap";
    }

private:
    TNodeStorage& mStorage;
    std::vector<TRegion> mRegions;
};

// A block left with a few bytes, then a type of a larger alignment that does not fit: the padding
// the old block needed must not be applied to the new one. Then one that fills a new block exactly.
TEST(NodeStorage, AnAllocationThatOpensABlockStartsAlignedAtItsBeginning) {
    const struct {
        std::size_t charsFirst;  // bytes taken before, to leave the end of the block unaligned
        int kind;
        std::size_t count;
    } cases[] = {
        {255, 5, 1},     // 1 byte left, 16-aligned wanted: a new block
        {249, 5, 1},     // 7 left, padding 7 then no room
        {241, 4, 2},     // 15 left, 8-aligned: padding 7, 16 more do not fit
        {250, 3, 2},     // 6 left, 4-aligned: padding 2, 8 do not fit
        {1, 5, 40},      // 255 left, padding 15, 640 bytes: larger than the next block itself
        {3, 6, 100},     // a large one first in its own block
        {7, 7, 50},
        {5, 1, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.charsFirst << " chars, then kind " << c.kind << " x " << c.count);
        TNodeStorage storage(0);  // the smallest first block: 256 bytes
        TStorageProbe probe(storage);
        probe.Take<char>(c.charsFirst);
        probe.Take(c.kind, c.count);
        // And once more after it, in whatever block it went to.
        probe.Take<char>(1);
        probe.Take(c.kind, c.count);
        probe.Verify();
    }
}

// Long runs of mixed types and sizes, most small, some larger than a whole block, through several
// storages in turn on one thread, each taking over the block the one before it left.
TEST(NodeStorage, MixedAllocationsStayAlignedAndApartAcrossBlocks) {
    std::mt19937 random(20261218);
    for (int storageIndex = 0; storageIndex < 6; ++storageIndex) {
        SCOPED_TRACE(storageIndex);
        TNodeStorage storage(std::size_t(storageIndex) * 100);
        TStorageProbe probe(storage);
        for (int i = 0; i < 3000; ++i) {
            const int kind = int(random() % 9);
            const unsigned size = random() % 100;
            const std::size_t count = size < 70 ? size % 8 : size < 97 ? size : 200 + random() % 3000;
            probe.Take(kind, count);
            if (HasFatalFailure()) return;
        }
        probe.Verify();
    }
}

TEST(NodeStorage, KeptTextIsACopy) {
    TNodeStorage storage(0);
    std::string text = "object A: TThing";
    const std::string_view kept = storage.Keep(text);
    text.assign(text.size(), '#');
    EXPECT_EQ(kept, "object A: TThing");
    EXPECT_TRUE(storage.Keep("").empty());
    // Texts longer than a block are kept whole.
    const std::string longText(5000, 'x');
    EXPECT_EQ(storage.Keep(longText), longText);
    EXPECT_EQ(kept, "object A: TThing");
}

}  // namespace
}  // namespace tovaro::description
