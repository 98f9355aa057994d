// What the value checks let through, at their edges, the same way from code and from a
// description: every component of every colour and coordinate refuses a value that is no finite
// number (alpha and w included, in the published components and in the binary blocks alike), and
// every bounded property accepts each end of its range where the range includes it and refuses
// the nearest value beyond. A refused value leaves the property as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "common/SceneDocument.h"
#include <tovaro/base/VectorGeometry.h>
#include <tovaro/component/Properties.h>
#include <tovaro/core/GLCoordinates.h>
#include <tovaro/core/GLLimits.h>
#include <tovaro/core/GLNodes.h>
#include <tovaro/materials/GLColor.h>
#include <tovaro/objects/Lines.h>
#include <tovaro/scene/GLNonVisualViewer.h>
#include <tovaro/scene/GLScene.h>

namespace tovaro {
namespace {

// A scene with one object X of class cls whose body is the given lines.
std::string OneObject(const std::string& cls, const std::string& body) {
    return "object S: TGLScene\n  object X: " + cls + "\n" + body + "  end\nend\n";
}

TPersistent* ObjectX(const TSceneDocument& document) { return document.Root()->FindComponent("X"); }

// The object that holds the last step of a dotted path from object, and that step.
std::pair<TPersistent*, std::string> Holder(TPersistent* object, const std::string& path) {
    std::string_view rest = path;
    for (std::size_t dot; (dot = rest.find('.')) != std::string_view::npos; rest.remove_prefix(dot + 1)) {
        const TPropertyInfo* step = FindPublishedProperty(*object, std::string(rest.substr(0, dot)));
        if (!step) throw Exception("no property " + std::string(rest.substr(0, dot)));
        object = step->GetObject(*object);
    }
    return {object, std::string(rest)};
}

const TPropertyInfo& Property(TPersistent* holder, const std::string& name) {
    const TPropertyInfo* info = FindPublishedProperty(*holder, name);
    if (!info) throw Exception("no property " + name);
    return *info;
}

// A number as the description writes it, as the property takes it.
TPropertyValue ValueOf(const TPropertyValue& kind, const std::string& text) {
    if (std::holds_alternative<std::int64_t>(kind)) return std::int64_t(std::stoll(text));
    return std::strtof(text.c_str(), nullptr);
}

// Equal as stored values: the same integer, or the same single bit for bit.
bool SameValue(const TPropertyValue& a, const TPropertyValue& b) {
    if (a.index() != b.index()) return false;
    if (auto* f = std::get_if<float>(&a)) {
        const float g = std::get<float>(b);
        return std::memcmp(f, &g, sizeof g) == 0;
    }
    return a == b;
}

std::string Text(const TPropertyValue& v) {
    if (auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (auto* f = std::get_if<float>(&v)) return testing::PrintToString(*f);
    return "?";
}

// Reads text expecting one line "hostile.desc, line L, column C: X.<path>: <rest>".
void ExpectRefusedOnReading(const std::string& text, const std::string& path, const std::string& rest) {
    try {
        TSceneDocument document(text, "hostile.desc");
        ADD_FAILURE() << "read without error";
    } catch (const EReadError& e) {
        const std::string message = e.what();
        std::string escaped;
        for (char c : path) {
            if (c == '.' || c == '[' || c == ']') escaped += '\\';
            escaped += c;
        }
        EXPECT_TRUE(std::regex_match(message, std::regex(R"(hostile\.desc, line \d+, column \d+: X\.)" + escaped +
                                                         ": " + rest)))
            << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

const char* const kNotFinite[] = {"NAN", "INF", "-INF"};

struct TComponents {
    const char* cls;
    const char* path;        // to the colour or coordinates
    const char* components;  // "XYZ" or "RGBA"
};

const TComponents kComponentHolders[] = {
    {"TCube", "Position", "XYZ"},
    {"TCube", "Direction", "XYZ"},
    {"TCube", "Up", "XYZ"},
    {"TCube", "Scale", "XYZ"},
    {"TCube", "Material.FrontProperties.Ambient", "RGBA"},
    {"TCube", "Material.FrontProperties.Diffuse", "RGBA"},
    {"TCube", "Material.FrontProperties.Emission", "RGBA"},
    {"TCube", "Material.FrontProperties.Specular", "RGBA"},
    {"TCube", "Material.BackProperties.Diffuse", "RGBA"},
    {"TGLLightSource", "Position", "XYZ"},
    {"TGLLightSource", "SpotDirection", "XYZ"},
    {"TGLLightSource", "Ambient", "RGBA"},
    {"TGLLightSource", "Diffuse", "RGBA"},
    {"TGLLightSource", "Specular", "RGBA"},
    {"TGLCamera", "Position", "XYZ"},
    {"TLines", "LineColor", "RGBA"},
    {"TLines", "NodeColor", "RGBA"},
};

std::string ComponentName(char letter) {
    switch (letter) {
        case 'R': return "Red";
        case 'G': return "Green";
        case 'B': return "Blue";
        case 'A': return "Alpha";
        default: return std::string(1, letter);
    }
}

TEST(RefusedValues, EveryPublishedComponentOfColoursAndCoordinatesMustBeFinite) {
    for (const TComponents& holder : kComponentHolders) {
        for (const char* letter = holder.components; *letter; ++letter) {
            const std::string component = ComponentName(*letter);
            const std::string path = std::string(holder.path) + "." + component;
            SCOPED_TRACE(std::string(holder.cls) + " " + path);
            // A finite value reads, and code may set another.
            {
                TSceneDocument document(OneObject(holder.cls, "    " + path + " = 0.25\n"), "hostile.desc");
                auto [object, name] = Holder(ObjectX(document), path);
                const TPropertyInfo& property = Property(object, name);
                // (Directions are kept at unit length, so what was written may have changed.)
                const TPropertyValue before = property.Get(*object);
                for (const char* value : kNotFinite) {
                    SCOPED_TRACE(value);
                    EXPECT_THROW(property.Set(*object, ValueOf(0.0f, value)), ERangeError);
                    EXPECT_TRUE(SameValue(property.Get(*object), before)) << "a refused value is not stored";
                }
                EXPECT_NO_THROW(property.Set(*object, -3.5f));
            }
            for (const char* value : kNotFinite) {
                SCOPED_TRACE(value);
                ExpectRefusedOnReading(OneObject(holder.cls, "    " + path + " = " + value + "\n"), path,
                                       R"(T\w+\.)" + component + " must be a finite number, not " + value);
            }
        }
    }
}

// The stored blocks of four singles: a value that is no number in any place, w and alpha included,
// is refused; in every place the others are 1.
TEST(RefusedValues, EveryPlaceOfTheCoordinatesAndColorBlocksMustBeFinite) {
    const struct {
        const char* cls;
        const char* path;  // to the block
    } blocks[] = {
        {"TCube", "Position.Coordinates"},
        {"TCube", "Scale.Coordinates"},
        {"TGLLightSource", "SpotDirection.Coordinates"},
        {"TCube", "Material.FrontProperties.Diffuse.Color"},
        {"TCube", "Material.FrontProperties.Emission.Color"},
        {"TGLLightSource", "Specular.Color"},
        {"TLines", "NodeColor.Color"},
    };
    // Little-endian bit patterns: quiet NaN, a signalling NaN with a payload, a negative NaN, and
    // both infinities.
    const struct {
        const char* hex;
        const char* text;
    } notFinite[] = {{"0000C07F", "NAN"}, {"0100A07F", "NAN"}, {"0000C0FF", "NAN"}, {"0000807F", "INF"}, {"000080FF", "-INF"}};
    const std::string one = "0000803F";
    for (const auto& block : blocks) {
        for (int place = 0; place < 4; ++place) {
            for (const auto& bad : notFinite) {
                SCOPED_TRACE(std::string(block.cls) + " " + block.path + " place " + std::to_string(place) + " " + bad.hex);
                std::string hex;
                for (int i = 0; i < 4; ++i) hex += i == place ? bad.hex : one;
                const std::string leaf = std::string(block.path).substr(std::string(block.path).rfind('.') + 1);
                ExpectRefusedOnReading(OneObject(block.cls, "    " + std::string(block.path) + " = {" + hex + "}\n"),
                                       block.path, R"(T\w+\.)" + leaf + " must be a finite number, not " + bad.text);
            }
        }
        // All four finite: read as written.
        SCOPED_TRACE(block.path);
        EXPECT_NO_THROW(TSceneDocument(OneObject(block.cls, "    " + std::string(block.path) + " = {" + one + one +
                                                                  one + "000000BF}\n"),
                                       "hostile.desc"));
    }
}

// From code: each component setter, the whole-value setter of a colour, the block readers and the
// curve nodes' components, w included.
TEST(RefusedValues, CodeCannotSetANonFiniteComponent) {
    TSceneDocument document("object S: TGLScene\n  object X: TCube\n  end\n  object L: TLines\n  end\nend\n",
                            "hostile.desc");
    auto* cube = ObjectX(document);
    auto* colour = dynamic_cast<TGLColor*>(Holder(cube, "Material.FrontProperties.Diffuse.Red").first);
    auto* position = dynamic_cast<TGLCoordinates*>(Holder(cube, "Position.X").first);
    auto* lines = dynamic_cast<TLines*>(document.Root()->FindComponent("L"));
    ASSERT_TRUE(colour && position && lines);
    TGLNode* node = lines->AddNode(1, 2, 3);
    const float wBefore = node->W();

    const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    const TVec4f colourBefore = colour->ColorValue();
    const TVec4f positionBefore = position->AsVec4();
    for (float value : values) {
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(testing::Message() << value << " at " << i);
            TVec4f v{0.5f, 0.5f, 0.5f, 0.5f};
            v[i] = value;
            EXPECT_THROW(colour->SetColorValue(v), ERangeError);
            EXPECT_THROW(position->SetComponent(i, value), ERangeError);
            EXPECT_THROW(node->SetComponent(i, value), ERangeError);
            const auto setComponent = [colour](int k, float x) {
                switch (k) {
                    case 0: colour->SetRed(x); break;
                    case 1: colour->SetGreen(x); break;
                    case 2: colour->SetBlue(x); break;
                    default: colour->SetAlpha(x); break;
                }
            };
            EXPECT_THROW(setComponent(i, value), ERangeError);

            std::uint8_t bytes[16];
            for (int k = 0; k < 4; ++k) {
                const float f = k == i ? value : 1.0f;
                std::memcpy(bytes + 4 * k, &f, 4);  // little-endian, as stored
            }
            EXPECT_THROW(colour->ReadColor(bytes, sizeof bytes), ERangeError);
            EXPECT_THROW(position->ReadCoordinates(bytes, sizeof bytes), ERangeError);
        }
    }
    EXPECT_TRUE(Vec4Equal(colour->ColorValue(), colourBefore));
    EXPECT_TRUE(Vec4Equal(position->AsVec4(), positionBefore));
    EXPECT_EQ(node->X(), 1);
    EXPECT_EQ(node->Y(), 2);
    EXPECT_EQ(node->Z(), 3);
    EXPECT_EQ(node->W(), wBefore);

    // What the checks let through: the largest singles and the smallest.
    const TVec4f extreme{std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                         std::numeric_limits<float>::denorm_min(), -0.0f};
    colour->SetColorValue(extreme);
    EXPECT_TRUE(Vec4Equal(colour->ColorValue(), extreme));
    for (int i = 0; i < 4; ++i) {
        position->SetComponent(i, extreme[i]);
        node->SetComponent(i, extreme[i]);
    }
    EXPECT_TRUE(Vec4Equal(position->AsVec4(), extreme));
    EXPECT_EQ(node->W(), -0.0f);
}

TEST(RefusedValues, CurveNodeComponentsMustBeFiniteWhenRead) {
    for (const char* cls : {"TLines", "TPolygon"}) {
        for (const char* component : {"X", "Y", "Z"}) {
            for (const char* value : kNotFinite) {
                SCOPED_TRACE(std::string(cls) + " " + component + " " + value);
                ExpectRefusedOnReading(
                    OneObject(cls, std::string("    Nodes = <\n      item\n        ") + component + " = " + value +
                                       "\n      end>\n"),
                    std::string("Nodes[0].") + component,
                    R"(T\w+\.)" + std::string(component) + " must be a finite number, not " + value);
            }
        }
    }
    // A node's own colour, alpha included.
    for (const char* component : {"Red", "Green", "Blue", "Alpha"}) {
        SCOPED_TRACE(component);
        ExpectRefusedOnReading(
            OneObject("TLines", std::string("    Nodes = <\n      item\n        Color.") + component + " = NAN\n      end>\n"),
            std::string("Nodes[0].Color.") + component,
            R"(TGLColor\.)" + std::string(component) + " must be a finite number, not NAN");
    }
}

struct TEdge {
    const char* cls;
    const char* path;          // dotted, from X
    const char* value;         // as written
    bool accepted;
    // A value set first, so that an edge that is also the default is not taken for no change.
    const char* from = "";
    const char* stored = "";   // what an accepted value becomes when not itself
    const char* prelude = "";  // lines before the value
};

const char* const kBlankImage = "    Material.Texture.ImageClassName = 'TGLBlankImage'\n";

// Each edge of each documented range: the end itself where the range includes it, and the nearest
// value beyond that a description can write.
const TEdge kEdges[] = {
    // glLightf's own ranges: 0..128 and 0..90 or 180, both ends included.
    {"TGLLightSource", "SpotExponent", "-0.001", false},
    {"TGLLightSource", "SpotExponent", "0", true, "1"},
    {"TGLLightSource", "SpotExponent", "128", true},
    {"TGLLightSource", "SpotExponent", "128.001", false},
    {"TGLLightSource", "SpotCutOff", "-0.001", false},
    {"TGLLightSource", "SpotCutOff", "0", true, "45"},
    {"TGLLightSource", "SpotCutOff", "90", true},
    {"TGLLightSource", "SpotCutOff", "90.001", false},
    {"TGLLightSource", "SpotCutOff", "179.999", false},
    {"TGLLightSource", "SpotCutOff", "180", true, "45"},
    {"TGLLightSource", "SpotCutOff", "180.001", false},
    {"TGLLightSource", "ConstAttenuation", "-0.001", false},
    {"TGLLightSource", "ConstAttenuation", "0", true, "2"},
    {"TGLLightSource", "ConstAttenuation", "3E38", true},
    {"TGLLightSource", "ConstAttenuation", "INF", false},
    {"TGLLightSource", "LinearAttenuation", "-0.001", false},
    {"TGLLightSource", "LinearAttenuation", "0", true, "2"},
    {"TGLLightSource", "LinearAttenuation", "INF", false},
    {"TGLLightSource", "QuadraticAttenuation", "-0.001", false},
    {"TGLLightSource", "QuadraticAttenuation", "0", true, "2"},
    {"TGLLightSource", "QuadraticAttenuation", "INF", false},
    // Greater than 0, 0 excluded; a scene scale of 0 and a focal length of 0 or less mean 1.
    {"TGLCamera", "DepthOfView", "0", false},
    {"TGLCamera", "DepthOfView", "1E-30", true},
    {"TGLCamera", "DepthOfView", "3E38", true},
    {"TGLCamera", "DepthOfView", "INF", false},
    {"TGLCamera", "SceneScale", "-0.001", false},
    {"TGLCamera", "SceneScale", "0", true, "2", "1"},
    {"TGLCamera", "SceneScale", "1E-30", true},
    {"TGLCamera", "SceneScale", "INF", false},
    {"TGLCamera", "FocalLength", "0", true, "", "1"},
    {"TGLCamera", "FocalLength", "-3E38", true, "", "1"},
    {"TGLCamera", "FocalLength", "3E38", true},
    {"TGLCamera", "FocalLength", "-INF", false},
    {"TLines", "LineWidth", "0", false},
    {"TLines", "LineWidth", "1E-30", true},
    {"TLines", "LineWidth", "INF", false},
    // GL_SHININESS: 0..128.
    {"TCube", "Material.FrontProperties.Shininess", "-1", false},
    {"TCube", "Material.FrontProperties.Shininess", "0", true, "1"},
    {"TCube", "Material.FrontProperties.Shininess", "128", true},
    {"TCube", "Material.FrontProperties.Shininess", "129", false},
    {"TCube", "Material.BackProperties.Shininess", "128", true},
    {"TCube", "Material.BackProperties.Shininess", "129", false},
    // A sphere's latitudes -90..90 and longitudes 0..360.
    {"TSphere", "Top", "-91", false},
    {"TSphere", "Top", "-90", true, "0"},
    {"TSphere", "Top", "90", true, "0"},
    {"TSphere", "Top", "91", false},
    {"TSphere", "Bottom", "-91", false},
    {"TSphere", "Bottom", "-90", true, "0"},
    {"TSphere", "Bottom", "90", true, "0"},
    {"TSphere", "Bottom", "91", false},
    {"TSphere", "Start", "-1", false},
    {"TSphere", "Start", "0", true, "10"},
    {"TSphere", "Start", "360", true},
    {"TSphere", "Start", "361", false},
    {"TSphere", "Stop", "0", true},
    {"TSphere", "Stop", "360", true, "10"},
    {"TSphere", "Stop", "361", false},
    // Clamped, not refused: a sprite's alpha to 0..1, a curve's node size of 0 or less to 1.
    {"TSprite", "AlphaChannel", "-0.001", true, "0.5", "0"},
    {"TSprite", "AlphaChannel", "0", true, "0.5"},
    {"TSprite", "AlphaChannel", "1", true, "0.5"},
    {"TSprite", "AlphaChannel", "1.001", true, "0.5", "1"},
    {"TLines", "NodeSize", "0", true, "2", "1"},
    {"TLines", "NodeSize", "1E-30", true},
    // Counts: the classes' own minimums are no errors; the maximum is included.
    {"TSphere", "Slices", "0", true, "5", "1"},
    {"TSphere", "Slices", "1024", true},
    {"TSphere", "Slices", "1025", false},
    {"TSphere", "Stacks", "0", true, "5", "1"},
    {"TSphere", "Stacks", "512", true},
    {"TSphere", "Stacks", "513", false},
    {"TTorus", "Rings", "0", true, "5", "2"},
    {"TTorus", "Rings", "1024", true},
    {"TTorus", "Rings", "1025", false},
    {"TTorus", "Sides", "0", true, "5", "3"},
    {"TTorus", "Sides", "512", true},
    {"TTorus", "Sides", "513", false},
    {"TCylinder", "Slices", "512", true},
    {"TCylinder", "Slices", "513", false},
    {"TCylinder", "Stacks", "128", true},
    {"TCylinder", "Stacks", "129", false},
    {"TCylinder", "Loops", "128", true},
    {"TCylinder", "Loops", "129", false},
    {"TDisk", "Slices", "512", true},
    {"TDisk", "Slices", "513", false},
    {"TDisk", "Loops", "128", true},
    {"TDisk", "Loops", "129", false},
    {"TPlane", "XTiles", "512", true},
    {"TPlane", "XTiles", "513", false},
    {"TPlane", "YTiles", "512", true},
    {"TPlane", "YTiles", "513", false},
    {"TLines", "Division", "0", true, "5", "1"},
    {"TLines", "Division", "1024", true},
    {"TLines", "Division", "1025", false},
    {"TPolygon", "Division", "1024", true},
    {"TPolygon", "Division", "1025", false},
    {"TCube", "Material.Texture.Image.Width", "8192", true, "", "", kBlankImage},
    {"TCube", "Material.Texture.Image.Width", "8193", false, "", "", kBlankImage},
    {"TCube", "Material.Texture.Image.Height", "8192", true, "", "", kBlankImage},
    {"TCube", "Material.Texture.Image.Height", "8193", false, "", "", kBlankImage},
};

TEST(RefusedValues, EveryBoundedPropertyAtEachEdgeOfItsRange) {
    for (const TEdge& edge : kEdges) {
        SCOPED_TRACE(std::string(edge.cls) + "." + edge.path + " = " + edge.value);
        const std::string first = *edge.from ? std::string("    ") + edge.path + " = " + edge.from + "\n" : "";
        const std::string line = first + "    " + edge.path + " = " + edge.value + "\n";
        const std::string storedText = *edge.stored ? edge.stored : edge.value;
        // From a description.
        if (edge.accepted) {
            try {
                TSceneDocument document(OneObject(edge.cls, edge.prelude + line), "hostile.desc");
                auto [object, name] = Holder(ObjectX(document), edge.path);
                const TPropertyValue read = Property(object, name).Get(*object);
                EXPECT_TRUE(SameValue(read, ValueOf(read, storedText))) << Text(read);
            } catch (const Exception& e) {
                ADD_FAILURE() << "refused: " << e.what();
            }
        } else {
            ExpectRefusedOnReading(OneObject(edge.cls, edge.prelude + line), edge.path, ".+");
        }
        // From code, on an object read with its defaults.
        TSceneDocument document(OneObject(edge.cls, edge.prelude), "hostile.desc");
        auto [object, name] = Holder(ObjectX(document), edge.path);
        const TPropertyInfo& property = Property(object, name);
        if (*edge.from) property.Set(*object, ValueOf(property.Get(*object), edge.from));
        const TPropertyValue before = property.Get(*object);
        const TPropertyValue value = ValueOf(before, edge.value);
        if (edge.accepted) {
            EXPECT_NO_THROW(property.Set(*object, value));
            EXPECT_TRUE(SameValue(property.Get(*object), ValueOf(before, storedText))) << Text(property.Get(*object));
        } else {
            EXPECT_ANY_THROW(property.Set(*object, value));
            EXPECT_TRUE(SameValue(property.Get(*object), before)) << "a refused value is not stored";
        }
    }
}

// The memory viewer's buffer sides, which no scene description sets: from code.
TEST(RefusedValues, MemoryViewerSidesUpToTheirMaximum) {
    TGLMemoryViewer viewer(nullptr);
    viewer.SetWidth(kMaxPixelBufferSide);
    viewer.SetHeight(kMaxPixelBufferSide);
    EXPECT_EQ(viewer.Width(), kMaxPixelBufferSide);
    EXPECT_EQ(viewer.Height(), kMaxPixelBufferSide);
    viewer.SetWidth(16);
    viewer.SetHeight(8);
    EXPECT_THROW(viewer.SetWidth(kMaxPixelBufferSide + 1), ERangeError);
    EXPECT_THROW(viewer.SetHeight(kMaxPixelBufferSide + 1), ERangeError);
    EXPECT_EQ(viewer.Width(), 16);
    EXPECT_EQ(viewer.Height(), 8);
}

}  // namespace
}  // namespace tovaro
