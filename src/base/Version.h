// The engine's version. CMake reads it from here for the package, the archive names and the
// pkg-config file, so this line is the only place it is written.
#pragma once

namespace tovaro {

inline constexpr const char* kTovaroVersion = "0.3.0";

}  // namespace tovaro
