// Descriptions written to hurt, read the way the tools read them (TSceneDocument): counts that
// would multiply drawing work without end, values OpenGL would refuse, deep nesting and very many
// objects. Each either ends in one line naming the file, the line and column and the property
// (with the range it accepts), or reads with the value it gave; none may take long or much memory.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "common/SceneDocument.h"
#include <tovaro/component/Properties.h>
#include <tovaro/core/GLLimits.h>
#include <tovaro/scene/GLScene.h>

namespace tovaro {
namespace {

// A scene with one object X of class cls whose body is the given lines.
std::string OneObject(const std::string& cls, const std::string& body) {
    return "object S: TGLScene\n  object X: " + cls + "\n" + body + "  end\nend\n";
}

// The published value of X.path (dotted) as text, through the property table.
std::string ValueText(const TSceneDocument& document, const std::string& path) {
    TPersistent* object = document.Root()->FindComponent("X");
    std::string_view rest = path;
    for (std::size_t dot; (dot = rest.find('.')) != std::string_view::npos; rest.remove_prefix(dot + 1))
        object = FindPublishedProperty(*object, std::string(rest.substr(0, dot)))->GetObject(*object);
    const TPropertyValue v = FindPublishedProperty(*object, std::string(rest))->Get(*object);
    if (auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (auto* f = std::get_if<float>(&v)) return std::to_string(*f);
    return "?";
}

void ExpectOneLineError(const std::string& text, const std::string& pattern) {
    try {
        TSceneDocument document(text, "hostile.desc");
        ADD_FAILURE() << "read without error";
    } catch (const EReadError& e) {
        const std::string message = e.what();
        EXPECT_TRUE(std::regex_match(message, std::regex(pattern))) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

struct TBound {
    const char* cls;
    const char* property;  // as written in the description, possibly a dotted path
    std::int64_t max;
    const char* prelude = "";  // lines before the value (to choose an image class, ...)
};

// Every count that multiplies vertices or pixels: the maximum reads, one more is refused at its
// line and column with the range in the message.
TEST(HostileDescriptions, CountsReadUpToTheirMaximumAndNoFurther) {
    const TBound bounds[] = {
        {"TSphere", "Slices", kMaxSphereSlices},
        {"TSphere", "Stacks", kMaxSphereStacks},
        {"TCylinder", "Slices", kMaxQuadricSlices},
        {"TCylinder", "Stacks", kMaxQuadricStacks},
        {"TCylinder", "Loops", kMaxQuadricLoops},
        {"TCone", "Slices", kMaxQuadricSlices},
        {"TAnnulus", "Stacks", kMaxQuadricStacks},
        {"TArrowLine", "Loops", kMaxQuadricLoops},
        {"TDisk", "Slices", kMaxQuadricSlices},
        {"TDisk", "Loops", kMaxQuadricLoops},
        {"TTorus", "Rings", kMaxTorusRings},
        {"TTorus", "Sides", kMaxTorusSides},
        {"TPlane", "XTiles", kMaxPlaneTiles},
        {"TPlane", "YTiles", kMaxPlaneTiles},
        {"TLines", "Division", kMaxCurveDivision},
        {"TPolygon", "Division", kMaxCurveDivision},
        {"TCube", "Material.Texture.Image.Width", kMaxPixelBufferSide,
         "    Material.Texture.ImageClassName = 'TGLBlankImage'\n"},
        {"TCube", "Material.Texture.Image.Height", kMaxPixelBufferSide,
         "    Material.Texture.ImageClassName = 'TGLBlankImage'\n"},
    };
    for (const TBound& b : bounds) {
        SCOPED_TRACE(std::string(b.cls) + "." + b.property);
        const std::string at = std::to_string(b.max), past = std::to_string(b.max + 1);
        {
            TSceneDocument document(OneObject(b.cls, b.prelude + std::string("    ") + b.property + " = " + at + "\n"),
                                    "hostile.desc");
            EXPECT_EQ(ValueText(document, b.property), at);
        }
        const std::string leaf = std::string(b.property).substr(std::string(b.property).rfind('.') + 1);
        const int line = *b.prelude ? 4 : 3;
        const std::size_t column = 5 + std::string(b.property).size() + 3;
        ExpectOneLineError(OneObject(b.cls, b.prelude + std::string("    ") + b.property + " = " + past + "\n"),
                           "hostile\\.desc, line " + std::to_string(line) + ", column " + std::to_string(column) +
                               ": X\\." + b.property + ": T\\w+\\." + leaf + " must be at most " + at + ", not " +
                               past);
    }
}

TEST(HostileDescriptions, TheReportedHangsEndAtOnceWithOneLine) {
    ExpectOneLineError(OneObject("TSphere", "    Slices = 2000000000\n    Stacks = 2000000000\n"),
                       R"(hostile\.desc, line 3, column 14: X\.Slices: TSphere\.Slices must be at most 1024, not 2000000000)");
    ExpectOneLineError(OneObject("TGLCamera", "    DepthOfView = -1\n"),
                       R"(hostile\.desc, line 3, column 19: X\.DepthOfView: TGLCamera\.DepthOfView must be a finite number greater than 0, not -1)");
    // A memory viewer's buffer is as large as its sides.
    ExpectOneLineError("object F: TForm1\n  object X: TGLMemoryViewer\n    Width = 1000000\n  end\n"
                       "  object S: TGLScene\n  end\nend\n",
                       R"(hostile\.desc, line 3, column 13: X\.Width: TGLMemoryViewer\.Width must be at most 8192, not 1000000)");
}

struct TValueCase {
    const char* cls;
    const char* line;     // "Prop = value"
    const char* message;  // expected after "hostile.desc, line 3, column N: X."; empty: accepted
};

// Values OpenGL would refuse (GL_INVALID_VALUE) or that leave no meaningful frame, and their
// neighbours that it accepts.
TEST(HostileDescriptions, ValuesOpenGLWouldRefuseAreReadErrors) {
    const TValueCase cases[] = {
        {"TGLCamera", "DepthOfView = 0", R"(DepthOfView: TGLCamera\.DepthOfView must be a finite number greater than 0, not 0)"},
        {"TGLCamera", "DepthOfView = INF", R"(DepthOfView: .* greater than 0, not INF)"},
        {"TGLCamera", "DepthOfView = 0.001", ""},
        {"TGLCamera", "SceneScale = -2", R"(SceneScale: TGLCamera\.SceneScale must be a finite number greater than 0, not -2)"},
        {"TGLCamera", "SceneScale = NAN", R"(SceneScale: .* not NAN)"},
        {"TGLCamera", "SceneScale = 0", ""},  // stored as 1
        {"TGLCamera", "FocalLength = INF", R"(FocalLength: TGLCamera\.FocalLength must be a finite number, not INF)"},
        {"TGLCamera", "FocalLength = -5", ""},  // stored as 1
        {"TGLLightSource", "SpotCutOff = 91", R"(SpotCutOff: TGLLightSource\.SpotCutOff must be in 0\.\.90, not 91)"},
        {"TGLLightSource", "SpotCutOff = -1", R"(SpotCutOff: .* in 0\.\.90, not -1)"},
        {"TGLLightSource", "SpotCutOff = 179.5", R"(SpotCutOff: .* in 0\.\.90, not 179\.5)"},
        {"TGLLightSource", "SpotCutOff = 90", ""},
        {"TGLLightSource", "SpotCutOff = 180", ""},
        {"TGLLightSource", "SpotExponent = -1", R"(SpotExponent: TGLLightSource\.SpotExponent must be in 0\.\.128, not -1)"},
        {"TGLLightSource", "SpotExponent = 129", R"(SpotExponent: .* in 0\.\.128, not 129)"},
        {"TGLLightSource", "SpotExponent = 128", ""},
        {"TGLLightSource", "ConstAttenuation = -0.5", R"(ConstAttenuation: TGLLightSource\.ConstAttenuation must be a finite number of at least 0, not -0\.5)"},
        {"TGLLightSource", "LinearAttenuation = -1", R"(LinearAttenuation: .* at least 0, not -1)"},
        {"TGLLightSource", "QuadraticAttenuation = NAN", R"(QuadraticAttenuation: .* at least 0, not NAN)"},
        {"TGLLightSource", "QuadraticAttenuation = 0", ""},
        {"TCube", "Position.X = NAN", R"(Position\.X: TGLCoordinates\w*\.X must be a finite number, not NAN)"},
        {"TCube", "Position.Coordinates = {0000C07F000000000000000000000000}",
         R"(Position\.Coordinates: TGLCoordinates\w*\.Coordinates must be a finite number, not NAN)"},
        {"TCube", "Scale.Coordinates = {0000807F0000803F0000803F00000000}", R"(Scale\.Coordinates: .* not INF)"},
        {"TCube", "Material.FrontProperties.Diffuse.Color = {0000000000000000000080FF0000803F}",
         R"(Material\.FrontProperties\.Diffuse\.Color: TGLColor\.Color must be a finite number, not -INF)"},
        {"TCube", "Material.FrontProperties.Emission.Red = INF", R"(Material\.FrontProperties\.Emission\.Red: TGLColor\.Red .* not INF)"},
        {"TCube", "Material.FrontProperties.Shininess = 129", R"(Material\.FrontProperties\.Shininess: .*0\.\.128.*)"},
        {"TCube", "Material.FrontProperties.Shininess = -1", R"(Material\.FrontProperties\.Shininess: .*)"},
        {"TCube", "Material.FrontProperties.Shininess = 128", ""},
        {"TLines", "LineWidth = 0", R"(LineWidth: TLines\.LineWidth must be a finite number greater than 0, not 0)"},
        {"TLines", "LineWidth = 0.5", ""},
    };
    for (const TValueCase& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " " + c.line);
        const std::string text = OneObject(c.cls, std::string("    ") + c.line + "\n");
        if (!*c.message) {
            EXPECT_NO_THROW(TSceneDocument(text, "hostile.desc"));
            continue;
        }
        // A value is placed at its first character; binary data, which its object decodes, at
        // the property's name.
        const std::string line = c.line;
        const std::size_t column = line.find("{") != std::string::npos ? 5 : 5 + line.find('=') + 2;
        ExpectOneLineError(text, "hostile\\.desc, line 3, column " + std::to_string(column) + ": X\\." + c.message);
    }
}

TEST(HostileDescriptions, CurveNodesMustBeFinite) {
    ExpectOneLineError(OneObject("TLines", "    Nodes = <\n      item\n        X = 1\n        Y = NAN\n      end>\n"),
                       R"(hostile\.desc, line 6, column 13: X\.Nodes\[0\]\.Y: TGLLinesNode\.Y must be a finite number, not NAN)");
}

// The drawn division of a curve shrinks with its number of nodes, never below one.
TEST(HostileDescriptions, LongCurvesAreDrawnCoarser) {
    const struct {
        std::int64_t nodes;
        std::int32_t division, drawn;
    } cases[] = {
        {2, 10, 10},
        {2, kMaxCurveDivision, kMaxCurveDivision},
        {1025, 1024, 1024},                        // 1024 spans x 1024 = 2^20 exactly
        {1026, 1024, 1023},
        {100001, 1024, 10},                        // 2^20 / 100000
        {kMaxCurveVertices * 4, 1024, 1},
        {0, 5, 5},
        {5, 0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CurveDivision(c.nodes, c.division), c.drawn) << c.nodes << " nodes, division " << c.division;
        if (c.drawn > 1) {
            EXPECT_LE((c.nodes - 1) * c.drawn, kMaxCurveVertices);
        }
    }
}

// Objects nested far deeper than any scene needs are refused by the parser, before anything is
// created; the deepest accepted nesting reads and frees.
TEST(HostileDescriptions, DeepNestingIsRefusedAndTheDeepestAllowedReads) {
    const auto nested = [](int levels) {
        std::string text = "object S: TGLScene\n";
        for (int i = 0; i < levels; ++i) text += "object D" + std::to_string(i) + ": TDummyCube\n";
        for (int i = 0; i < levels; ++i) text += "end\n";
        return text + "end\n";
    };
    ExpectOneLineError(nested(5000), R"(hostile\.desc, line 257, column 1: Nesting deeper than 256 levels)");
    TSceneDocument document(nested(255), "hostile.desc");
    TGLBaseSceneObject* deepest = document.Scene()->ObjectRoot();
    int depth = 0;
    while (deepest->ChildCount() > 0) {
        deepest = deepest->ChildAt(0);
        ++depth;
    }
    EXPECT_EQ(depth, 255);
}

// A hundred thousand objects side by side read and free; only a component model whose name look-up
// and free-notification do not grow with the number of siblings finishes this in seconds.
TEST(HostileDescriptions, AHundredThousandEmptyObjectsRead) {
    const int count = 100000;
    std::string text = "object S: TGLScene\n";
    text.reserve(std::size_t(count) * 40);
    for (int i = 0; i < count; ++i) text += "  object D" + std::to_string(i) + ": TDummyCube\n  end\n";
    text += "end\n";
    TSceneDocument document(text, "hostile.desc");
    EXPECT_EQ(document.Scene()->ObjectRoot()->ChildCount(), count);
    EXPECT_EQ(document.Scene()->ObjectRoot()->ChildAt(count - 1)->Name(), "D" + std::to_string(count - 1));
}

}  // namespace
}  // namespace tovaro
