// Picture decoding from memory (PNG, JPEG, BMP and the stored form of a picture), then the
// conversion into a texture bitmap. Bad input must end in an engine exception, nothing else.
#include <cstddef>
#include <cstdint>

#include <tovaro/base/Exceptions.h>
#include <tovaro/materials/GLBitmap32.h>
#include <tovaro/materials/Picture.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tovaro;
    TPicture picture;
    try {
        picture.LoadFromMemory(data, size);
    } catch (const tovaro::Exception&) {
    }
    try {
        TPicture stored;
        stored.ReadData(data, size);
    } catch (const tovaro::Exception&) {
    }
    if (!picture.IsEmpty()) {
        TGLBitmap32 bitmap;
        bitmap.SetFlipRowsOnAssign(size % 2 == 0);
        bitmap.Assign(&picture);
        bitmap.AlphaSqrt();
    }
    return 0;
}
