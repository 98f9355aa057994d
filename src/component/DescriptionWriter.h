// Writing the text description format (see DescriptionReader.h for the format itself).
//
// The writer stores a component, its published properties, the values its DefineProperties
// declares, and the components its GetChildren hook gives, nested, in that order. Only what the
// rules of Properties.h select is written, so a component at its defaults writes its header and
// `end`. Floats are written in the shortest form that reads back to the same bits. Output is
// deterministic: writing a tree, reading it back and writing again gives the same bytes.
//
// References are written by name relative to the root (a component owned by the root by its
// name, one further down as Owner.Name); a reference to an unnamed component or to one outside
// the root is not written. An event is written only when it is bound to a published method of the
// root.
#pragma once

#include <string>

#include <tovaro/component/Component.h>

namespace tovaro {

// Writes a component tree as a text description (see above for what is written and how).
class TDescriptionWriter {
public:
    // Nesting beyond the reader's limit cannot be read back and is refused (EStreamError).
    static constexpr int kMaxNesting = 256;

    // root names references and handlers; instance when null.
    std::string WriteComponent(TComponent& instance, TComponent* root = nullptr);
};

// Shorthand for TDescriptionWriter.
std::string WriteDescription(TComponent& instance, TComponent* root = nullptr);

}  // namespace tovaro
