// Real roots of polynomials of degree 2, 3 and 4 in double precision, for ray casting against
// quadric and toroidal surfaces.
//
// Pure functions: the root arrays they return belong to the caller. Coefficients come constant
// term first (c0 + c1*t + c2*t^2 + ...). A leading coefficient that is NearlyZero drops the
// degree, down to a linear equation; a polynomial with no variable term has no roots. A root of
// even multiplicity touches the axis, so rounding may report it once, twice or not at all.
#pragma once

#include <array>
#include <vector>

namespace tovaro {

// As many entries as real roots were found, 0 to 4.
using TDoubleArray = std::vector<double>;

// |x| <= 1e-40; a NaN counts as zero too.
bool NearlyZero(double x);

// The real cube root, negative for negative x.
double SignedCubeRoot(double x);

// Two roots in the order sqrt(D) - p, -sqrt(D) - p (p = c1 / 2c2, D = p^2 - c0/c2), one when the
// discriminant is NearlyZero, none when it is negative.
TDoubleArray QuadraticRoots(const std::array<double, 3>& c);

// Cardano's method. Three real roots come largest first.
TDoubleArray CubicRoots(const std::array<double, 4>& c);

// Ferrari's method through a resolvent cubic.
TDoubleArray QuarticRoots(const std::array<double, 5>& c);

// The smallest root that is >= 0 into r; false (and r untouched) when there is none.
bool SmallestNonNegativeRoot(const TDoubleArray& roots, double& r);

}  // namespace tovaro
