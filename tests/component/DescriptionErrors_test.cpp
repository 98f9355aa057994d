// Malformed and hostile descriptions: each ends in EReadError naming the line and the cause, and
// leaves nothing behind.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "DescriptionFixture.h"
#include <tovaro/component/DescriptionReader.h>

namespace tovaro::dt {
namespace {

// Feeds broken texts from a table through one parameterized test, which matches the start of the
// error message against the expected line and its body against a fragment. The separate tests
// after it cover the nesting limit, a root the reader creates itself, exact line and column
// positions, binary decoding and an exception thrown from Loaded. Leaks are found through the
// global gLiveComponents: a test notes the count before it creates anything and compares
// differences, so the count need not start at zero.
struct BadCase {
    // Also the source of the generated test name, so two titles must still differ once their
    // punctuation and blanks have become underscores.
    const char* title;
    std::string text;
    const char* fragment;  // expected in the message
    // Counted from 1 and taken where the reader stops, which can be a line after the mistake: a
    // value missing at a line's end is noticed at the next token.
    int line;
};

std::string Nested(int depth) {
    std::string text = "object F: TDtForm\n";
    for (int i = 0; i < depth; ++i) text += "object O" + std::to_string(i) + ": TDtSceneObject\n";
    for (int i = 0; i < depth; ++i) text += "end\n";
    return text + "end\n";
}

std::string NestedItems(int depth) {
    std::string text = "object F: TDtForm\nobject T: TDtTimer\nItems = <";
    for (int i = 0; i < depth; ++i) text += "item SubItems = <";
    for (int i = 0; i < depth; ++i) text += "> end";
    return text + ">\nend\nend\n";
}

const std::string kHead = "object F: TDtForm\n";  // line 1

const BadCase kBadCases[] = {
    {"empty", "", "'object' expected", 1},
    {"not an object", "thing F: TDtForm\nend\n", "'object' expected", 1},
    {"unknown class", kHead + "  object X: TNoSuchClass\n  end\nend\n", "Class TNoSuchClass not found", 2},
    {"class that is no component", kHead + "  object X: TDtMaterial\n  end\nend\n", "is not a component class", 2},
    {"root class mismatch", "object F: TDtTimer\nend\n", "cannot be read into a TDtForm", 1},
    {"unknown property", kHead + "  Colour = 'x'\nend\n", "TDtForm has no property Colour", 2},
    {"unknown sub-object", kHead + "  object S: TDtSceneObject\n    Material.Back.Color = {00}\n  end\nend\n",
     "TDtMaterial has no property Back", 3},
    {"path through a scalar", kHead + "  object S: TDtSceneObject\n    Visible.X = 1\n  end\nend\n",
     "Visible is not an object property", 3},
    {"value for an object", kHead + "  object S: TDtSceneObject\n    Material = 1\n  end\nend\n",
     "an object property takes no value", 3},
    {"string for an integer", kHead + "  object T: TDtTimer\n    Interval = '5'\n  end\nend\n", "integer expected", 3},
    {"float for an integer", kHead + "  object T: TDtTimer\n    Interval = 1.5\n  end\nend\n", "integer expected", 3},
    {"integer too large for the type", kHead + "  object T: TDtTimer\n    Interval = 4294967296\n  end\nend\n",
     "out of range", 3},
    {"negative for unsigned", kHead + "  object T: TDtTimer\n    Interval = -1\n  end\nend\n", "out of range", 3},
    {"huge integer", kHead + "  object T: TDtTimer\n    Interval = 99999999999999999999999999\n  end\nend\n",
     "out of range", 3},
    {"huge float", kHead + "  object D: TDtDummyCube\n    CubeSize = 1e39\n  end\nend\n", "out of range for a single", 3},
    {"float underflow", kHead + "  object D: TDtDummyCube\n    CubeSize = 1e-50\n  end\nend\n", "out of range", 3},
    {"huge exponent", kHead + "  object D: TDtDummyCube\n    CubeSize = 1e99999999999999999999\n  end\nend\n",
     "out of range", 3},
    {"bad number", kHead + "  object D: TDtDummyCube\n    CubeSize = 1.5x\n  end\nend\n", "Invalid number", 3},
    {"boolean expected", kHead + "  object T: TDtTimer\n    Enabled = 1\n  end\nend\n", "True or False expected", 3},
    {"unknown enumeration value", kHead + "  object S: TDtSceneObject\n    Material.BlendingMode = bmMagic\n  end\nend\n",
     "invalid value bmMagic", 3},
    {"unknown set element", kHead + "  object C: TDtCylinder\n    Parts = [cySides, cyRound]\n  end\nend\n",
     "invalid set element cyRound", 3},
    {"unterminated set", kHead + "  object C: TDtCylinder\n    Parts = [cySides\n  end\nend\n", "',' or ']' expected", 4},
    {"bad hex digit", kHead + "  object S: TDtSceneObject\n    Position.Coordinates = {00G0}\n  end\nend\n",
     "Invalid hexadecimal digit 'G'", 3},
    {"odd hex digits", kHead + "  object S: TDtSceneObject\n    Position.Coordinates = {000}\n  end\nend\n",
     "Odd number of hexadecimal digits", 3},
    {"unterminated binary", kHead + "  object S: TDtSceneObject\n    Position.Coordinates = {0000\n", "Unterminated binary data",
     3},
    {"short binary", kHead + "  object S: TDtSceneObject\n    Position.Coordinates = {0000803F}\n  end\nend\n",
     "Stream read error", 3},
    {"binary for a number", kHead + "  object D: TDtDummyCube\n    CubeSize = {0000}\n  end\nend\n", "number expected", 3},
    {"number for binary", kHead + "  object S: TDtSceneObject\n    Position.Coordinates = 1\n  end\nend\n",
     "binary data {...} expected", 3},
    {"unterminated string", kHead + "  Caption = 'abc\nend\n", "Unterminated string", 2},
    {"string to end of text", kHead + "  Caption = 'abc", "Unterminated string", 2},
    {"character code missing", kHead + "  Caption = #\nend\n", "Character code expected", 2},
    {"character code too large", kHead + "  Caption = #1114112\nend\n", "Character code out of range", 2},
    {"surrogate code", kHead + "  Caption = #$D800\nend\n", "Character code out of range", 2},
    {"unterminated block", kHead + "  object T: TDtTimer\n", "the block opened at line 2 is not closed", 3},
    {"unterminated root", kHead + "  Caption = 'x'\n", "the block opened at line 1 is not closed", 3},
    {"text after the end", kHead + "end\nobject G: TDtForm\nend\n", "End of description expected", 3},
    {"missing equals", kHead + "  Caption 'x'\nend\n", "'=' expected after Caption", 2},
    {"missing value", kHead + "  Caption =\nend\n", "Value expected", 3},
    {"nothing after equals", kHead + "  Caption =", "Value expected", 2},
    {"stray symbol", kHead + "  ]\nend\n", "Property name, 'object' or 'end' expected", 2},
    {"stray character", kHead + "  Caption = 'x' ;\nend\n", "Unexpected character ';'", 2},
    {"control character", kHead + "\x01\nend\n", "Unexpected character #1", 2},
    {"unterminated collection", kHead + "  object T: TDtTimer\n    Items = <\n      item\n", "the item opened at line 4 is not closed", 5},
    {"item expected", kHead + "  object T: TDtTimer\n    Items = < thing end>\n  end\nend\n", "'item' or '>' expected", 3},
    {"collection expected", kHead + "  object T: TDtTimer\n    Items = 3\n  end\nend\n", "collection <...> expected", 3},
    {"unresolved reference", kHead + "  object C: TDtCamera\n    TargetObject = Nowhere\n  end\nend\n",
     "unresolved reference to Nowhere", 3},
    {"reference of the wrong class", kHead + "  object T: TDtTimer\n  end\n  object C: TDtCamera\n    TargetObject = T\n  end\nend\n",
     "a TDtTimer is not a TDtSceneObject", 5},
    {"reference that is a number", kHead + "  object C: TDtCamera\n    TargetObject = 3\n  end\nend\n",
     "component name expected", 3},
    {"unknown handler", kHead + "  object T: TDtTimer\n    OnTimer = NoSuchMethod\n  end\nend\n",
     "TDtForm publishes no method NoSuchMethod", 3},
    {"handler with other parameters", kHead + "  object T: TDtTimer\n    OnTimer = CountChanged\n  end\nend\n",
     "does not match the event's parameters", 3},
    {"invalid component name", kHead + "  object 1X: TDtTimer\n  end\nend\n", "Invalid number", 2},
    {"duplicate component name", kHead + "  object T: TDtTimer\n  end\n  object t: TDtTimer\n  end\nend\n",
     "A component named t already exists", 4},
    {"dotted component name", kHead + "  object A.B: TDtTimer\n  end\nend\n", "Component name or class name expected", 2},
    {"setter refuses the value", kHead + "  object S: TDtSceneObject\n    Start = -1.0\n  end\nend\n",
     "S.Start: Start must not be negative", 3},
    {"invalid name through the Name property", kHead + "  object T: TDtTimer\n    Tag = 1\n    Name = 'T 2'\n  end\nend\n",
     "'T 2' is not a valid component name", 4},
    {"defined list not read to its end", kHead + "  object T: TDtTimer\n    Lines = ('a' 3)\n  end\nend\n",
     "string expected, found an integer", 3},
    {"defined list expected", kHead + "  object T: TDtTimer\n    Lines = 'a'\n  end\nend\n", "list (...) expected", 3},
    {"deep nesting", Nested(300), "Nesting deeper than 256 levels", 257},
    {"deep collections", NestedItems(300), "Nesting deeper than 256 levels", 3},
};

class DescriptionErrors : public ::testing::TestWithParam<BadCase> {};

// Reads into a form that already owns a component, so the cleanup has to tell what the read
// created from what was there. An exception of another type is not caught here and fails the test
// as well.
TEST_P(DescriptionErrors, EndInAReadErrorWithLineAndCauseAndLeaveNothingBehind) {
    const BadCase& c = GetParam();
    // Taken before the form exists: the form and the timer raise the count to live + 2, and
    // freeing the timer brings it to live + 1.
    int live = gLiveComponents;
    TDtForm form;
    auto* before = new TDtTimer(&form);  // was there before the read: must survive it
    before->SetName("Before");
    try {
        ReadDescription(c.text, form);
        ADD_FAILURE() << "no error for: " << c.title;
    } catch (const EReadError& e) {
        std::string message = e.what();
        EXPECT_NE(message.find(c.fragment), std::string::npos) << c.title << ": " << message;
        std::string line = "Line " + std::to_string(c.line) + ",";
        EXPECT_EQ(message.rfind(line, 0), 0u) << c.title << ": " << message;
    }
    // ASSERT rather than EXPECT: if the count is wrong, the test must stop before it indexes the
    // list and frees the timer.
    ASSERT_EQ(form.ComponentCount(), 1) << c.title;
    EXPECT_EQ(form.Components(0), before);
    // A failed read must also leave the loading and reading states, or the surviving form would go
    // on behaving as if a read were in progress.
    EXPECT_FALSE(form.IsLoading());
    EXPECT_FALSE(form.ComponentState().Contains(csReading));
    // Freed by hand while the form is still alive, so that the count below shows the form alone
    // and anything above that is a leak.
    before->Free();
    EXPECT_EQ(gLiveComponents, live + 1) << c.title;  // only the form itself
}

INSTANTIATE_TEST_SUITE_P(Table, DescriptionErrors, ::testing::ValuesIn(kBadCases),
                         [](const ::testing::TestParamInfo<BadCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name and rejects duplicates, so "unknown sub-object"
                             // becomes "unknown_sub_object".
                             std::string name;
                             for (char ch : std::string(info.param.title))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// The accepting side of the limit: 255 objects plus the form make exactly 256 levels. The count is
// 255 because the form owns the objects at every depth, not just the outermost one.
TEST(DescriptionLimits, NestingUpToTheLimitIsRead) {
    TDtForm form;
    ReadDescription(Nested(255), form);  // the form's block is level 1
    EXPECT_EQ(form.ComponentCount(), 255);
}

// The caller gets no root back when the read throws, so the reader has to free it. The first text
// fails inside T, when the form and the timer already exist; the second fails on the root's class
// name, before there is a root.
TEST(DescriptionLimits, ReadRootComponentFreesItsRootOnError) {
    int live = gLiveComponents;
    EXPECT_THROW(ReadRootDescription("object F: TDtForm\n  object T: TDtTimer\n    Interval = 'x'\n  end\nend\n"),
                 EReadError);
    EXPECT_THROW(ReadRootDescription("object F: TNoSuchClass\nend\n"), EReadError);
    EXPECT_EQ(gLiveComponents, live);
}

TEST(DescriptionLimits, SourceNameLeadsTheMessage) {
    TDtForm form;
    try {
        TDescriptionReader("object F: TDtForm\n  Caption = 3\nend\n", "main.desc").ReadComponent(form);
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("main.desc, line 2, column 13: F.Caption: string expected", 0), 0u)
            << e.what();
    }
}

// Long runs of blanks, names and hex digits are scanned many characters at a time: the positions
// of what follows them must come out as if counted one by one.
TEST(DescriptionLimits, PositionsAfterLongRunsAreExact) {
    // Unlike BadCase, this holds the complete message, since a column that is off by one has to
    // fail.
    struct Case {
        const char* title;
        std::string text;
        const char* message;
    };
    const std::string timer = "object F: TDtForm\n  object T: TDtTimer\n";
    // In the first case '{' is at column 12 and the 32 good digits fill columns 13 to 44, which
    // puts Z at 45. An odd digit count is known only at the closing brace but is reported at the
    // opening one, hence column 12. A lone carriage return ends a line, a carriage return with
    // line feed ends just one, and a tab counts as one column.
    const Case cases[] = {
        {"bad digit after whole blocks", timer + "    Data = {000102030405060708090A0B0C0D0E0FZ0}\n  end\nend\n",
         "Line 3, column 45: Invalid hexadecimal digit 'Z'"},
        {"bad digit inside the first block", timer + "    Data = {0001020304050x0708090A0B0C0D0E0F}\n  end\nend\n",
         "Line 3, column 26: Invalid hexadecimal digit 'x'"},
        {"bad digit after a line break", timer + "    Data = {000102030405060708090A0B0C0D0E0F\n      0g}\n  end\nend\n",
         "Line 4, column 8: Invalid hexadecimal digit 'g'"},
        {"a pair split by a blank, then odd", timer + "    Data = {000102030405060708090A0B0C0D0E0 F1}\n  end\nend\n",
         "Line 3, column 12: Odd number of hexadecimal digits in binary data"},
        {"after a long dotted name", timer + "    Material.FrontProperties.Ambient 1\n  end\nend\n",
         "Line 3, column 38: '=' expected after Material.FrontProperties.Ambient"},
        {"after deep indentation", timer + "                                        ;\n  end\nend\n",
         "Line 3, column 41: Unexpected character ';'"},
        {"after a tab and a lone carriage return", "object F: TDtForm\r  object T: TDtTimer\r\n\t  ;\n",
         "Line 3, column 4: Unexpected character ';'"},
        {"after quotes and character codes", timer + "    Caption = 'it''s'#13#10'x' ;\n  end\nend\n",
         "Line 3, column 32: Unexpected character ';'"},
        {"after a binary spanning lines", timer + "    Data = {000102030405060708090A0B0C0D0E0F\n      1011} ;\n  end\nend\n",
         "Line 4, column 13: Unexpected character ';'"},
    };
    for (const Case& c : cases) {
        TDtForm form;
        try {
            ReadDescription(c.text, form);
            ADD_FAILURE() << "no error for: " << c.title;
        } catch (const EReadError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.title;
        }
    }
}

// Reads the same 40 bytes from upper-case, lower-case and broken-up digits and expects identical
// data from all three.
TEST(DescriptionLimits, BinaryDataReadsAlikeInBothCasesAndAcrossBlanks) {
    std::vector<std::uint8_t> expected;
    // The cast keeps the low 8 bits, so the values wrap: i = 6 gives 233, and i = 7 gives 270,
    // stored as 14. This spreads them over both hex digits.
    for (int i = 0; i < 40; ++i) expected.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    std::string upper;
    static const char kHex[] = "0123456789ABCDEF";
    for (std::uint8_t b : expected) {
        // High half first, so the first byte, 11, is written "0B".
        upper += kHex[b >> 4];
        upper += kHex[b & 15];
    }
    std::string lower = upper;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::string spaced;  // a blank and a line break inside pairs and between them
    for (std::size_t i = 0; i < upper.size(); ++i) {
        spaced += upper[i];
        // After index 6 seven digits are out, so the blank splits a pair; the break after index 20
        // splits another. After index 41 there are 42 digits, so that break falls between pairs.
        if (i == 6) spaced += ' ';
        if (i == 20) spaced += "\n   ";
        if (i == 41) spaced += "\r\n";
    }
    for (const std::string& digits : {upper, lower, spaced}) {
        TDtForm form;
        ReadDescription("object F: TDtForm\n  object T: TDtTimer\n    Data = {" + digits + "}\n  end\nend\n", form);
        auto* t = dynamic_cast<TDtTimer*>(form.FindComponent("T"));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->data, expected) << digits;
    }
}

// Here the text itself is valid and the failure comes after parsing, when T has been read
// completely. T must still be freed, and the setter-style exception must arrive as an EReadError
// naming the component.
TEST(DescriptionLimits, LoadedFailureFreesWhatWasCreated) {
    struct TFailing : public TDtForm {
        using TDtForm::TDtForm;
        void Loaded() override { throw EInvalidPropertyValue("no context"); }
    };
    int live = gLiveComponents;
    {
        // Lives in an inner block so that it is destroyed before the final count, which can then
        // be compared with live itself.
        TFailing form;
        try {
            ReadDescription("object F: TDtForm\n  object T: TDtTimer\n  end\nend\n", form);
            FAIL();
        } catch (const EReadError& e) {
            EXPECT_NE(std::string(e.what()).find("Error in Loaded of F: no context"), std::string::npos) << e.what();
        }
        EXPECT_EQ(form.ComponentCount(), 0);
    }
    EXPECT_EQ(gLiveComponents, live);
}

}  // namespace
}  // namespace tovaro::dt
