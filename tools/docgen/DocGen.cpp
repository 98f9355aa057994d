// tovaro-docgen: the generated parts of the documentation, taken from the engine itself so
// that they cannot go stale, and the check of the pictures the documentation shows.
//
//   tovaro-docgen properties SRC   every registered class with its published properties
//                                      (Markdown for docs/description-format.md)
//   tovaro-docgen classes SRC      every class of the installed headers with its header
//                                      (Markdown for docs/classes.md)
//   tovaro-docgen compare A.png B.png  whether two pictures agree within the documentation's
//                                      tolerance (exit status 0) or not (1, with the figures)
//
// SRC is the engine's src/ folder: the headers tell which layer and header a class lives in,
// which the class registry does not know. cmake/DocTables.cmake puts the output between the
// pages' marker comments, or compares it with what is there.
//
// The program links every layer whole, so every class that registers itself is in the registry.
#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <tovaro/base/Classes.h>
#include <tovaro/component/Collection.h>
#include <tovaro/component/Component.h>
#include <tovaro/component/DescriptionSyntax.h>
#include <tovaro/component/Properties.h>
#include <tovaro/materials/Picture.h>

namespace fs = std::filesystem;
using namespace tovaro;

namespace {

// The layers in the order of the design, lowest first.
const char* const kLayers[] = {"base",      "component", "gl",     "core",    "materials",
                               "scene",     "objects",   "meshes", "platform"};

struct THeaderClass {
    std::string layer;
    std::string header;  // as included: tovaro/<layer>/<File>.h
};

// Class and struct definitions of the layers' headers (a forward declaration ends in ';' on its
// line and is not one). Only names of the engine's style (T..., E...) are kept: helpers in
// detail namespaces and enumerations are not classes a user looks up.
std::map<std::string, THeaderClass> ScanHeaders(const fs::path& src) {
    static const std::regex kDefinition(R"(^(?:class|struct)\s+(?:\[\[\w+\]\]\s+)?([TE][A-Z0-9]\w*)\b(?:\s+final)?\s*(?::[^;]*)?(?:\{.*)?$)");
    static const std::regex kDetailOpen(R"(^\s*namespace\s+\w*detail\s*\{)");
    static const std::regex kDetailClose(R"(^\s*\}\s*//\s*namespace\s+\w*detail)");
    std::map<std::string, THeaderClass> classes;
    for (const char* layer : kLayers) {
        std::vector<fs::path> headers;
        for (const auto& entry : fs::directory_iterator(src / layer))
            if (entry.path().extension() == ".h") headers.push_back(entry.path());
        std::sort(headers.begin(), headers.end());
        for (const auto& header : headers) {
            std::ifstream in(header);
            std::string line;
            bool inDetail = false;
            while (std::getline(in, line)) {
                if (std::regex_search(line, kDetailOpen)) inDetail = true;
                if (inDetail && std::regex_search(line, kDetailClose)) inDetail = false;
                std::smatch m;
                if (inDetail || !std::regex_match(line, m, kDefinition)) continue;
                classes.try_emplace(m[1].str(), THeaderClass{layer, "tovaro/" + std::string(layer) + "/" +
                                                                        header.filename().string()});
            }
        }
    }
    return classes;
}

const char* KindName(TPropertyKind kind) {
    switch (kind) {
        case pkInteger: return "integer";
        case pkSingle: return "single";
        case pkDouble: return "double";
        case pkString: return "string";
        case pkBoolean: return "boolean";
        case pkEnumeration: return "enumeration";
        case pkSet: return "set";
        case pkObject: return "object";
        case pkComponent: return "reference";
        case pkEvent: return "event";
        case pkCollection: return "collection";
    }
    return "?";
}

// Markdown table cells must not hold a bare '|'.
std::string Cell(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == '|') out += "\\|";
        else out += c;
    }
    return out;
}

std::string Code(const std::string& text) { return text.empty() ? std::string() : "`" + Cell(text) + "`"; }

// A value as a description writes it.
std::string FormatValue(const TPropertyInfo& info, const TPropertyValue& value) {
    if (std::holds_alternative<std::monostate>(value)) return {};
    switch (info.Kind()) {
        case pkInteger: {
            const auto v = std::get<std::int64_t>(value);
            if (const char* ident = info.IntegerToIdent(v)) return ident;
            return std::to_string(v);
        }
        case pkBoolean: return std::get<std::int64_t>(value) != 0 ? "True" : "False";
        case pkEnumeration: {
            const auto v = std::get<std::int64_t>(value);
            const auto names = info.ValueNames();
            if (v >= 0 && static_cast<std::size_t>(v) < names.size()) return names[static_cast<std::size_t>(v)];
            return std::to_string(v);
        }
        case pkSet: {
            const auto bits = static_cast<std::uint64_t>(std::get<std::int64_t>(value));
            const auto names = info.ValueNames();
            std::string out = "[";
            for (std::size_t i = 0; i < names.size() && i < 64; ++i) {
                if (!(bits & (std::uint64_t{1} << i))) continue;
                if (out.size() > 1) out += ", ";
                out += names[i];
            }
            return out + "]";
        }
        case pkSingle: return description::FormatSingle(std::get<float>(value));
        case pkDouble: return description::FormatDouble(std::get<double>(value));
        case pkString: return description::FormatString(std::get<std::string>(value));
        case pkObject:
        case pkComponent:
        case pkEvent:
        case pkCollection: return {};
    }
    return {};
}

std::string Limits(const TPropertyInfo& info) {
    switch (info.Kind()) {
        case pkInteger: {
            std::string out = std::to_string(info.MinValue()) + " .. " + std::to_string(info.MaxValue());
            if (!info.IntegerIdents().empty()) {
                out += "; names:";
                bool first = true;
                for (const auto& ident : info.IntegerIdents()) {
                    out += first ? " " : ", ";
                    out += ident.name;
                    first = false;
                }
            }
            return out;
        }
        case pkEnumeration:
        case pkSet: {
            std::string out;
            for (const char* name : info.ValueNames()) {
                if (!out.empty()) out += ", ";
                out += name;
            }
            return out;
        }
        default: return {};
    }
}

// A new instance of the class, to read the values a property has when nothing is stored; null
// for abstract classes and for classes that cannot be made on their own.
struct TInstanceDeleter {
    void operator()(TObject* object) const {
        if (auto* component = dynamic_cast<TComponent*>(object)) component->Free();
        else delete object;
    }
};
using TInstance = std::unique_ptr<TObject, TInstanceDeleter>;

TInstance NewInstance(const TClassInfo& cls) {
    if (!cls.factory) return nullptr;
    try {
        return TInstance(cls.Create(nullptr).release());
    } catch (const std::exception&) {
        return nullptr;
    }
}

// True when a description never holds the property: not stored at the new instance's value, nor
// at another one (a stored rule may answer by the value). Only plain values are probed; the
// instance is a throwaway.
bool NeverStored(const TPropertyInfo& info, TPersistent& instance) {
    if (info.IsStored(instance)) return false;
    if (info.IsReadOnly()) return true;
    TPropertyValue other;
    const TPropertyValue now = info.Get(instance);
    switch (info.Kind()) {
        case pkSingle: other = std::get<float>(now) + 1.5f; break;
        case pkDouble: other = std::get<double>(now) + 1.5; break;
        case pkInteger:
        case pkBoolean:
        case pkEnumeration: {
            const auto v = std::get<std::int64_t>(now);
            other = v < info.MaxValue() ? v + 1 : info.MinValue();
            break;
        }
        case pkString: other = std::get<std::string>(now) + "x"; break;
        default: return false;
    }
    try {
        info.Set(instance, other);
        const bool stored = info.IsStored(instance);
        info.Set(instance, now);
        return !stored;
    } catch (const std::exception&) {
        return false;
    }
}

int Properties(const fs::path& src) {
    const auto headers = ScanHeaders(src);
    // The registered classes and their ancestors: an ancestor that only its descendants name
    // (TGLBaseSceneObject) still declares the properties they share.
    std::set<const TClassInfo*> registered;
    std::set<const TClassInfo*> all;
    for (const TClassInfo* cls : RegisteredClasses()) {
        registered.insert(cls);
        for (const TClassInfo* c = cls; c && c->parent; c = c->parent) all.insert(c);
    }
    std::map<std::string, std::vector<const TClassInfo*>> byLayer;
    for (const TClassInfo* cls : all) {
        auto it = headers.find(cls->name);
        byLayer[it == headers.end() ? std::string() : it->second.layer].push_back(cls);
    }
    std::ostringstream out;
    out << "Generated from the engine's class registry by `tovaro-docgen`; "
           "each class lists the properties it declares (or redeclares with a new default) and "
           "inherits the rest. **Default** is the declared default (not written when the value "
           "equals it) or, in parentheses, the value a new instance holds; **Limits** give the "
           "range of integers and the names of enumerations and sets.\n";
    std::vector<std::string> order(std::begin(kLayers), std::end(kLayers));
    order.emplace_back();
    for (const auto& layer : order) {
        auto it = byLayer.find(layer);
        if (it == byLayer.end()) continue;
        auto classes = it->second;
        std::sort(classes.begin(), classes.end(),
                  [](const TClassInfo* a, const TClassInfo* b) { return std::string(a->name) < b->name; });
        out << "\n### " << (layer.empty() ? std::string("Other classes") : "Layer " + layer) << "\n";
        std::string bare;
        for (const TClassInfo* cls : classes) {
            const bool named = registered.count(cls) && cls->factory;
            const TPropertyTable& table = PublishedProperties(*cls);
            std::vector<const TPropertyInfo*> own;
            for (const TPropertyInfo* info : table)
                if (&info->DeclaringClass() == cls) own.push_back(info);
            if (own.empty()) {
                if (!named) continue;
                bare += std::string(bare.empty() ? "" : ", ") + cls->name + " (" + cls->parent->name + ")";
                continue;
            }
            out << "\n#### " << cls->name << "\n\n";
            auto header = headers.find(cls->name);
            if (header != headers.end()) out << "`<" << header->second.header << ">`, i";
            else out << "I";
            out << "nherits " << cls->parent->name;
            if (!named) out << "; not named in descriptions, only its descendants are";
            out << ".\n";
            TInstance made = NewInstance(*cls);
            const auto* instance = dynamic_cast<const TPersistent*>(made.get());
            out << "\n| Property | Type | Default | Limits |\n|---|---|---|---|\n";
            for (const TPropertyInfo* info : own) {
                std::string type = KindName(info->Kind());
                if (info->ValueClass() && info->Kind() != pkEvent) type += " " + std::string(info->ValueClass()->name);
                if (info->IsReadOnly() && info->Kind() != pkObject && info->Kind() != pkCollection)
                    type += ", read-only";
                std::string def;
                if (info->HasDefault()) {
                    def = Code(FormatValue(*info, info->DefaultValue()));
                } else if (instance) {
                    const std::string v = FormatValue(*info, info->Get(*instance));
                    if (!v.empty()) def = "(" + Code(v) + ")";
                }
                std::string name = info->Name();
                if (made && NeverStored(*info, static_cast<TPersistent&>(*made))) name += " (not stored)";
                out << "| " << Cell(name) << " | " << Cell(type) << " | " << def << " | "
                    << Cell(Limits(*info)) << " |\n";
            }
        }
        if (!bare.empty())
            out << "\nAlso named in descriptions, with only the properties they inherit (parent in "
                   "parentheses): "
                << bare << ".\n";
    }
    std::cout << out.str();
    return 0;
}

int Classes(const fs::path& src) {
    const auto headers = ScanHeaders(src);
    std::set<std::string> registered;
    for (const TClassInfo* cls : RegisteredClasses()) registered.insert(cls->name);
    std::cout << "Generated from the installed headers by `tovaro-docgen`. Include a header as "
                 "`#include <tovaro/<layer>/<File>.h>`, or everything at once as "
                 "`#include <tovaro/Tovaro.h>`. Classes marked * are registered: descriptions "
                 "name them, and [the description format](description-format.md#classes-and-their-properties) "
                 "lists their properties.\n";
    for (const char* layer : kLayers) {
        std::cout << "\n### " << layer << "\n\n| Class | Header |\n|---|---|\n";
        for (const auto& [name, where] : headers) {
            if (where.layer != layer) continue;
            std::cout << "| " << name << (registered.count(name) ? " *" : "") << " | `<" << where.header
                      << ">` |\n";
        }
    }
    return 0;
}

// Pictures rendered by Mesa on another machine or another Mesa version differ in the last bit
// of a few shaded pixels; anything more is a change. Two pictures agree when they have the same
// size and at least 99.5 % of their pixels differ by at most 2/255 in every channel.
constexpr int kChannelTolerance = 2;
constexpr double kMatchingShare = 0.995;

int Compare(const std::string& a, const std::string& b) {
    TPicture first;
    TPicture second;
    first.LoadFromFile(a);
    second.LoadFromFile(b);
    if (first.Width() != second.Width() || first.Height() != second.Height()) {
        std::cout << a << " is " << first.Width() << "x" << first.Height() << ", " << b << " is "
                  << second.Width() << "x" << second.Height() << "\n";
        return 1;
    }
    const int bppA = first.BytesPerPixel();
    const int bppB = second.BytesPerPixel();
    long long off = 0;
    int worst = 0;
    for (int32_t y = 0; y < first.Height(); ++y) {
        const std::uint8_t* rowA = first.ScanLine(y);
        const std::uint8_t* rowB = second.ScanLine(y);
        for (int32_t x = 0; x < first.Width(); ++x) {
            int diff = 0;
            // RGB, and alpha when both have it (a missing alpha is opaque).
            for (int c = 0; c < 4; ++c) {
                const int va = c < bppA ? rowA[x * bppA + c] : 255;
                const int vb = c < bppB ? rowB[x * bppB + c] : 255;
                diff = std::max(diff, std::abs(va - vb));
            }
            worst = std::max(worst, diff);
            if (diff > kChannelTolerance) ++off;
        }
    }
    const double pixels = double(first.Width()) * first.Height();
    const double share = 1.0 - double(off) / pixels;
    if (share >= kMatchingShare) return 0;
    std::cout << b << " differs from " << a << ": " << off << " of " << static_cast<long long>(pixels)
              << " pixels differ by more than " << kChannelTolerance << "/255 (largest difference "
              << worst << "/255); at most " << (1.0 - kMatchingShare) * 100 << " % may\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string usage = "Usage: tovaro-docgen properties|classes SRC\n"
                              "       tovaro-docgen compare EXPECTED.png ACTUAL.png\n";
    if (argc == 4 && std::string(argv[1]) == "compare") {
        try {
            return Compare(argv[2], argv[3]);
        } catch (const std::exception& e) {
            std::cerr << "tovaro-docgen: " << e.what() << "\n";
            return 1;
        }
    }
    if (argc != 3) {
        std::cerr << usage;
        return 2;
    }
    const std::string what = argv[1];
    const fs::path src = argv[2];
    try {
        if (what == "properties") return Properties(src);
        if (what == "classes") return Classes(src);
    } catch (const std::exception& e) {
        std::cerr << "tovaro-docgen: " << e.what() << "\n";
        return 1;
    }
    std::cerr << usage;
    return 2;
}
