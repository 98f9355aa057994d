/*
 * Remembers the polygon mode, material, texture bindings, texture matrix state and winding last
 * sent to OpenGL, so that the cached setters can skip a call that would change nothing. Enabled
 * capabilities are held in a set that the caller passes in instead. A record helps only while it
 * matches the current context, so GL state changed by other means needs the matching reset. Some
 * resets send defaults to GL, while others only make the record forget.
 */
#include <tovaro/core/GLStateCache.h>

#include <bit>
#include <cstring>

#include <tovaro/base/Assert.h>
#include <tovaro/gl/GLBinding.h>

namespace tovaro {

namespace {

// Indexed by TGLCachedState, so the order must follow that enum: gsBlend is 2 and entry 2 is
// GL_BLEND. An enum value added without an entry here compiles and yields 0.
constexpr GLenum kCachedStateEnums[cGLCachedStateCount] = {
    GL_ALPHA_TEST,     GL_AUTO_NORMAL,     GL_BLEND,          GL_COLOR_MATERIAL,
    GL_CULL_FACE,      GL_DEPTH_TEST,      GL_DITHER,         GL_FOG,
    GL_LIGHTING,       GL_LINE_SMOOTH,     GL_LINE_STIPPLE,   GL_LOGIC_OP,
    GL_NORMALIZE,      GL_POINT_SMOOTH,    GL_POLYGON_SMOOTH, GL_POLYGON_STIPPLE,
    GL_SCISSOR_TEST,   GL_STENCIL_TEST,    GL_TEXTURE_1D,     GL_TEXTURE_2D,
    GL_TEXTURE_CUBE_MAP_ARB,
};
static_assert(GL_TEXTURE_CUBE_MAP_ARB == 0x8513);

// ResetMaterialState fills this with memset, so it must stay a plain aggregate of numbers.
struct TMaterialRecord {
    TVec4f emission;
    TVec4f ambient;
    TVec4f diffuse;
    TVec4f specular;
    std::int32_t shininess;
};

// Invalidated by: ResetPolygonModeCache, InitializeGLStateCaches.
GLenum gPolygonModeFront = 0;
// 0 is no polygon mode, so it stands for unknown and makes the next request differ.
GLenum gPolygonModeBack = 0;
// Invalidated by: ResetMaterialState, InitializeGLStateCaches.
TMaterialRecord gFrontMaterial{};
TMaterialRecord gBackMaterial{};
// Invalidated by: ResetTextureBindingCache, InitializeGLStateCaches.
GLuint gTextureBindings[cTextureUnitCacheSize] = {};
// Reset by ResetTextureMatrix, InitializeGLStateCaches; cleared by LoadTextureMatrix.
bool gTextureMatrixIsIdentity = true;
// Reset by ResetFrontFace, InitializeGLStateCaches; flipped by InvertFrontFace.
bool gFrontFaceCCW = true;

// Comparing bits lets a NaN equal itself, so it is not resent every time; 0 and -0 count as
// different.
bool SameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Leaves w out: fixed-function lighting takes the resulting alpha from the diffuse colour, so a
// change of w alone in the other colours need not be sent.
bool SameXYZ(const TVec4f& a, const TVec4f& b) {
    return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z);
}

bool SameXYZW(const TVec4f& a, const TVec4f& b) { return SameXYZ(a, b) && SameBits(a.w, b.w); }

// The records a face value refers to: GL_FRONT the front one, GL_FRONT_AND_BACK both, anything
// else the back one.
struct TFaceRecords {
    TMaterialRecord* first;
    TMaterialRecord* second;  // null unless GL_FRONT_AND_BACK
};

TFaceRecords RecordsOf(GLenum face) {
    if (face == GL_FRONT) return {&gFrontMaterial, nullptr};
    if (face == GL_FRONT_AND_BACK) return {&gFrontMaterial, &gBackMaterial};
    return {&gBackMaterial, nullptr};
}

// Sending a value to GL_FRONT_AND_BACK must leave both records right; one face's record alone
// would let a stale other face skip a call GL needs.
template <typename Same, typename T, typename Store>
bool Differs(const TFaceRecords& records, Same same, T TMaterialRecord::*field, const Store& value) {
    if (!same(records.first->*field, value)) return true;
    // With front 10, back 20 and a request of 10 for both faces, the first record matches and only
    // this test makes the call go out.
    return records.second && !same(records.second->*field, value);
}

template <typename T, typename Store>
void StoreField(const TFaceRecords& records, T TMaterialRecord::*field, const Store& value) {
    records.first->*field = value;
    if (records.second) records.second->*field = value;
}

void SetColor(GLenum face, const TFaceRecords& records, TVec4f TMaterialRecord::*field, GLenum pname,
              const TVec4f& value, bool (*same)(const TVec4f&, const TVec4f&)) {
    if (!Differs(records, same, field, value)) return;
    glMaterialfv(face, pname, value.data());
    StoreField(records, field, value);
}

}  // namespace

GLenum GLEnumOfCachedState(TGLCachedState state) {
    Assert(state < cGLCachedStateCount, "GLEnumOfCachedState: unknown state");
    return kCachedStateEnums[state];
}

void EnableGLState(TGLCachedStates& states, TGLCachedState state) {
    if (states.Contains(state)) return;
    glEnable(GLEnumOfCachedState(state));
    states.Include(state);
}

void DisableGLState(TGLCachedStates& states, TGLCachedState state) {
    if (!states.Contains(state)) return;
    glDisable(GLEnumOfCachedState(state));
    states.Exclude(state);
}

void SetPolygonModeCached(GLenum face, GLenum mode) {
    switch (face) {
        case GL_FRONT:
            if (gPolygonModeFront == mode) return;
            gPolygonModeFront = mode;
            break;
        case GL_BACK:
            if (gPolygonModeBack == mode) return;
            gPolygonModeBack = mode;
            break;
        case GL_FRONT_AND_BACK:
            // With front GL_LINE and back GL_FILL, asking for GL_LINE on both still reaches GL.
            if (gPolygonModeFront == mode && gPolygonModeBack == mode) return;
            gPolygonModeFront = gPolygonModeBack = mode;
            break;
        default:
            return;
    }
    glPolygonMode(face, mode);
}

void ResetPolygonModeCache() {
    gPolygonModeFront = 0;
    gPolygonModeBack = 0;
}

void SetMaterialColorsCached(GLenum face, const TVec4f& emission, const TVec4f& ambient,
                             const TVec4f& diffuse, const TVec4f& specular, std::int32_t shininess) {
    const TFaceRecords records = RecordsOf(face);
    auto sameInt = [](std::int32_t a, std::int32_t b) { return a == b; };
    if (Differs(records, sameInt, &TMaterialRecord::shininess, shininess)) {
        glMateriali(face, GL_SHININESS, shininess);
        StoreField(records, &TMaterialRecord::shininess, shininess);
    }
    SetColor(face, records, &TMaterialRecord::emission, GL_EMISSION, emission, SameXYZ);
    SetColor(face, records, &TMaterialRecord::ambient, GL_AMBIENT, ambient, SameXYZ);
    SetColor(face, records, &TMaterialRecord::diffuse, GL_DIFFUSE, diffuse, SameXYZW);
    SetColor(face, records, &TMaterialRecord::specular, GL_SPECULAR, specular, SameXYZ);
}

void SetMaterialAlpha(GLenum face, float alpha) {
    // Each face resends its own diffuse colour: one call for both would give the front face the
    // back face's red, green and blue.
    if (face == GL_FRONT_AND_BACK) {
        SetMaterialAlpha(GL_FRONT, alpha);
        SetMaterialAlpha(GL_BACK, alpha);
        return;
    }
    TMaterialRecord& record = *RecordsOf(face).first;
    // Red, green and blue are resent from the record, so the face's diffuse colour must have been
    // set through SetMaterialColorsCached since the last ResetMaterialState, which overwrites them
    // with a marker pattern.
    if (SameBits(record.diffuse.w, alpha)) return;
    record.diffuse.w = alpha;
    glMaterialfv(face, GL_DIFFUSE, record.diffuse.data());
}

void ResetMaterialState() {
    static constexpr TVec4f kAmbient{0.2f, 0.2f, 0.2f, 1};
    static constexpr TVec4f kDiffuse{0.8f, 0.8f, 0.8f, 1};
    static constexpr TVec4f kBlack{0, 0, 0, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, kAmbient.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, kDiffuse.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, kBlack.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, kBlack.data());
    glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, 0);
    for (TMaterialRecord* record : {&gFrontMaterial, &gBackMaterial}) {
        // Each float becomes 0x7F7F7F7F, about 3.4e38: finite, but far outside any sensible
        // colour.
        std::memset(record, 0x7F, sizeof *record);
        // Shininess really was sent as 0 above, so the record can say so and a following 0 is
        // skipped.
        record->shininess = 0;
    }
}

void BindTextureCached(int unitIndex, GLenum target, GLuint name) {
    Assert(unitIndex >= 0 && unitIndex < cTextureUnitCacheSize,
           "BindTextureCached: unitIndex must be 0 to 7");
    if (gTextureBindings[unitIndex] == name) return;
    // This acts on the active texture unit, which is not selected here: the caller must have made
    // unitIndex active first, or the name is recorded for the wrong unit.
    glBindTexture(target, name);
    gTextureBindings[unitIndex] = name;
}

void ResetTextureBindingCache() {
    for (GLuint& entry : gTextureBindings) entry = 0xFFFFFFFF;
}

void LoadTextureMatrix(const TMat4f& m) {
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(m.data());
    glMatrixMode(GL_MODELVIEW);
    gTextureMatrixIsIdentity = false;
}

void ResetTextureMatrix() {
    // This early return leaves the matrix mode as it was, whereas the path below ends in
    // GL_MODELVIEW.
    if (gTextureMatrixIsIdentity) return;
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    gTextureMatrixIsIdentity = true;
}

bool FrontFaceIsCCW() { return gFrontFaceCCW; }

void InvertFrontFace() {
    gFrontFaceCCW = !gFrontFaceCCW;
    glFrontFace(gFrontFaceCCW ? GL_CCW : GL_CW);
}

void ResetFrontFace() {
    // Sent without looking at the flag, so GL is counter-clockwise afterwards even if its winding
    // was changed elsewhere.
    glFrontFace(GL_CCW);
    gFrontFaceCCW = true;
}

void InitializeGLStateCaches() {
    ResetPolygonModeCache();
    gFrontMaterial = {};
    gBackMaterial = {};
    // 0 is what a new context has bound, so a first bind of 0 is skipped, unlike after
    // ResetTextureBindingCache.
    for (GLuint& entry : gTextureBindings) entry = 0;
    gTextureMatrixIsIdentity = true;
    gFrontFaceCCW = true;
}

}  // namespace tovaro
