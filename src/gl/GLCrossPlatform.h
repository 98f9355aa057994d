// The small platform services the engine uses beside OpenGL that need no window: colour bytes
// of a packed colour, the high-resolution counter, the last operating-system error, the screen's
// colour depth and clearing an owning reference before freeing its object.
//
// Free functions; the screen-depth hook is process-wide and filled by the platform layer, which
// is the only code that talks to the X server.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tovaro {

// A colour packed as 0x00BBGGRR.
constexpr std::uint8_t RedByteOf(std::uint32_t color) { return color & 0xFF; }
constexpr std::uint8_t GreenByteOf(std::uint32_t color) { return (color >> 8) & 0xFF; }
constexpr std::uint8_t BlueByteOf(std::uint32_t color) { return (color >> 16) & 0xFF; }

// A monotonic counter in ticks of ReadHighResFrequency per second (nanoseconds here).
void ReadHighResCounter(std::int64_t& counter);
void ReadHighResFrequency(std::int64_t& frequency);

// The text of errno as it stands.
std::string LastSystemErrorText();
// Throws EOSError with errno's code and text.
[[noreturn]] void RaiseLastSystemError();

// Bits per pixel of the screen: the platform layer installs a hook that asks the X server; until
// then (and without a display) it is 24.
using TScreenColorDepthHook = int (*)();
extern TScreenColorDepthHook ScreenColorDepthHook;
int ScreenColorDepth();

// Clears the reference first, then frees the object, so that code run by the object's destructor
// never sees a half-destroyed object through it.
template <typename T>
void FreeAndClear(std::unique_ptr<T>& reference) {
    std::unique_ptr<T> object = std::move(reference);
    object.reset();
}

}  // namespace tovaro
