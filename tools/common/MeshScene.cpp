#include "common/MeshScene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/SceneDocument.h"
#include <tovaro/meshes/MeshObject.h>
#include <tovaro/meshes/MeshRegistry.h>

namespace tovaro {

namespace {

// The binary "Coordinates" form: four singles, little-endian, in hex.
std::string Coordinates(float x, float y, float z, float w) {
    std::string out = "{";
    for (float f : {x, y, z, w}) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        char hex[9];
        std::snprintf(hex, sizeof hex, "%02X%02X%02X%02X", bits & 0xFF, (bits >> 8) & 0xFF, (bits >> 16) & 0xFF,
                      bits >> 24);
        out += hex;
    }
    return out + "}";
}

// A description string: quotes doubled, control characters as #nn codes.
std::string Quoted(const std::string& text) {
    std::string out;
    bool open = false;
    for (unsigned char c : text) {
        if (c < 32) {
            if (open) out += '\'';
            open = false;
            out += '#' + std::to_string(c);
            continue;
        }
        if (!open) out += '\'';
        open = true;
        out += static_cast<char>(c);
        if (c == '\'') out += '\'';
    }
    if (open) out += '\'';
    return out.empty() ? "''" : out;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Holds the imported mesh while the scene is read, so that the mesh object finds it instead of
// importing the file a second time.
struct TMeshHold {
    explicit TMeshHold(const std::string& path)
        : mesh(AcquireMesh(path, {.materials = true,
                                  .center = true,
                                  .allowedFolders = TMeshObject::ProgramAllowedFolders()})) {}
    ~TMeshHold() { ReleaseMesh(mesh); }
    TMeshHold(const TMeshHold&) = delete;
    TMeshHold& operator=(const TMeshHold&) = delete;
    const TMeshData* mesh;
};

std::string Description(const std::string& path, const TMeshData& mesh) {
    // Centred, the mesh's farthest point is within the half diagonal of its box.
    const float dx = mesh.boundsMax.x - mesh.boundsMin.x, dy = mesh.boundsMax.y - mesh.boundsMin.y,
                dz = mesh.boundsMax.z - mesh.boundsMin.z;
    const float radius = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
    const float scale = radius > 0 && std::isfinite(radius) ? 1 / radius : 1;
    // From above, to the right and in front, far enough for a unit sphere to fit a
    // kMeshViewWidth x kMeshViewHeight view with a margin.
    const float ex = 1.2f, ey = 1.0f, ez = 2.0f;
    const float length = std::sqrt(ex * ex + ey * ey + ez * ez);
    const float distance = 2.6f;
    const float px = ex / length * distance, py = ey / length * distance, pz = ez / length * distance;
    const std::string relative = BaseName(path);
    // A form with a scene viewer of the size the camera was placed for: the tools keep that
    // framing at every other size, as they do for a form's stored view.
    return "object MeshForm: TForm\n"
           "  object GLScene1: TGLScene\n"
           "    object Mesh1: TMeshObject\n"
           "      Scale.Coordinates = " + Coordinates(scale, scale, scale, 0) + "\n"
           "      FileName = " + Quoted(relative) + "\n"
           "      AutoCenter = True\n"
           "    end\n"
           "    object Light1: TGLLightSource\n"
           "      ConstAttenuation = 1.0\n"
           "      Diffuse.Color = {0000803F0000803F0000803F0000803F}\n"
           "      LightStyle = lsParallel\n"
           "      SpotCutOff = 180.0\n"
           "      SpotDirection.Coordinates = " + Coordinates(0.5f, 1.0f, 0.8f, 0) + "\n"
           "    end\n"
           "    object Camera1: TGLCamera\n"
           "      DepthOfView = 20.0\n"
           "      FocalLength = 50.0\n"
           "      TargetObject = Mesh1\n"
           "      Position.Coordinates = " + Coordinates(px, py, pz, 1) + "\n"
           "    end\n"
           "  end\n"
           "  object MeshView: TGLSceneViewer\n"
           "    Width = " + std::to_string(kMeshViewWidth) + "\n"
           "    Height = " + std::to_string(kMeshViewHeight) + "\n"
           "    Camera = Camera1\n"
           "  end\n"
           "end\n";
}

}  // namespace

bool IsMeshFileName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    return IsMeshFileExtension(path.substr(dot + 1));
}

std::string MeshSceneDescription(const std::string& path) {
    TMeshHold hold(path);
    return Description(path, *hold.mesh);
}

std::unique_ptr<TSceneDocument> MeshSceneDocument(const std::string& path) {
    TMeshHold hold(path);
    // Read with the mesh file as the source, so the relative name is taken from its folder.
    return std::make_unique<TSceneDocument>(Description(path, *hold.mesh), path);
}

}  // namespace tovaro
