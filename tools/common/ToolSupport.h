// What both tools need around the engine: their command lines' pieces, error lines, and an output
// file that appears only when it is complete.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace tovaro {

class TGLCamera;

// Sides of a picture the tools make: the engine's picture limits.
inline constexpr std::int32_t kMaxPictureSide = 16384;
inline constexpr std::int64_t kMaxPicturePixels = std::int64_t{64} << 20;

// "WIDTHxHEIGHT" (an 'X' also separates), each side 1 to kMaxPictureSide and at most
// kMaxPicturePixels in all; false for anything else, with width and height untouched.
bool ParseSize(std::string_view text, std::int32_t& width, std::int32_t& height);

// How a tool frames a description shown at a size other than its stored view's. The engine's
// perspective camera gives every pixel the same angle (its field of view grows with the view's
// size in pixels), so a larger picture shows more around the scene and a smaller one crops it.
//   ftStored  the tool gives the camera the focal length that shows, at the new size, everything
//             the stored view showed, at the same place (the default);
//   ftPixels  the camera as stored, the engine's own arithmetic.
enum TFramingRule { ftStored, ftPixels };
// "stored" or "pixels"; false for anything else, with rule untouched.
bool ParseFramingRule(std::string_view text, TFramingRule& rule);

// The focal length a perspective camera whose stored focal length is focalLength needs so that a
// width x height view shows what a storedWidth x storedHeight view showed: scaled by the smaller
// of the two ratios of the sides, so that the whole stored view stays in sight. focalLength as it
// is when either size is not known (0) or not positive.
float StoredFramingFocalLength(float focalLength, std::int32_t storedWidth, std::int32_t storedHeight,
                               std::int32_t width, std::int32_t height);
// Gives a perspective camera that focal length (others keep theirs: an orthogonal camera's view
// does not depend on the size in pixels).
void KeepStoredFraming(TGLCamera& camera, float storedFocalLength, std::int32_t storedWidth,
                       std::int32_t storedHeight, std::int32_t width, std::int32_t height);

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
