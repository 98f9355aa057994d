/*
 * Paints the messages, the pick mark and the statistics over a finished frame. Draw is the way in:
 * it returns at once when nothing is set, else saves the OpenGL state, draws the mark with the
 * scene's projection still loaded, and only then switches to pixel coordinates for the text.
 * EnsureFont readies the glyph lists for the current context, calling CompileGlyphs when that
 * context has none yet. DrawLine then sends each line through Printable, whose output range is
 * what makes the list numbers valid.
 */
#include "view/ViewOverlay.h"

#include <algorithm>
#include <vector>

#include <tovaro/base/AxisBox.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/gl/GLConstants.h>
#include <tovaro/platform/X11Display.h>
#include <tovaro/scene/GLBaseSceneObject.h>
#include <tovaro/scene/GLSceneBuffer.h>
#include "view/ViewCamera.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tovaro {

namespace {

constexpr int kFirstGlyph = 32;
constexpr int kGlyphCount = 95;  // ' ' to '~'
constexpr int kGlyphWidth = 6;   // the "fixed" font's cell
constexpr int kMargin = 4;

// The font has printable ASCII only; the rest of UTF-8 shows as '?', one per character.
std::string Printable(const std::string& text, std::size_t columns) {
    std::string out;
    // The column limit counts characters put out, not bytes read. An 'é' (C3 A9) gives one '?' for
    // C3, and A9, a continuation byte, adds nothing.
    for (std::size_t i = 0; i < text.size() && out.size() < columns; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\r') break;
        if (c >= kFirstGlyph && c < kFirstGlyph + kGlyphCount)
            out += static_cast<char>(c);
        else if (c == '\t')
            out += ' ';
        else if (c < 0x80 || (c & 0xC0) != 0x80)
            out += '?';
    }
    return out;
}

void Color(const std::uint8_t* rgb) { glColor3f(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f); }

// Glyphs are drawn by the X server into a one-bit pixmap, read back, and each becomes a display
// list of one glBitmap; glXUseXFont would do the same, but Mesa's raises GL_OUT_OF_MEMORY for the
// "fixed" font of some servers (Xvfb among them).
bool CompileGlyphs(Display* display, Font font, GLuint base) {
    XFontStruct* info = XQueryFont(display, font);
    if (!info) return false;
    const int ascent = info->ascent, descent = info->descent, height = ascent + descent;
    const int width = std::max<int>(info->max_bounds.width, 1);
    XFreeFontInfo(nullptr, info, 0);
    // Returning here needs no cleanup: neither the pixmap nor the pixel-store changes exist yet.
    if (height <= 0 || width > 64 || height > 64) return false;
    const Window root = DefaultRootWindow(display);
    const Pixmap pixmap = XCreatePixmap(display, root, static_cast<unsigned>(width), static_cast<unsigned>(height), 1);
    XGCValues values{};
    values.font = font;
    const GC gc = XCreateGC(display, pixmap, GCFont, &values);
    // The unpack state is read when a list is compiled: rows of whole bytes, nothing skipped.
    const GLenum unpack[] = {GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS,
                             GL_UNPACK_LSB_FIRST, GL_UNPACK_SWAP_BYTES};
    // Pixel-store state is client state, which Draw's glPushAttrib does not cover, so it is saved
    // and put back by hand.
    GLint saved[6] = {};
    for (int i = 0; i < 6; ++i) glGetIntegerv(unpack[i], &saved[i]);
    const GLint wanted[6] = {1, 0, 0, 0, 0, 0};
    for (int i = 0; i < 6; ++i) glPixelStorei(unpack[i], wanted[i]);
    const int rowBytes = (width + 7) / 8;
    // One buffer serves every glyph, since glBitmap's data is copied into the list as it is
    // compiled.
    std::vector<GLubyte> bits(static_cast<std::size_t>(rowBytes * height));
    for (int g = 0; g < kGlyphCount; ++g) {
        const char c = static_cast<char>(kFirstGlyph + g);
        // Clears the cell first: a new pixmap's contents are undefined, and later it holds the
        // glyph before.
        XSetForeground(display, gc, 0);
        XFillRectangle(display, pixmap, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSetForeground(display, gc, 1);
        XDrawString(display, pixmap, gc, 0, ascent, &c, 1);
        XImage* image = XGetImage(display, pixmap, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 1,
                                  XYPixmap);
        // If XGetImage fails, the list still gets a blank glyph that advances the pen, so the text
        // after it keeps its place.
        std::fill(bits.begin(), bits.end(), 0);
        if (image) {
            // glBitmap's rows go up from the bottom, most significant bit first.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if (XGetPixel(image, x, y))
                        bits[static_cast<std::size_t>((height - 1 - y) * rowBytes + x / 8)] |=
                            static_cast<GLubyte>(0x80 >> (x % 8));
            XDestroyImage(image);
        }
        glNewList(base + static_cast<GLuint>(g), GL_COMPILE);
        // The origin lifts the raster position descent rows above the bitmap's bottom, so it marks
        // the baseline; the raster position then moves right by one cell for the next list.
        glBitmap(width, height, 0, static_cast<GLfloat>(descent), static_cast<GLfloat>(width), 0, bits.data());
        glEndList();
    }
    for (int i = 0; i < 6; ++i) glPixelStorei(unpack[i], saved[i]);
    XFreeGC(display, gc);
    XFreePixmap(display, pixmap);
    return true;
}

}  // namespace

TViewOverlay::~TViewOverlay() {
    // The lists went with their context; the font is the server's until unloaded.
    if (mFont && !X11ConnectionLost()) XUnloadFont(X11Display(), mFont);
}

void TViewOverlay::SetPicked(TGLBaseSceneObject* object, const std::string& line) {
    mPicked = object;
    mPickLine = line;
}

// The object and its line are tested apart, since either can be set without the other.
bool TViewOverlay::Empty() const {
    return mError.empty() && mStatistics.empty() && !mPicked && mPickLine.empty();
}

bool TViewOverlay::EnsureFont(TGLSceneBuffer& buffer) {
    const TGLContext* context = buffer.RenderingContext();
    if (context && context == mFontContext && mFontBase) return true;
    // Forgetting the old lists before trying means that a failure below leaves no stale base, and
    // the next Draw tries again. The font itself is kept across contexts.
    mFontContext = nullptr;
    mFontBase = 0;
    if (!context || X11ConnectionLost()) return false;
    if (!mFont) mFont = XLoadFont(X11Display(), "fixed");
    if (!mFont) return false;
    const GLuint base = glGenLists(kGlyphCount);
    if (!base) return false;
    if (!CompileGlyphs(X11Display(), mFont, base)) {
        glDeleteLists(base, kGlyphCount);
        return false;
    }
    mFontContext = context;
    mFontBase = base;
    return true;
}

void TViewOverlay::Draw(TGLSceneBuffer& buffer) {
    if (Empty()) return;
    const int width = buffer.Viewport().width, height = buffer.Viewport().height;
    // glOrtho rejects a volume of no width or height.
    if (width <= 0 || height <= 0) return;
    // This also covers the list base, line width, colour and matrix mode changed further down. The
    // matrices are not attributes, so they have their own push and pop.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_1D);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_FOG);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_LINE_STIPPLE);
    glDisable(GL_COLOR_MATERIAL);
    // Over everything: a mark hidden inside its own object would say nothing.
    glDisable(GL_DEPTH_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (mPicked) DrawMark(buffer);

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    if (EnsureFont(buffer)) {
        // Statistics and the pick line share one row count from the top: after two statistics
        // lines, the pick line takes row 2. The error counts from the bottom, so it stays at row
        // 0.
        int row = 0;
        for (const std::string& line : mStatistics) DrawLine(line, row++, true, width, height, kInfoBand);
        if (!mPickLine.empty()) DrawLine(mPickLine, row++, true, width, height, kInfoBand);
        if (!mError.empty()) DrawLine(mError, 0, false, width, height, kErrorBand);
    }
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

// Needs a picked object. The box is in the object's own coordinates, so each corner goes through
// the world matrix and then the view matrix, and the mark turns with the object.
void TViewOverlay::DrawMark(TGLSceneBuffer& buffer) {
    const TAxisBox box = OwnBox(*mPicked);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(buffer.ModelViewMatrix().data());
    glMultMatrixf(mPicked->WorldMatrix().data());
    glLineWidth(2);
    Color(kMarkColor);
    const float x[2] = {box.min.x, box.max.x}, y[2] = {box.min.y, box.max.y}, z[2] = {box.min.z, box.max.z};
    glBegin(GL_LINES);
    // The twelve edges: for each axis, the four edges along it.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            // Each pass draws one edge along x, y and z in turn; with i = 0 and j = 1 the first
            // runs along x at the least y and the greatest z.
            glVertex3f(x[0], y[i], z[j]);
            glVertex3f(x[1], y[i], z[j]);
            glVertex3f(x[i], y[0], z[j]);
            glVertex3f(x[i], y[1], z[j]);
            glVertex3f(x[i], y[j], z[0]);
            glVertex3f(x[i], y[j], z[1]);
        }
    glEnd();
    glPopMatrix();
}

void TViewOverlay::DrawLine(const std::string& text, int row, bool fromTop, int width, int height,
                            const std::uint8_t* band) {
    // A width of 640 gives (640 - 8) / 6 = 105 columns. The clamp matters in a very narrow view,
    // where a negative count would become a huge size_t.
    const std::size_t columns = static_cast<std::size_t>(std::max((width - 2 * kMargin) / kGlyphWidth, 0));
    const std::string shown = Printable(text, columns);
    // OpenGL's rows count from the bottom.
    const int bottom = fromTop ? height - (row + 1) * kLineHeight : row * kLineHeight;
    // Ten characters make a band 68 pixels wide, a margin at either end included.
    const int right = std::min(width, 2 * kMargin + static_cast<int>(shown.size()) * kGlyphWidth);
    Color(band);
    glBegin(GL_QUADS);
    glVertex2i(0, bottom);
    glVertex2i(right, bottom);
    glVertex2i(right, bottom + kLineHeight);
    glVertex2i(0, bottom + kLineHeight);
    glEnd();
    if (shown.empty()) return;
    glColor3f(1, 1, 1);
    // The raster position takes the current colour with it, so white must be set before this call.
    glRasterPos2i(kMargin, bottom + 4);
    // Character codes serve directly as list offsets: 'A' (65) calls mFontBase + 33. Should the
    // subtraction wrap below zero, the unsigned addition wraps back.
    glListBase(mFontBase - kFirstGlyph);
    glCallLists(static_cast<GLsizei>(shown.size()), GL_UNSIGNED_BYTE, shown.data());
}

}  // namespace tovaro
