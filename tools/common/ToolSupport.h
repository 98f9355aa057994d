// What both tools need around the engine: their command lines' pieces, error lines, and an output
// file that appears only when it is complete.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace tovaro {

// Sides of a picture the tools make: the engine's picture limits.
inline constexpr std::int32_t kMaxPictureSide = 16384;
inline constexpr std::int64_t kMaxPicturePixels = std::int64_t{64} << 20;

// "WIDTHxHEIGHT" (an 'X' also separates), each side 1 to kMaxPictureSide and at most
// kMaxPicturePixels in all; false for anything else, with width and height untouched.
bool ParseSize(std::string_view text, std::int32_t& width, std::int32_t& height);

// The message of error on one line (line breaks become blanks), nested errors included in the
// outer message already.
std::string OneLine(std::string_view message);

// Writes "<tool>: <message>" to standard error.
void PrintError(const char* tool, std::string_view message);

class TGLSceneBuffer;
// What makes a frame of buffer blank or dark without being an error, one line each: no camera
// (or one in no scene), and, with lighting on, a scene in which no light shines (lit objects are
// then drawn black). Empty when the frame should show the scene.
std::vector<std::string> BlankFrameWarnings(const TGLSceneBuffer& buffer);
// Writes "<tool>: warning: <line>" to standard error for each of them.
void PrintBlankFrameWarnings(const char* tool, const TGLSceneBuffer& buffer);

// An output file written under a temporary name in the same directory and renamed over path by
// Commit, so a reader of path sees the old file or the whole new one, never a part, and a failure
// leaves nothing behind. Created first, so an unwritable place is known before any work is done.
class TAtomicOutput {
public:
    // Raises EFOpenError ("Cannot create file "path": reason").
    explicit TAtomicOutput(std::string path);
    ~TAtomicOutput();
    TAtomicOutput(const TAtomicOutput&) = delete;
    TAtomicOutput& operator=(const TAtomicOutput&) = delete;

    const std::string& TemporaryPath() const { return mTemporary; }
    // Renames the temporary file to the path (EFOpenError when that fails).
    void Commit();

private:
    std::string mPath;
    std::string mTemporary;
    bool mCommitted = false;
};

}  // namespace tovaro
