// Writes the benchmarks' million-triangle height field to files, for measuring whole programs
// on it (bench/mesh_import_compare.sh):
//   build/bench/write_height_field field.obj field.stl field.glb
// The format follows each name's extension.
#include <cstdio>
#include <string>

#include "HeightField.h"
#include <tovaro/base/Exceptions.h>

int main(int argc, char** argv) {
    using namespace tovaro::bench;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE.obj|FILE.stl|FILE.glb ...\n", argv[0]);
        return 2;
    }
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string path = argv[i];
            const std::string extension = path.substr(path.find_last_of('.') + 1);
            if (extension == "obj") WriteFieldObj(path);
            else if (extension == "stl") WriteFieldStl(path);
            else if (extension == "glb") WriteFieldGlb(path);
            else {
                std::fprintf(stderr, "%s: not .obj, .stl or .glb\n", argv[i]);
                return 2;
            }
        }
    } catch (const tovaro::Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
