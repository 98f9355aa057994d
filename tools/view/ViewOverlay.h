// TViewOverlay: what tovaro-view draws over the scene after each frame, with plain OpenGL 1.1 in
// the viewer's own context: lines of text in the X server's "fixed" font (turned into glBitmap
// display lists once per context) on dark bands, an error line on a red band at the bottom, and
// the box of a picked object's own geometry.
//
// The form owns the overlay; the overlay owns only its text and its font lists (which live in the
// context that made them). The picked object is not owned: the form clears it before the scene
// that holds it goes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovaro {

class TGLBaseSceneObject;
class TGLContext;
class TGLSceneBuffer;

class TViewOverlay {
public:
    // The band colours, for who reads the picture back.
    static constexpr std::uint8_t kErrorBand[3] = {176, 0, 0};
    static constexpr std::uint8_t kInfoBand[3] = {0, 0, 64};
    static constexpr std::uint8_t kMarkColor[3] = {255, 255, 0};
    static constexpr int kLineHeight = 16;

    TViewOverlay() = default;
    ~TViewOverlay();
    TViewOverlay(const TViewOverlay&) = delete;
    TViewOverlay& operator=(const TViewOverlay&) = delete;

    // The first line of message shows at the bottom; an empty message shows nothing.
    void SetError(const std::string& message) { mError = message; }
    const std::string& Error() const { return mError; }
    // Lines at the top: first the statistics (when set), then the picking result.
    void SetStatistics(const std::vector<std::string>& lines) { mStatistics = lines; }
    void SetPicked(TGLBaseSceneObject* object, const std::string& line);
    TGLBaseSceneObject* Picked() const { return mPicked; }
    const std::string& PickLine() const { return mPickLine; }
    bool Empty() const;

    // Draws over the frame just drawn; the buffer's context is current (its PostRender). The
    // OpenGL state is as it was before when it returns.
    void Draw(TGLSceneBuffer& buffer);

private:
    bool EnsureFont(TGLSceneBuffer& buffer);
    void DrawMark(TGLSceneBuffer& buffer);
    void DrawLine(const std::string& text, int row, bool fromTop, int width, int height, const std::uint8_t* band);

    std::string mError;
    std::vector<std::string> mStatistics;
    TGLBaseSceneObject* mPicked = nullptr;
    std::string mPickLine;
    // The font's lists, valid in the context they were made in (a re-created context has none).
    const TGLContext* mFontContext = nullptr;
    std::uint32_t mFontBase = 0;
    unsigned long mFont = 0;
};

}  // namespace tovaro
