// JPEG decoding with libjpeg-turbo, reading from memory.
//
// libjpeg reports errors through error_exit, which must not return: ours longjmps back into the
// decoding phase that set the jump point. Those phases hold no object with a destructor, so the
// jump never skips one; the caller owns the decompressor (through a guard) and the pixel buffer.
//
// A corrupt or truncated stream is only a warning to libjpeg, which then fills the rest of the
// image with grey and carries on. A picture silently half grey is lost data, so such warnings
// end the decode like errors; only warnings that leave the pixels intact are let through.
#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include <tovaro/materials/PictureCodecs.h>

namespace tovaro {

namespace {

// A progressive file may repeat scans without end; each one costs a pass over the whole image.
constexpr int kMaxScans = 256;
constexpr long kMaxDecoderMemory = 1024L * 1024 * 1024;

struct JpegErrors {
    jpeg_error_mgr base;  // first, so libjpeg's pointer is also ours
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void OnErrorExit(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    cinfo->err->format_message(cinfo, errors->message);
    longjmp(errors->jump, 1);
}

bool IsHarmlessWarning(int code) {
    return code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM || code == JWRN_EXTRANEOUS_DATA ||
           code == JWRN_BOGUS_ICC;
}

void OnEmitMessage(j_common_ptr cinfo, int level) {
    if (level < 0 && !IsHarmlessWarning(cinfo->err->msg_code)) OnErrorExit(cinfo);
}

void OnOutputMessage(j_common_ptr) {}

void OnProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->input_scan_number > kMaxScans) {
        auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
        std::snprintf(errors->message, sizeof errors->message, "more than %d scans", kMaxScans);
        longjmp(errors->jump, 1);
    }
}

struct JpegLayout {
    JDIMENSION width;
    JDIMENSION height;
    bool cmyk;       // decoded as CMYK and converted to RGB by us (libjpeg cannot)
    bool inverted;   // Adobe writes CMYK inverted
};

// Phase one: the header and the output colour space. No destructor-bearing object here.
bool ReadLayout(j_decompress_ptr cinfo, JpegErrors* errors, JpegLayout* layout) {
    if (setjmp(errors->jump)) return false;
    jpeg_read_header(cinfo, TRUE);
    layout->width = cinfo->image_width;
    layout->height = cinfo->image_height;
    layout->cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    layout->inverted = cinfo->saw_Adobe_marker;
    cinfo->out_color_space = layout->cmyk ? JCS_CMYK : JCS_RGB;
    return true;
}

void CmykToRgb(const uint8_t* cmyk, uint8_t* rgb, JDIMENSION count, bool inverted) {
    for (JDIMENSION i = 0; i < count; ++i, cmyk += 4, rgb += 3) {
        unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
        for (int c = 0; c < 3; ++c) {
            unsigned v = inverted ? cmyk[c] : 255u - cmyk[c];
            rgb[c] = static_cast<uint8_t>((v * k + 127) / 255);
        }
    }
}

// Phase two: the rows. Same rule for this frame.
bool ReadRows(j_decompress_ptr cinfo, JpegErrors* errors, const JpegLayout* layout,
              uint8_t* pixels, size_t rowBytes, uint8_t* cmykRow) {
    if (setjmp(errors->jump)) return false;
    jpeg_start_decompress(cinfo);
    if (cinfo->output_width != layout->width || cinfo->output_height != layout->height ||
        cinfo->output_components != (layout->cmyk ? 4 : 3)) {
        std::snprintf(errors->message, sizeof errors->message, "unexpected output layout");
        return false;
    }
    while (cinfo->output_scanline < cinfo->output_height) {
        uint8_t* target = pixels + size_t(cinfo->output_scanline) * rowBytes;
        JSAMPROW row = layout->cmyk ? cmykRow : target;
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1) {
            std::snprintf(errors->message, sizeof errors->message, "decoder returned no row");
            return false;
        }
        if (layout->cmyk) CmykToRgb(cmykRow, target, layout->width, layout->inverted);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

class JpegGuard {
public:
    explicit JpegGuard(j_decompress_ptr cinfo) : mInfo(cinfo) {}
    ~JpegGuard() { jpeg_destroy_decompress(mInfo); }
    JpegGuard(const JpegGuard&) = delete;
    JpegGuard& operator=(const JpegGuard&) = delete;

private:
    j_decompress_ptr mInfo;
};

// The decompressor lives here and not in DecodeJpeg's frame so that it can be set up under its
// own jump point: jpeg_create_decompress itself may fail.
struct JpegState {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    jpeg_progress_mgr progress;
};

bool CreateDecompressor(JpegState* state, const uint8_t* data, size_t size) {
    state->cinfo.err = jpeg_std_error(&state->errors.base);
    state->errors.base.error_exit = OnErrorExit;
    state->errors.base.emit_message = OnEmitMessage;
    state->errors.base.output_message = OnOutputMessage;
    state->errors.message[0] = '\0';
    if (setjmp(state->errors.jump)) return false;
    jpeg_create_decompress(&state->cinfo);
    state->cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
    state->progress.progress_monitor = OnProgress;
    state->cinfo.progress = &state->progress;
    jpeg_mem_src(&state->cinfo, data, static_cast<unsigned long>(size));
    return true;
}

}  // namespace

TDecodedPicture DecodeJpeg(const std::string& source, const uint8_t* data, size_t size) {
    auto state = std::make_unique<JpegState>();
    std::memset(state.get(), 0, sizeof(JpegState));
    if (!CreateDecompressor(state.get(), data, size)) {
        // A failed create leaves nothing that jpeg_destroy_decompress could release.
        PictureError(source, std::string("JPEG: ") + state->errors.message);
    }
    JpegGuard guard(&state->cinfo);

    JpegLayout layout{};
    if (!ReadLayout(&state->cinfo, &state->errors, &layout))
        PictureError(source, std::string("JPEG: ") + state->errors.message);
    CheckPictureSize(source, layout.width, layout.height);

    TDecodedPicture picture;
    AllocatePicture(source, picture, layout.width, layout.height, false);
    std::vector<uint8_t> cmykRow(layout.cmyk ? size_t(layout.width) * 4 : 0);
    if (!ReadRows(&state->cinfo, &state->errors, &layout, picture.pixels.get(), picture.RowBytes(),
                  cmykRow.data()))
        PictureError(source, std::string("JPEG: ") + state->errors.message);
    return picture;
}

}  // namespace tovaro
