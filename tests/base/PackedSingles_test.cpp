// The packed forms of the hot operations against their portable forms, which is what processors
// without packed arithmetic run: both must give the same bits, on ordinary scene data and on the
// inputs that leave the fast paths (zero, huge, tiny, singular).
#include <tovaro/base/PackedSingles.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <tovaro/base/Quaternion.h>
#include <tovaro/base/VectorGeometry.h>

namespace tovaro {
namespace {

// Comparing bytes is stricter than == in one way and looser in another: 0.0 and -0.0 count as
// different, while two NaNs with the same bits count as equal. Padding inside T would be compared
// too, so T should have none.
template <class T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

struct TInputs {
    std::vector<TMat4f> mats;
    std::vector<TVec4f> vec4s;
    std::vector<TVec3f> vec3s;
    std::vector<TQuatf> quats;
    std::vector<double> ts;
};

// Scene-like values plus the awkward ones.
TInputs MakeInputs() {
    TInputs in;
    // The seed is fixed so that a failing index can be run again. Adding, removing or reordering a
    // draw changes the values that follow it.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> u(-1, 1), pos(-100, 100), t01(0, 1);
    for (int k = 0; k < 400; ++k) {
        // The added 1.5 keeps the axis z between 0.5 and 2.5, so the axis cannot be the zero
        // vector.
        TMat4f m = Mat4FromAxisAngle(TVec3f{u(rng), u(rng), u(rng) + 1.5f}, 3 * u(rng));
        Mat4ScaleAll(m, 0.5 + t01(rng));
        // Zeros in the w column, with the last row ending in 1, make the matrix affine. Every
        // fifth one is then overwritten with a dense matrix, so the general path runs as well.
        m.m[0].w = m.m[1].w = m.m[2].w = 0;
        m.m[3] = {pos(rng), pos(rng), pos(rng), 1};
        if (k % 5 == 0) {
            for (int i = 0; i < 4; ++i) m.m[i] = {pos(rng), pos(rng), pos(rng), pos(rng)};  // dense
        }
        in.mats.push_back(m);
        in.vec4s.push_back({pos(rng), pos(rng), pos(rng), k % 2 ? 1.0f : u(rng)});
        in.vec3s.push_back({pos(rng), u(rng), pos(rng)});
        TQuatf q{{u(rng), u(rng), u(rng)}, u(rng)};
        QuatNormalize(q);
        in.quats.push_back(q);
        in.ts.push_back(k % 7 == 0 ? 0.0 : k % 7 == 1 ? 1.0 : t01(rng));
    }
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // The second matrix has a zero row and is therefore singular. The determinant of the third is
    // about 2e-40, below the normal range of a float, and that of the fourth is 1e48, above its
    // largest value.
    in.mats.push_back(TMat4f{});
    in.mats.push_back({{{1, 2, 3, 4}, {0, 0, 0, 0}, {5, 6, 7, 8}, {1, 0, 0, 1}}});
    in.mats.push_back({{{1e-10f, 0, 0, 0}, {0, 1e-10f, 0, 0}, {0, 0, 1e-10f, 0}, {0, 0, 0, 2e-10f}}});
    in.mats.push_back({{{1e12f, 0, 0, 0}, {0, 1e12f, 0, 0}, {0, 0, 1e12f, 0}, {0, 0, 0, 1e12f}}});
    in.mats.push_back({{{nan, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}});
    // 3e20 squared overflows a float although the length, 5e20, fits. 3e-25 squared underflows to
    // zero although the length, 5e-25, does not.
    for (const TVec3f v : {TVec3f{0, 0, 0}, TVec3f{3e20f, 4e20f, 0}, TVec3f{3e-25f, 0, 4e-25f}, TVec3f{1e-20f, 0, 0},
                           TVec3f{inf, 1, 1}, TVec3f{nan, 0, 0}, TVec3f{-0.0f, 0, -2}}) {
        in.vec3s.push_back(v);
    }
    return in;
}

const TInputs& Inputs() {
    static const TInputs inputs = MakeInputs();
    return inputs;
}

TEST(PackedSingles, ProductsAndTransformsMatchThePortableForms) {
    const TInputs& in = Inputs();
    const size_t n = in.mats.size();
    for (size_t k = 0; k < n; ++k) {
        SCOPED_TRACE(k);
        const TMat4f& a = in.mats[k];
        const TMat4f& b = in.mats[(k + 1) % n];
        EXPECT_TRUE(SameBits(Mat4Product(a, b), portable::Mat4Product(a, b)));
        // There are more matrices than vectors here, so the index wraps: matrix 400 meets vector 0
        // again.
        const TVec4f& v = in.vec4s[k % in.vec4s.size()];
        EXPECT_TRUE(SameBits(Mat4TransformVec4(v, a), portable::Mat4TransformVec4(v, a)));
        const TVec3f& p = in.vec3s[k % in.vec3s.size()];
        EXPECT_TRUE(SameBits(Mat4TransformPoint3(p, a), portable::Mat4TransformPoint3(p, a)));
    }
}

TEST(PackedSingles, InverseMatchesThePortableForm) {
    for (const TMat4f& m : Inputs().mats) {
        TMat4f packed = m, plain = m;
        Mat4Invert(packed);
        portable::Mat4Invert(plain);
        EXPECT_TRUE(SameBits(packed, plain)) << m.m[0].x << " " << m.m[1].y;
    }
}

TEST(PackedSingles, ArrayNormalisationMatchesOneByOne) {
    // Every count from 0 to 9 at every offset into the inputs, so each vector meets each lane
    // and the tail after the last group of four.
    const std::vector<TVec3f>& src = Inputs().vec3s;
    for (int count = 0; count < 10; ++count) {
        for (size_t start = 0; start + count <= src.size(); start += 3) {
            std::vector<TVec3f> arr(src.begin() + start, src.begin() + start + count);
            // For count 0 the vector is empty and data() may be null, so the call has to cope with
            // that.
            Vec3ArrayNormalize(arr.data(), count);
            for (int e = 0; e < count; ++e) {
                const TVec3f one = Vec3Normalized(src[start + e]);
                EXPECT_TRUE(SameBits(arr[e], one)) << "count " << count << " start " << start << " element " << e;
            }
        }
    }
}

TEST(PackedSingles, SlerpMatchesThePortableForm) {
    const TInputs& in = Inputs();
    const size_t n = in.quats.size();
    for (size_t k = 0; k < n; ++k) {
        const TQuatf& a = in.quats[k];
        // Every eleventh pair is a quaternion with itself, where the angle is zero and the plain
        // slerp formula would divide by a zero sine.
        const TQuatf& b = k % 11 == 0 ? a : in.quats[(k + 1) % n];
        for (double t : {in.ts[k], -0.5, 1.5}) {
            EXPECT_TRUE(SameBits(QuatSlerp(a, b, t), portable::QuatSlerp(a, b, t))) << k << " t " << t;
        }
    }
}

}  // namespace
}  // namespace tovaro
