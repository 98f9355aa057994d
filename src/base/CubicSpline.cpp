/*
 * Turns a list of values into one cubic per interval and evaluates those cubics at a real
 * parameter. BuildSplineSegments forms the right-hand side from differences of the values, has
 * SolveSplineTangents find the slope at each value, then fits each cubic to two neighbouring
 * values and slopes. TCubicSpline does this once per coordinate in its constructor; evaluation
 * only reads the stored segments.
 */
#include <tovaro/base/CubicSpline.h>

#include <cmath>

#include <tovaro/base/Assert.h>

namespace tovaro {

// Defines the class info without registering it, so the registry cannot find this class by name.
TOVARO_DEFINE_CLASS_INFO(TCubicSpline, TObject, nullptr)

std::vector<float> SolveSplineTangents(const float* rightHandSide, int32_t n) {
    Assert(rightHandSide != nullptr, "SolveSplineTangents: right-hand side expected");
    Assert(n >= 2, "SolveSplineTangents: at least two values expected");
    const float* g = rightHandSide;
    // Cholesky factor of the tridiagonal matrix: L holds its diagonal, s the reciprocals that
    // are also its sub-diagonal (the off-diagonal of the matrix is 1).
    std::vector<float> L(n), s(n), w(n), D(n);
    // The first pivot is the square root of 2 and s[0] its reciprocal; next come L[1] = sqrt(4 -
    // 0.5), about 1.871, and s[1], about 0.535.
    L[0] = 1.4142135f;
    s[0] = 0.7071068f;
    for (int32_t j = 1; j <= n - 2; ++j) {
        L[j] = std::sqrt(4.0f - s[j - 1] * s[j - 1]);
        s[j] = 1.0f / L[j];
    }
    L[n - 1] = std::sqrt(2.0f - s[n - 2] * s[n - 2]);

    // Forward substitution gives w, then the backward pass gives D, each entry needing the one
    // after it.
    w[0] = g[0] / L[0];
    for (int32_t k = 1; k < n; ++k) w[k] = (g[k] - w[k - 1] * s[k - 1]) / L[k];
    D[n - 1] = w[n - 1] / L[n - 1];
    for (int32_t i = n - 2; i >= 0; --i) D[i] = (w[i] - s[i] * D[i + 1]) / L[i];
    return D;
}

TSplineSegments BuildSplineSegments(const float* values, int32_t n) {
    TSplineSegments segments;
    if (values == nullptr || n < 1) return segments;
    const float* y = values;
    if (n == 1) {
        segments.push_back({0.0f, 0.0f, 0.0f, y[0]});
        return segments;
    }
    // Values 0, 1, 0 give g = 3, 0, -3 and slopes D = 1.5, 0, -1.5.
    std::vector<float> g(n);
    g[0] = 3.0f * (y[1] - y[0]);
    g[n - 1] = 3.0f * (y[n - 1] - y[n - 2]);
    for (int32_t i = 1; i <= n - 2; ++i) g[i] = 3.0f * (y[i + 1] - y[i - 1]);
    const std::vector<float> D = SolveSplineTangents(g.data(), n);

    segments.reserve(n - 1);
    for (int32_t k = 0; k <= n - 2; ++k) {
        // The coefficients satisfy e + q + D[k] = delta, so the segment reaches y[k + 1] at u = 1.
        // For values 0, 1, 0 the first segment is (-0.5, 0, 1.5, 0).
        const double delta = double(y[k + 1]) - double(y[k]);
        const float q = float(3.0 * delta - 2.0 * D[k] - D[k + 1]);
        const float e = float(double(D[k + 1]) + D[k] - 2.0 * delta);
        segments.push_back({e, q, D[k], y[k]});
    }
    return segments;
}

float EvaluateSplineSegments(const TSplineSegments& segments, float t) {
    if (segments.empty()) return 0.0f;
    const size_t last = segments.size() - 1;
    // Compared before converting, so a NaN or a huge t never reaches the integer conversion.
    size_t i = 0;
    // With three segments last is 2: t = 2.5 gives u = 0.5, t = 3 gives u = 1, the final value,
    // and t = -1 stays in segment 0 with u = -1.
    if (t > float(last)) {
        i = last;
    } else if (t > 0.0f) {
        i = size_t(t);
    }
    const TSplineSegment& s = segments[i];
    const double u = double(t) - double(i);
    return float(((s.a * u + s.b) * u + s.c) * u + s.d);
}

// A null array leaves its segments empty, so that coordinate evaluates to 0.
TCubicSpline::TCubicSpline(const float* x, const float* y, const float* z, const float* w, int32_t n)
    : mXSegments(BuildSplineSegments(x, n)),
      mYSegments(BuildSplineSegments(y, n)),
      mZSegments(BuildSplineSegments(z, n)),
      mWSegments(BuildSplineSegments(w, n)),
      mCount(n) {}

void TCubicSpline::EvaluateXYZ(float t, float& x, float& y, float& z) const {
    x = EvaluateSplineSegments(mXSegments, t);
    y = EvaluateSplineSegments(mYSegments, t);
    z = EvaluateSplineSegments(mZSegments, t);
}

void TCubicSpline::EvaluatePoint(float t, TVec3f& p) const { EvaluateXYZ(t, p.x, p.y, p.z); }

}  // namespace tovaro
