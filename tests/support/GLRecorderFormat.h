// How the GL call recorder turns a call's arguments into text: enumerant names from the
// registry's groups, bit masks, shortest floats, constant arrays by content, GLX attribute lists.
//
// Free functions and stateless templates; the name tables are built once from GLEnumNames.inc
// and live for the process.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/GLRecorder.h"

namespace tovaro {

// The name of a GL or GLU enumerant, preferring a name of the given registry group ("EnableCap",
// "BlendingFactor", "GLU"), then core names over ARB, EXT and vendor ones; "0x1234" when unknown.
std::string GLEnumName(std::uint32_t value, std::string_view group = {});
// The same for GLX values (attribute names by default).
std::string GLXEnumName(std::uint32_t value, std::string_view group = {});
// A bit mask as names joined with " | " ("0" for none); unknown bits as a hex remainder.
std::string GLBitfieldText(std::uint32_t value, std::string_view group, bool glx = false);

namespace glrecorder_detail {

// One token of an entry point's argument format (see scripts/gen_gl_binding.py).
struct TToken {
    char kind = 'n';     // e x b E n s a * p
    std::string group;   // for e and x
    int count = 0;       // *N
    int countArg = -1;   // *@K
    bool countFromPname = false;  // *?
};

const std::vector<TToken>& Tokens(const char* format);
// Number of values a glMaterialfv/glLightfv/glTexEnvfv/... pname takes.
int PnameCount(std::uint32_t pname);
std::string AttribListText(const int* list);
std::string QuotedText(const char* text);

template <typename T>
std::string NumberText(T value) {
    if constexpr (std::is_same_v<T, bool>) {
        return value ? "1" : "0";
    } else if constexpr (std::is_floating_point_v<T>) {
        char buffer[64];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        return std::string(buffer, result.ptr);
    } else if constexpr (std::is_signed_v<T>) {
        return std::to_string(static_cast<long long>(value));
    } else {
        return std::to_string(static_cast<unsigned long long>(value));
    }
}

std::string EnumValuedIntText(long long value);

template <typename T>
void FormatOne(const TToken& token, T value, TGLCall& call) {
    std::string text;
    double number = 0;
    if constexpr (std::is_arithmetic_v<T>) {
        number = static_cast<double>(value);
        const auto bits = static_cast<std::uint32_t>(value);
        switch (token.kind) {
            case 'e': text = GLEnumName(bits, token.group); break;
            case 'x': text = GLBitfieldText(bits, token.group); break;
            case 'b': text = bits == 0 ? "GL_FALSE" : bits == 1 ? "GL_TRUE" : NumberText(bits); break;
            case 'E': text = EnumValuedIntText(static_cast<long long>(value)); break;
            default: text = NumberText(value); break;
        }
    } else if constexpr (std::is_pointer_v<T>) {
        using E = std::remove_cv_t<std::remove_pointer_t<T>>;
        if (!value) {
            text = "nullptr";
        } else if constexpr (std::is_same_v<E, char> || std::is_same_v<E, unsigned char>) {
            if (token.kind == 's') text = QuotedText(reinterpret_cast<const char*>(value));
        } else if constexpr (std::is_same_v<E, int>) {
            if (token.kind == 'a') text = AttribListText(value);
        }
        if constexpr (std::is_arithmetic_v<E>) {
            if (value && token.kind == '*') {
                long long count = token.count;
                if (token.countFromPname && !call.values.empty())
                    count = PnameCount(static_cast<std::uint32_t>(call.values.back()));
                if (token.countArg >= 0 && token.countArg < int(call.values.size()))
                    count = static_cast<long long>(call.values[token.countArg]);
                constexpr long long kMaxShown = 64;
                text = "{";
                for (long long i = 0; i < count && i < kMaxShown; ++i)
                    text += (i ? ", " : "") + NumberText(value[i]);
                text += count > kMaxShown ? ", ...}" : "}";
            }
        }
        if (text.empty()) text = "ptr";
    } else {
        text = "?";
    }
    call.args.push_back(std::move(text));
    call.values.push_back(number);
}

template <typename Tuple, std::size_t... I>
void FormatAll(const std::vector<TToken>& tokens, const Tuple& args, TGLCall& call,
               std::index_sequence<I...>) {
    static const TToken kPlain;
    (FormatOne(I < tokens.size() ? tokens[I] : kPlain, std::get<I>(args), call), ...);
}

template <typename... A>
TGLCall MakeCall(const char* name, const char* format, const std::tuple<A...>& args) {
    TGLCall call;
    call.name = name;
    call.args.reserve(sizeof...(A));
    FormatAll(Tokens(format), args, call, std::index_sequence_for<A...>());
    return call;
}

}  // namespace glrecorder_detail

}  // namespace tovaro
