// Natural cubic splines through lists of control values, one spline per coordinate, evaluated
// at a real parameter: value k of a list sits at parameter k.
//
// Node collections build a TCubicSpline to draw smoothed lines and polygons and own it for the
// length of one geometry build. A spline owns its segment arrays; the free functions return
// arrays that the caller then owns.
#pragma once

#include <cstdint>
#include <vector>

#include <tovaro/base/Classes.h>
#include <tovaro/base/VectorTypes.h>

namespace tovaro {

// The cubic a*u^3 + b*u^2 + c*u + d of one segment. Segment k covers the parameter range
// [k, k + 1] and u = t - k is local to it: written in the global parameter the coefficients grow
// as k^3 and a single cannot hold them once a list has a few dozen values.
struct TSplineSegment {
    float a, b, c, d;
};

// n values give n - 1 segments; an empty array stands for "no spline".
using TSplineSegments = std::vector<TSplineSegment>;

// First derivatives D of the natural cubic spline whose right-hand side is g (3 * the central
// differences of the values, one-sided at the ends): solves the tridiagonal system with diagonal
// (2, 4, ..., 4, 2) and ones beside it. Needs the n >= 2 values of g.
std::vector<float> SolveSplineTangents(const float* rightHandSide, int32_t n);

// The segments of the natural spline through values[0 .. n-1]. None for missing values or
// n < 1. A single value gives one constant segment, so that the spline evaluates to that value
// everywhere.
TSplineSegments BuildSplineSegments(const float* values, int32_t n);

// The spline at t: the segment that covers t, the first one for t < 0 and the last one for
// t past the end (the end segments extrapolate). 0 when there are no segments.
float EvaluateSplineSegments(const TSplineSegments& segments, float t);

class TCubicSpline : public TObject {
    TOVARO_CLASS(TCubicSpline)
public:
    // Each of the four value arrays may be missing (null); the ones given hold n values. The W
    // component is kept for callers that read it but is not evaluated here.
    TCubicSpline(const float* x, const float* y, const float* z, const float* w, int32_t n);

    int32_t Count() const { return mCount; }

    void EvaluateXYZ(float t, float& x, float& y, float& z) const;
    void EvaluatePoint(float t, TVec3f& p) const;

    const TSplineSegments& XSegments() const { return mXSegments; }
    const TSplineSegments& YSegments() const { return mYSegments; }
    const TSplineSegments& ZSegments() const { return mZSegments; }
    const TSplineSegments& WSegments() const { return mWSegments; }

private:
    TSplineSegments mXSegments;
    TSplineSegments mYSegments;
    TSplineSegments mZSegments;
    TSplineSegments mWSegments;
    int32_t mCount;
};

}  // namespace tovaro
