// Reading the text description format: a component tree from `object Name: TClass ... end`.
//
//   object Form1: TForm1
//     Caption = 'Tovaro'
//     OnKeyPress = FormKeyPress
//     object GLScene1: TGLScene
//       object DummyCube1: TDummyCube
//         Position.Coordinates = {0000404000004040000040400000803F}
//         CubeSize = 1
//       end
//     end
//     object GLCamera1: TGLCamera
//       TargetObject = DummyCube1
//     end
//   end
//
// Values: integers (decimal or $hex), floats (shortest round-trip form, INF, -INF, NAN), strings
// ('it''s', #13#10 character codes, UTF-8 text), True/False, enumeration values by name, sets
// [a, b], binary data {hex} (may span lines), collections <item ... end>, lists ( ... ) for
// DefineProperty values, component references by name (Owner.Name across roots) and event
// handlers by the root's method name. A property path may go through sub-objects with dots.
//
// The whole text is parsed first; then every nested component is created owned by the root, with
// csLoading set, its name, its parent component (SetParentComponent with the enclosing
// component), its properties in stored order and its nested components. References and event
// handlers are bound after everything exists, so their order in the text does not matter. Last,
// Loaded runs on the root and every created component in creation order.
//
// A description is outside input. Anything wrong with it (syntax, unknown class or property, a
// value of the wrong kind or out of range, bad hex, an unterminated block or string, nesting
// deeper than kMaxNesting, a reference to a name that does not exist, an error raised by a setter
// or by Loaded) raises EReadError whose message starts with the line and column, and frees every
// component created so far. Property values already given to an existing root stay as read.
//
// Every class named must be registered in this program: a form's description names the form's
// own class (TForm1 above) and its controls, which a program that only wants the scene does not
// have. TSceneDocument (<tovaro/scene/SceneDocument.h>) reads such a description: it skips the
// components whose classes it does not know, keeps their text, and writes it back unchanged.
#pragma once

#include <string>
#include <string_view>

#include <tovaro/component/Component.h>

namespace tovaro {

namespace description {
struct TObjectNode;
}

// Appended to the message "Class X not found" of an unknown class.
inline constexpr const char* kUnknownClassHint =
    "; to read descriptions with classes this program does not know, use TSceneDocument";

class TDescriptionReader {
public:
    // Nested objects, collections and lists deeper than this are refused.
    static constexpr int kMaxNesting = 256;

    // sourceName, when given, prefixes every message ("main.desc, line 3, column 7: ...").
    explicit TDescriptionReader(std::string_view text, std::string sourceName = {});

    // Reads the description of instance. The header's class must be instance's class or one of
    // its ancestors; its name becomes instance's name. Nested components are created owned by
    // root (instance when null), and references and handlers resolve against root.
    void ReadComponent(TComponent& instance, TComponent* root = nullptr);
    // Creates the component the header names, without owner, and reads it.
    TComponentPtr<TComponent> ReadRootComponent();

    // The same from a description parsed beforehand (ParseDescription), for a caller that reads
    // only part of it or leaves some of it out; messages give the positions the nodes carry.
    void ReadComponent(const description::TObjectNode& node, TComponent& instance, TComponent* root = nullptr);
    TComponentPtr<TComponent> ReadRootComponent(const description::TObjectNode& node);

private:
    std::string_view mText;
    std::string mSourceName;
};

// The folder (ending in '/') of the description a reader is reading on this thread, when its
// source name is the path of a file; empty otherwise and outside reading. Components that name
// other files take relative names from there while they are read.
const std::string& DescriptionSourceFolder();

// Shorthands for TDescriptionReader.
void ReadDescription(std::string_view text, TComponent& instance, TComponent* root = nullptr);
TComponentPtr<TComponent> ReadRootDescription(std::string_view text);

}  // namespace tovaro
