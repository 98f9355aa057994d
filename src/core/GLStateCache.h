// Process-wide caches of OpenGL state that let drawing code skip redundant GL calls: enabled
// capabilities (kept in the render-context record), polygon mode, material colours, texture
// bindings, whether the texture matrix is the identity, and the front-face winding.
//
// Materials, textures, the render buffer and primitives change this state only through these
// functions. The caches describe the one context that is current; the scene render resets them
// at the start of every frame and after any object that declares it alters colours or winding,
// which is what keeps them valid when several viewers share the process. Not locked: rendering
// happens on one thread at a time.
#pragma once

#include <cstdint>
#include <initializer_list>

#include <tovaro/base/VectorTypes.h>
#include <tovaro/gl/GLTypes.h>

namespace tovaro {

enum TGLCachedState : std::uint8_t {
    gsAlphaTest,
    gsAutoNormal,
    gsBlend,
    gsColorMaterial,
    gsCullFace,
    gsDepthTest,
    gsDither,
    gsFog,
    gsLighting,
    gsLineSmooth,
    gsLineStipple,
    gsLogicOp,
    gsNormalize,
    gsPointSmooth,
    gsPolygonSmooth,
    gsPolygonStipple,
    gsScissorTest,
    gsStencilTest,
    gsTexture1D,
    gsTexture2D,
    gsTextureCubeMap,
};
inline constexpr int cGLCachedStateCount = gsTextureCubeMap + 1;

// The capability GL enables for each cached state.
GLenum GLEnumOfCachedState(TGLCachedState state);

// A set of cached states in 32 bits, bit n standing for value n.
class TGLCachedStates {
public:
    constexpr TGLCachedStates() = default;
    constexpr TGLCachedStates(std::initializer_list<TGLCachedState> states) {
        for (TGLCachedState s : states) Include(s);
    }
    constexpr bool Contains(TGLCachedState state) const { return mBits & Bit(state); }
    constexpr void Include(TGLCachedState state) { mBits |= Bit(state); }
    constexpr void Exclude(TGLCachedState state) { mBits &= ~Bit(state); }
    constexpr std::uint32_t Bits() const { return mBits; }
    constexpr bool operator==(const TGLCachedStates&) const = default;

private:
    static constexpr std::uint32_t Bit(TGLCachedState state) { return std::uint32_t(1) << state; }
    std::uint32_t mBits = 0;
};

// glEnable / glDisable of the state's capability only when the set says it is not yet so; the
// set follows.
void EnableGLState(TGLCachedStates& states, TGLCachedState state);
void DisableGLState(TGLCachedStates& states, TGLCachedState state);

// face is GL_FRONT, GL_BACK or GL_FRONT_AND_BACK (which skips only when both faces have mode
// already); any other face does nothing.
void SetPolygonModeCached(GLenum face, GLenum mode);
// Forgets both modes, so the next SetPolygonModeCached always reaches GL.
void ResetPolygonModeCache();

// The glMaterial calls for the values that differ from the face's cache (compared bitwise;
// emission, ambient and specular by x, y and z only, diffuse by all four). GL_FRONT uses the
// front record, GL_FRONT_AND_BACK both, anything else the back record.
void SetMaterialColorsCached(GLenum face, const TVec4f& emission, const TVec4f& ambient,
                             const TVec4f& diffuse, const TVec4f& specular, std::int32_t shininess);
// Changes only the alpha of the face's cached diffuse colour, resending the diffuse colour when
// the alpha differs.
void SetMaterialAlpha(GLenum face, float alpha);
// Sends GL's default material to both faces, then fills both colour records with a byte pattern
// no colour in use equals (so the next colours are always sent) and records shininess 0.
void ResetMaterialState();

// glBindTexture only when name differs from the cached entry of unitIndex (0 to 7).
void BindTextureCached(int unitIndex, GLenum target, GLuint name);
// Every entry := 0xFFFFFFFF, a name GL never hands out, so the next bind always reaches GL.
void ResetTextureBindingCache();
inline constexpr int cTextureUnitCacheSize = 8;

// Loads m as the texture matrix (leaving GL in GL_MODELVIEW mode) and notes it is not identity.
void LoadTextureMatrix(const TMat4f& m);
// Loads the identity into the texture matrix unless it is known to be so already.
void ResetTextureMatrix();

// The winding the cache last sent as front-facing: counter-clockwise unless inverted.
bool FrontFaceIsCCW();
// Flips the winding GL takes for front faces; ResetFrontFace sets counter-clockwise.
void InvertFrontFace();
void ResetFrontFace();

// Back to the values the caches start with (polygon modes and material records zero, texture
// entries 0, identity texture matrix, counter-clockwise), without calling GL. For a fresh start
// when the current context changes in ways the per-frame resets do not cover, and for tests.
void InitializeGLStateCaches();

}  // namespace tovaro
