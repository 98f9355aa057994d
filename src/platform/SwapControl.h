// Vertical synchronisation of the viewers: the wish and the one call that applies it to the
// context current on this thread.
//
// Two GLX extensions offer it: GLX_EXT_swap_control (per drawable, queried through
// glXQueryDrawable) and GLX_MESA_swap_control (per context). The EXT form is preferred; a server
// that offers neither (Xvfb lists them only on the client side) leaves the interval alone.
#pragma once

#include <cstdint>

namespace tovaro {

enum TVSyncMode : std::uint8_t { vsmSync, vsmNoSync };
inline constexpr const char* kVSyncModeNames[] = {"vsmSync", "vsmNoSync"};

// With a context current: makes the swap interval 1 for vsmSync and 0 for vsmNoSync, reading the
// current interval first and setting it only when it differs. Nothing without either extension.
// Another mode value is an assertion failure.
void SetSwapIntervalFor(TVSyncMode mode);

}  // namespace tovaro
