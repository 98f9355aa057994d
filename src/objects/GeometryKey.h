// Builds the key under which primitives of equal shape share one display list (see
// TGLBaseSceneObject::SharedGeometryKey): the class, the values the geometry is built from, and
// the GL state the recording depends on (texture-coordinate routing, the cached front face).
#pragma once

#include <cstring>
#include <string>
#include <type_traits>

#include <tovaro/core/GLStateCache.h>
#include <tovaro/gl/TexCoordRouting.h>

namespace tovaro {

// Collects the parts of a shared-geometry key; primitives with equal keys share one display list.
class TGeometryKey {
public:
    TGeometryKey(std::string& out, const char* className) : mOut(out) {
        mOut.assign(className);
        mOut.push_back('\0');
        Add(TexCoordRoutingMode());
        Add(FrontFaceIsCCW());
    }
    // Values go in by their bits: +0 and -0 give different keys, which only costs a list.
    template <class T>
    TGeometryKey& Add(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        mOut.append(bytes, sizeof(T));
        return *this;
    }

private:
    std::string& mOut;
};

}  // namespace tovaro
