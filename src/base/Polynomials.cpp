#include <tovaro/base/Polynomials.h>

#include <cmath>
#include <numbers>

#include <tovaro/base/Assert.h>

namespace tovaro {

namespace {

void Shift(TDoubleArray& roots, double by) {
    for (double& root : roots) root -= by;
}

void Append(TDoubleArray& roots, const TDoubleArray& more) { roots.insert(roots.end(), more.begin(), more.end()); }

// The square root taken in Ferrari's step. For the largest root of the resolvent both
// quantities are >= 0 in exact arithmetic, so a negative value is rounding and stands for 0.
double RootOfNonNegative(double x) {
    if (NearlyZero(x) || x < 0.0) return 0.0;
    return std::sqrt(x);
}

}  // namespace

bool NearlyZero(double x) { return !(std::fabs(x) > 1e-40); }

double SignedCubeRoot(double x) {
    if (x > 0.0) return std::cbrt(x);
    if (x < 0.0) return -std::cbrt(-x);
    return 0.0;
}

TDoubleArray QuadraticRoots(const std::array<double, 3>& c) {
    if (NearlyZero(c[2])) {
        // Linear, or no variable term at all; dividing by the vanishing coefficient would
        // report infinities and NaNs as roots.
        if (NearlyZero(c[1])) return {};
        return {-c[0] / c[1]};
    }
    const double p = c[1] / (2.0 * c[2]);
    const double q = c[0] / c[2];
    const double d = p * p - q;
    if (NearlyZero(d)) return {-p};
    if (d > 0.0) {
        const double s = std::sqrt(d);
        return {s - p, -s - p};
    }
    return {};
}

TDoubleArray CubicRoots(const std::array<double, 4>& c) {
    if (NearlyZero(c[3])) return QuadraticRoots({c[0], c[1], c[2]});

    // Normal form t^3 + A t^2 + B t + C, then t = y - A/3 removes the square term.
    const double A = c[2] / c[3];
    const double B = c[1] / c[3];
    const double C = c[0] / c[3];
    const double p = (B - A * A / 3.0) / 3.0;
    const double q = (2.0 / 27.0 * A * A * A - A * B / 3.0 + C) / 2.0;
    const double d = q * q + p * p * p;

    TDoubleArray roots;
    if (NearlyZero(d)) {
        if (NearlyZero(q)) {
            roots = {0.0};
        } else {
            const double u = SignedCubeRoot(-q);
            roots = {2.0 * u, -u};
        }
    } else if (d < 0.0) {
        // d < 0 needs p < 0. Near a double root the cosine comes out a rounding step beyond
        // [-1, 1], where acos gives NaN for all three roots.
        double cosine = -q / (-p * std::sqrt(-p));
        if (cosine > 1.0) cosine = 1.0;
        if (cosine < -1.0) cosine = -1.0;
        const double phi = std::acos(cosine) / 3.0;
        const double t = 2.0 * std::sqrt(-p);
        constexpr double third = std::numbers::pi / 3.0;
        roots = {t * std::cos(phi), -t * std::cos(phi + third), -t * std::cos(phi - third)};
    } else {
        const double sd = std::sqrt(d);
        const double u = SignedCubeRoot(sd - q);
        const double v = -SignedCubeRoot(sd + q);
        roots = {u + v};
    }
    Shift(roots, A / 3.0);
    return roots;
}

TDoubleArray QuarticRoots(const std::array<double, 5>& c) {
    if (NearlyZero(c[4])) return CubicRoots({c[0], c[1], c[2], c[3]});

    // Normal form t^4 + A t^3 + B t^2 + C t + D, then t = y - A/4 gives y^4 + p y^2 + q y + r.
    const double A = c[3] / c[4];
    const double B = c[2] / c[4];
    const double C = c[1] / c[4];
    const double D = c[0] / c[4];
    const double A2 = A * A;
    const double p = -3.0 / 8.0 * A2 + B;
    const double q = A2 * A / 8.0 - A * B / 2.0 + C;
    const double r = -3.0 / 256.0 * A2 * A2 + A2 * B / 16.0 - A * C / 4.0 + D;

    TDoubleArray roots;
    if (NearlyZero(r)) {
        // y (y^3 + p y + q)
        roots = CubicRoots({q, p, 0.0, 1.0});
        roots.push_back(0.0);
    } else {
        const TDoubleArray resolvent = CubicRoots({r * p / 2.0 - q * q / 8.0, -r, -p / 2.0, 1.0});
        Assert(!resolvent.empty(), "QuarticRoots: a root of the resolvent cubic expected");
        // Only the largest root of the resolvent is sure to make both square roots real; the
        // double-root case of the cubic lists a smaller root first.
        double z = resolvent[0];
        for (const double candidate : resolvent)
            if (candidate > z) z = candidate;
        const double u = RootOfNonNegative(z * z - r);
        const double v = RootOfNonNegative(2.0 * z - p);
        roots = QuadraticRoots({z - u, q >= 0.0 ? v : -v, 1.0});
        Append(roots, QuadraticRoots({z + u, q >= 0.0 ? -v : v, 1.0}));
    }
    Shift(roots, A / 4.0);
    return roots;
}

bool SmallestNonNegativeRoot(const TDoubleArray& roots, double& r) {
    bool found = false;
    double best = 0.0;
    for (const double root : roots) {
        if (root >= 0.0 && (!found || root < best)) {
            best = root;
            found = true;
        }
    }
    if (found) r = best;
    return found;
}

}  // namespace tovaro
