/*
 * Checks command line values, adjusts the camera to the picture's size, reports problems on
 * standard error and guards the output file. The parsers work on local values and assign to the
 * caller's variables only once the whole text has passed. A TAtomicOutput has its temporary file
 * from construction on; the picture is written to that name, and Commit must follow once it is
 * complete, since destruction without it deletes the file.
 */
#include "common/ToolSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <tovaro/base/Exceptions.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLLightSource.h>
#include <tovaro/scene/GLScene.h>
#include <tovaro/scene/GLSceneBuffer.h>

namespace tovaro {

namespace {

bool ParseSide(std::string_view text, std::int32_t& value) {
    // Five characters are enough for 16384 and cannot overflow 32 bits, so the result of
    // from_chars needs no check. Leading zeros count towards the five: "00640" gives 640, "000640"
    // fails.
    if (text.empty() || text.size() > 5) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    std::int32_t v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    if (v < 1 || v > kMaxPictureSide) return false;
    value = v;
    return true;
}

}  // namespace

bool ParseFramingRule(std::string_view text, TFramingRule& rule) {
    if (text == "stored") rule = ftStored;
    else if (text == "pixels") rule = ftPixels;
    else return false;
    return true;
}

float StoredFramingFocalLength(float focalLength, std::int32_t storedWidth, std::int32_t storedHeight,
                               std::int32_t width, std::int32_t height) {
    if (storedWidth <= 0 || storedHeight <= 0 || width <= 0 || height <= 0) return focalLength;
    // The half angle across a side of w pixels has the tangent 25.4 w / (4 DPI s f): the angle a
    // pixel covers goes with 1 / f, whatever the view's size.
    const double factor = std::min(static_cast<double>(width) / storedWidth, static_cast<double>(height) / storedHeight);
    // From 640 x 480 to 1280 x 720 the ratios are 2 and 1.5, so a focal length of 50 becomes 75;
    // the larger ratio would crop the height.
    return static_cast<float>(focalLength * factor);
}

// The stored focal length is a parameter rather than read from the camera, so repeated calls do
// not multiply the factor.
void KeepStoredFraming(TGLCamera& camera, float storedFocalLength, std::int32_t storedWidth,
                       std::int32_t storedHeight, std::int32_t width, std::int32_t height) {
    if (camera.CameraStyle() != csPerspective) return;
    camera.SetFocalLength(StoredFramingFocalLength(storedFocalLength, storedWidth, storedHeight, width, height));
}

bool ParseSize(std::string_view text, std::int32_t& width, std::int32_t& height) {
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return false;
    std::int32_t w = 0, h = 0;
    // A second separator stays in the height's text and fails its digit check, as in "640x480x2".
    if (!ParseSide(text.substr(0, x), w) || !ParseSide(text.substr(x + 1), h)) return false;
    // Both sides can be in range and still fail here: 16384 x 4096 is exactly the limit, 16384 x
    // 4097 is over it.
    if (std::int64_t{w} * h > kMaxPicturePixels) return false;
    width = w;
    height = h;
    return true;
}

std::string OneLine(std::string_view message) {
    std::string line(message);
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

void PrintError(const char* tool, std::string_view message) {
    std::fprintf(stderr, "%s: %s\n", tool, OneLine(message).c_str());
}

std::vector<std::string> BlankFrameWarnings(const TGLSceneBuffer& buffer) {
    std::vector<std::string> lines;
    const TGLCamera* camera = buffer.Camera();
    if (!camera || !camera->Scene()) {
        lines.push_back("no camera in a scene: the picture shows only the background colour");
        return lines;
    }
    // Without lighting, the absence of a shining light is no reason for a warning.
    if (!buffer.Lighting()) return lines;
    const TGLScene& scene = *camera->Scene();
    bool shining = false;
    // Empty slots are passed over, and the first shining light ends the search.
    for (int slot = 0; slot < kSceneLightSlots && !shining; ++slot)
        if (const TGLLightSource* light = scene.LightInSlot(slot)) shining = light->Shining();
    if (!shining)
        lines.push_back("the scene has no shining light: lit objects are drawn black (add a TGLLightSource, or turn "
                        "the buffer's Lighting off)");
    return lines;
}

void PrintBlankFrameWarnings(const char* tool, const TGLSceneBuffer& buffer) {
    for (const std::string& line : BlankFrameWarnings(buffer)) std::fprintf(stderr, "%s: warning: %s\n", tool, line.c_str());
}

TAtomicOutput::TAtomicOutput(std::string path) : mPath(std::move(path)) {
    const std::size_t slash = mPath.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : mPath.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? mPath : mPath.substr(slash + 1);
    // An empty path or one ending in '/' names no file.
    if (base.empty()) throw EFOpenError("Cannot create file \"" + mPath + "\": " + std::strerror(EISDIR));
    // For "out/a.png" this is "out/.a.png.XXXXXX"; staying in the same directory keeps the later
    // rename within one file system.
    std::string pattern = dir + "." + base + ".XXXXXX";
    // mkstemp replaces the X's in place, so it needs a writable, null-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw EFOpenError("Cannot create file \"" + mPath + "\": " + std::strerror(errno));
    // mkstemp makes the file private; the picture gets the mode any new file would get.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    mTemporary = name.data();
}

TAtomicOutput::~TAtomicOutput() {
    // After a commit the temporary name is gone, so there is nothing to remove.
    if (!mCommitted) ::unlink(mTemporary.c_str());
}

void TAtomicOutput::Commit() {
    // When the rename fails, mCommitted stays false and the destructor still deletes the temporary
    // file.
    if (::rename(mTemporary.c_str(), mPath.c_str()) != 0)
        throw EFOpenError("Cannot create file \"" + mPath + "\": " + std::strerror(errno));
    mCommitted = true;
}

}  // namespace tovaro
