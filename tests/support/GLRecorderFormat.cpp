/*
 * Turns the values and pointers of recorded GL calls into readable text. Enumerant lookups go
 * through Best, which picks one entry from an index keyed by value, and callers fall back to hex
 * or decimal text when it finds none. Bit masks are built up from such lookups, and attribute
 * lists from names and masks together. The index and the parsed argument formats are built on
 * first use and kept in function-local statics, so they are shared by the whole process.
 */
#include "support/GLRecorderFormat.h"

#include <cstdio>
#include <map>
#include <unordered_map>

namespace tovaro {

namespace {

enum TApi { apiGL = 0, apiGLU = 1, apiGLX = 2 };

struct TEnumName {
    const char* name;
    int api;
    int rank;
    const char* groups;  // ",Group1,Group2,"
};

const TEnumName kEnumNames[] = {
#define TOVARO_GL_ENUM_NAME(value, name, api, rank, groups) {name, api, rank, groups},
#include "support/GLEnumNames.inc"
#undef TOVARO_GL_ENUM_NAME
};
// Expands the same list as kEnumNames, so element i here is the value of name i there. Index pairs
// them by position, and both expansions must keep the same entries in the same order.
const std::uint32_t kEnumValues[] = {
#define TOVARO_GL_ENUM_NAME(value, name, api, rank, groups) static_cast<std::uint32_t>(value),
#include "support/GLEnumNames.inc"
#undef TOVARO_GL_ENUM_NAME
};

using TNameIndex = std::unordered_map<std::uint32_t, std::vector<const TEnumName*>>;

const TNameIndex& Index(bool glx) {
    // GLX entries get their own index because the same number has unrelated meanings in each API:
    // 4 is GL_TRIANGLES in one and GLX_RGBA in the other. The stored pointers stay valid because
    // kEnumNames is a static array.
    static const auto indexes = [] {
        std::pair<TNameIndex, TNameIndex> result;
        for (std::size_t i = 0; i < std::size(kEnumNames); ++i) {
            auto& index = kEnumNames[i].api == apiGLX ? result.second : result.first;
            index[kEnumValues[i]].push_back(&kEnumNames[i]);
        }
        return result;
    }();
    return glx ? indexes.second : indexes.first;
}

bool InGroup(const TEnumName& entry, std::string_view group) {
    if (group.empty()) return false;
    // Commas on both sides make the match cover a whole group name, so "Foo" is not found in
    // ",FooBar,".
    std::string needle = ",";
    needle.append(group).append(",");
    return std::string_view(entry.groups).find(needle) != std::string_view::npos;
}

// The lowest rank wins, but any entry in the group beats those outside it: rank 2 in the group is
// chosen over rank 0 elsewhere. On equal ranks the earlier table entry stays. The result may lie
// outside the group, so callers that need membership must test InGroup themselves.
const TEnumName* Best(std::uint32_t value, std::string_view group, bool glx) {
    const TNameIndex& index = Index(glx);
    auto found = index.find(value);
    if (found == index.end()) return nullptr;
    const TEnumName* best = nullptr;
    const TEnumName* bestInGroup = nullptr;
    for (const TEnumName* entry : found->second) {
        if (!best || entry->rank < best->rank) best = entry;
        if (InGroup(*entry, group) && (!bestInGroup || entry->rank < bestInGroup->rank))
            bestInGroup = entry;
    }
    return bestInGroup ? bestInGroup : best;
}

std::string Hex(std::uint32_t value) {
    char buffer[16];
    // Pads to at least four digits, so 0x1F becomes 0x001F. The longest result, 0xFFFFFFFF, takes
    // 11 bytes with its terminator.
    std::snprintf(buffer, sizeof buffer, "0x%04X", value);
    return buffer;
}

std::string NameOrHex(std::uint32_t value, std::string_view group, bool glx) {
    const TEnumName* entry = Best(value, group, glx);
    return entry ? entry->name : Hex(value);
}

}  // namespace

std::string GLEnumName(std::uint32_t value, std::string_view group) {
    return NameOrHex(value, group, false);
}

std::string GLXEnumName(std::uint32_t value, std::string_view group) {
    return NameOrHex(value, group, true);
}

std::string GLBitfieldText(std::uint32_t value, std::string_view group, bool glx) {
    if (value == 0) return "0";
    // A mask that is itself a named value of the group (GL_ALL_ATTRIB_BITS) reads best whole.
    if (const TEnumName* whole = Best(value, group, glx); whole && InGroup(*whole, group))
        return whole->name;
    std::string text;
    // Holds the bits not yet named. If the group names 0x100 and 0x4000 but not 0x1, the value
    // 0x4101 gives those two names, lowest bit first, and then 0x0001.
    std::uint32_t rest = value;
    for (int bit = 0; bit < 32; ++bit) {
        const std::uint32_t mask = 1u << bit;
        if (!(value & mask)) continue;
        const TEnumName* entry = Best(mask, group, glx);
        // A bit known only in some other group would get a misleading name, so it stays in rest
        // and is shown as hex.
        if (!entry || !InGroup(*entry, group)) continue;
        text += (text.empty() ? "" : " | ") + std::string(entry->name);
        rest &= ~mask;
    }
    if (rest) text += (text.empty() ? "" : " | ") + Hex(rest);
    return text;
}

namespace glrecorder_detail {

// The cache is keyed by the pointer, not the text, so a format must keep its address and content
// for the life of the process, as a string literal does. Returned references survive later
// insertions because std::map does not move its elements.
const std::vector<TToken>& Tokens(const char* format) {
    static std::map<const char*, std::vector<TToken>> cache;
    auto found = cache.find(format);
    if (found != cache.end()) return found->second;
    std::vector<TToken> tokens;
    std::string_view rest(format);
    while (!rest.empty()) {
        const std::size_t end = rest.find(' ');
        std::string_view word = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (word.empty()) continue;
        TToken token;
        token.kind = word[0];
        // "e:EnableCap" gives kind 'e' and group "EnableCap".
        if (word.size() > 2 && word[1] == ':') token.group = std::string(word.substr(2));
        if (token.kind == '*') {
            // "*4" sets count to 4, "*@1" takes the length from argument 1, and "*?" takes it from
            // the pname. With no digits from_chars leaves the field's default, so a bare "*" keeps
            // a count of 0.
            std::string_view spec = word.substr(1);
            if (spec == "?") {
                token.countFromPname = true;
            } else if (!spec.empty() && spec[0] == '@') {
                std::from_chars(spec.data() + 1, spec.data() + spec.size(), token.countArg);
            } else {
                std::from_chars(spec.data(), spec.data() + spec.size(), token.count);
            }
        }
        tokens.push_back(std::move(token));
    }
    return cache.emplace(format, std::move(tokens)).first->second;
}

// The result decides how many elements FormatOne reads from the caller's array. Answering 1 for an
// unlisted pname avoids reading past a single value, but a vector parameter without a case here
// shows only its first element.
int PnameCount(std::uint32_t pname) {
    switch (pname) {
        case GL_AMBIENT:
        case GL_DIFFUSE:
        case GL_SPECULAR:
        case GL_EMISSION:
        case GL_AMBIENT_AND_DIFFUSE:
        case GL_POSITION:
        case GL_LIGHT_MODEL_AMBIENT:
        case GL_FOG_COLOR:
        case GL_TEXTURE_ENV_COLOR:
        case GL_TEXTURE_BORDER_COLOR:
        case GL_OBJECT_PLANE:
        case GL_EYE_PLANE:
        case GL_COLOR_TABLE_SCALE:
        case GL_COLOR_TABLE_BIAS:
        case GL_CONVOLUTION_BORDER_COLOR:
        case GL_CONVOLUTION_FILTER_SCALE:
        case GL_CONVOLUTION_FILTER_BIAS:
            return 4;
        case GL_SPOT_DIRECTION:
        case GL_COLOR_INDEXES:
            return 3;
        default:
            return 1;
    }
}

std::string EnumValuedIntText(long long value) {
    // Small values of these parameters are counts or levels (GL_TEXTURE_BASE_LEVEL, a two-sided
    // flag), not enumerants.
    if (value >= 0x100 && value <= 0xFFFFFFFFLL) {
        if (const TEnumName* entry = Best(static_cast<std::uint32_t>(value), {}, false))
            return entry->name;
    }
    return std::to_string(value);
}

// Expects name and value pairs ended by a 0 in a name's place, as GLX takes them. The pair limit
// bounds the output for a long list.
std::string AttribListText(const int* list) {
    constexpr int kMaxPairs = 64;
    std::string text = "{";
    int pairs = 0;
    for (; list[0] != 0 && pairs < kMaxPairs; list += 2, ++pairs) {
        const int name = list[0];
        const int value = list[1];
        std::string valueText;
        // Only attributes known to hold masks or enumerants are looked up. Sizes stay decimal,
        // since a size of 8 could otherwise read as GLX_RED_SIZE.
        if (name == GLX_DRAWABLE_TYPE)
            valueText = GLBitfieldText(static_cast<std::uint32_t>(value), "GLXDrawableTypeMask", true);
        else if (name == GLX_RENDER_TYPE)
            valueText = GLBitfieldText(static_cast<std::uint32_t>(value), "GLXRenderTypeMask", true);
        else if (name == GLX_CONTEXT_PROFILE_MASK_ARB)
            valueText = GLBitfieldText(static_cast<std::uint32_t>(value), "GLXContextProfileMask", true);
        else if (name == GLX_CONTEXT_FLAGS_ARB)
            valueText = GLBitfieldText(static_cast<std::uint32_t>(value), "GLXContextFlags", true);
        else if (value == GLX_DONT_CARE || name == GLX_X_VISUAL_TYPE || name == GLX_CONFIG_CAVEAT ||
                 name == GLX_TRANSPARENT_TYPE)
            valueText = GLXEnumName(static_cast<std::uint32_t>(value));
        else
            valueText = std::to_string(value);
        text += (pairs ? ", " : "") + GLXEnumName(static_cast<std::uint32_t>(name)) + ", " + valueText;
    }
    text += pairs == kMaxPairs ? ", ...}" : "}";
    return text;
}

// The text must not be null; FormatOne deals with null pointers before it calls this.
std::string QuotedText(const char* text) { return "\"" + std::string(text) + "\""; }

}  // namespace glrecorder_detail

}  // namespace tovaro
