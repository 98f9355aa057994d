// A cheap look at a glTF file's JSON before the import library parses it. The library's JSON
// parser and its node import both recurse, one call per level, so a file nesting deeply enough
// ends the process with a stack overflow; and a node listed as the child of several nodes is
// imported once per path to it, which a few kilobytes of JSON can make astronomically many. The
// scan walks the text without recursion and measures both, and it counts the materials the file
// itself defines (the library adds a stand-in of its own after them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovaro {

// Limits on what a glTF file may hold. The depths are far beyond what exporters write (a few
// levels of JSON, node trees of a few dozen) and far within what the stack holds.
inline constexpr size_t kMaxGltfJsonDepth = 128;
inline constexpr size_t kMaxGltfNodeDepth = 256;
// Nodes as the library imports them: a node that is a child of two nodes counts twice.
inline constexpr uint64_t kMaxGltfNodeInstances = 1u << 20;

struct TGltfScan {
    // Empty when the file is within the limits, else why not (one line).
    std::string refusal;
    // The length of the top-level "materials" (an array in glTF 2, an object in glTF 1).
    size_t materials = 0;
};

// json is the whole .gltf file or the JSON chunk of a .glb. Text that is not JSON is left to the
// library's own errors: only what the scan has read so far is judged.
TGltfScan ScanGltfJson(std::string_view json);
// The JSON chunk of a binary glTF (version 1 or 2), or empty when the header is not one.
std::string_view GlbJsonChunk(std::string_view file);

}  // namespace tovaro
