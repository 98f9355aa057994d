// The most one value of a scene may ask of a frame, and the checks that hold setters to it.
//
// A description is outside input, and a count in it multiplies work: a TSphere read with
// Slices = 2000000000 would tessellate for minutes and grow without end. Every count that
// multiplies the vertices an object sends has a maximum here, chosen so that the worst
// combination one object allows stays near a million vertices (2^20), which llvmpipe draws in
// well under a second and a display list holds in a few tens of MB:
//
//   TSphere         2 (Slices + 1) Stacks, plus two caps     1024 x 512   ->  1.05 M
//   TTorus          2 (Sides + 1) Rings                       512 x 1024  ->  1.05 M
//   TCylinderBase   a TArrowLine with every part draws three gluCylinder (Slices x Stacks) and
//                   three gluDisk (Slices x Loops): 6 x 2 (Slices + 1) x 128,
//                   Slices <= 512, Stacks and Loops <= 128                ->  0.79 M
//   TDisk           one gluPartialDisk, the same counts as the quadrics   ->  0.13 M
//   TPlane          2 (XTiles + 1) YTiles on every frame (no display list)
//                   512 x 512                                             ->  0.53 M
//   TLines,         (nodes - 1) x Division along a spline, Division <= 1024; the number of nodes
//   TPolygon        grows only with the size of the description, so the division drawn is
//                   lowered (CurveDivision) to keep a curve within kMaxCurveVertices.
//   TGLBlankImage,  at most 8192 pixels a side: 64 M pixels, 256 MB at four bytes a pixel, the
//   memory viewer   same cap as pictures read from files.
//
// The classes' own minimums stay as they are (a sphere's 0 slices becomes 1, a torus's rings
// below 2 become 2, a cylinder ignores Loops below 1): those are not errors.
//
// Beyond a maximum, a setter raises ERangeError naming the class, the property, the allowed
// range and the value, and stores nothing; the description reader turns that into a read error
// at the value's line and column. Raising and not clamping, from code as from a file: a clamped
// count would silently store something other than what was asked and write it back changed,
// and a program that computes a count too large has a fault it should hear about.
//
// The same ERangeError refuses values OpenGL itself would refuse (GL_INVALID_VALUE) or that
// make a frame meaningless: non-finite coordinates, scales and colours, a depth of view or scene
// scale that is not positive, a spot cut-off outside 0..90 other than 180, negative exponents
// and attenuations, shininess outside 0..128.
#pragma once

#include <cstdint>
#include <string>

#include <tovaro/base/Classes.h>
#include <tovaro/base/Exceptions.h>
#include <tovaro/base/VectorTypes.h>

namespace tovaro {

// A value outside what a property accepts.
TOVARO_EXCEPTION(ERangeError, Exception);

inline constexpr std::int32_t kMaxSphereSlices = 1024;
inline constexpr std::int32_t kMaxSphereStacks = 512;
inline constexpr std::uint32_t kMaxTorusRings = 1024;
inline constexpr std::uint32_t kMaxTorusSides = 512;
inline constexpr std::int32_t kMaxQuadricSlices = 512;  // cylinders, cones, annuli, arrow lines, disks
inline constexpr std::int32_t kMaxQuadricStacks = 128;
inline constexpr std::int32_t kMaxQuadricLoops = 128;
inline constexpr std::uint32_t kMaxPlaneTiles = 512;  // XTiles and YTiles each
inline constexpr std::int32_t kMaxCurveDivision = 1024;
inline constexpr std::int64_t kMaxCurveVertices = std::int64_t(1) << 20;
inline constexpr std::int32_t kMaxPixelBufferSide = 8192;
inline constexpr std::int32_t kMaxShininess = 128;  // GL_SHININESS accepts 0..128

// The division to draw a curve of nodeCount nodes with: division, lowered when needed so that
// (nodeCount - 1) x division stays within kMaxCurveVertices, and never below 1.
std::int32_t CurveDivision(std::int64_t nodeCount, std::int32_t division);

// Raises ERangeError "<class>.<property> must be <expected>, not <value>".
[[noreturn]] void RaiseRangeError(const TObject& object, const char* property, const std::string& expected,
                                  const std::string& value);

// Each raises the error above unless the value is acceptable.
void CheckRange(const TObject& object, const char* property, std::int64_t value, std::int64_t min,
                std::int64_t max);
void CheckAtMost(const TObject& object, const char* property, std::int64_t value, std::int64_t max);
void CheckFinite(const TObject& object, const char* property, float value);
void CheckFinite(const TObject& object, const char* property, const TVec4f& value);
void CheckPositive(const TObject& object, const char* property, float value);     // finite and > 0
void CheckNonNegative(const TObject& object, const char* property, float value);  // finite and >= 0
void CheckRange(const TObject& object, const char* property, float value, float min, float max);

}  // namespace tovaro
