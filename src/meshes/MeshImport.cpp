#include <tovaro/meshes/MeshImport.h>
#include <tovaro/meshes/MeshNormals.h>

#include <tovaro/materials/Picture.h>
#include <tovaro/meshes/GltfScan.h>

#include <assimp/BaseImporter.h>
#include <assimp/DefaultIOSystem.h>
#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string_view>
#include <vector>

namespace tovaro {

namespace {

constexpr std::array<const char*, 5> kExtensions = {"gltf", "glb", "obj", "stl", "ply"};

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string ExtensionOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return Lower(path.substr(dot + 1));
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string Canonical(const std::string& path) {
    char* real = ::realpath(path.empty() ? "." : path.c_str(), nullptr);
    std::string result = real ? real : "";
    std::free(real);
    return result;
}

// Where the files a model names may come from: the model's own folder and the allowed ones, each
// with everything below it, compared after symbolic links are followed (a link inside the folder
// that leads out of it is a way out).
class TReferenceRule {
public:
    TReferenceRule() = default;
    TReferenceRule(const std::string& modelPath, const std::vector<std::string>& allowed)
        : mModel(Canonical(modelPath)), mFolder(FolderOf(modelPath)) {
        std::string own = Canonical(mFolder);
        if (!own.empty()) mRoots.push_back(own);
        for (const std::string& folder : allowed) {
            std::string root = Canonical(folder);
            if (!root.empty()) mRoots.push_back(root);
        }
    }
    // The name to open file by (links followed), or empty with why when it may not be read; empty
    // and no reason when it does not exist.
    std::string Check(const std::string& file, std::string& why) const {
        why.clear();
        const std::string real = Canonical(file);
        if (real.empty() || real == mModel) return real;
        for (const std::string& root : mRoots)
            if (root == "/" || (real.compare(0, root.size(), root) == 0 && real.size() > root.size() &&
                                real[root.size()] == '/'))
                return real;
        // As the model names it when it was taken relative to the model's folder.
        const std::string shown = !mFolder.empty() && file.compare(0, mFolder.size(), mFolder) == 0
                                      ? file.substr(mFolder.size())
                                      : file;
        why = "it names '" + shown + "', which is outside the folders its files may come from (its own, '" +
              (mRoots.empty() ? std::string(".") : mRoots.front()) + "', and the allowed folders)";
        return {};
    }

private:
    std::string mModel;
    std::string mFolder;  // as given, ending in '/', or empty
    std::vector<std::string> mRoots;
};

// What the library may open: regular files within the size limit and the reference rule, or
// nothing at all for a mesh read from memory. Every refusal is remembered, because the library
// itself only says that it could not open a file, and some readers go on without the file.
class TGuardedIOSystem : public Assimp::DefaultIOSystem {
public:
    explicit TGuardedIOSystem(bool denyAll, TReferenceRule rule = {}) : mDenyAll(denyAll), mRule(std::move(rule)) {}

    bool Exists(const char* file) const override {
        if (mDenyAll) return false;
        std::string why;
        const std::string real = mRule.Check(file, why);
        if (!why.empty() && mOutside.empty()) mOutside = why;
        struct stat st {};
        return !real.empty() && ::stat(real.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    Assimp::IOStream* Open(const char* name, const char* mode) override {
        if (mDenyAll) return nullptr;
        if (std::string(mode).find_first_of("wa+") != std::string::npos) return nullptr;
        std::string why;
        const std::string real = mRule.Check(name, why);
        if (!why.empty()) {
            if (mOutside.empty()) mOutside = why;
            return nullptr;
        }
        if (real.empty()) return nullptr;
        const char* file = real.c_str();
        struct stat st {};
        if (::stat(file, &st) != 0) return nullptr;
        if (!S_ISREG(st.st_mode)) {
            mRefusal = std::string("'") + file + "' is not a regular file";
            return nullptr;
        }
        if (static_cast<uint64_t>(st.st_size) > kMaxMeshFileBytes) {
            mRefusal = std::string("'") + file + "' is larger than the limit of " +
                       std::to_string(kMaxMeshFileBytes >> 20) + " MB";
            return nullptr;
        }
        return DefaultIOSystem::Open(file, mode);
    }
    const std::string& Refusal() const { return mRefusal; }
    // Why a reference out of the allowed folders was refused; empty when none was.
    const std::string& Outside() const { return mOutside; }

private:
    bool mDenyAll;
    TReferenceRule mRule;
    mutable std::string mRefusal;
    mutable std::string mOutside;
};

// An importer that knows only our formats: a file with one of our extensions but the content of
// some other format must not reach the other formats' readers.
class TRestrictedImporter {
public:
    TRestrictedImporter() {
        std::vector<Assimp::BaseImporter*> others;
        for (size_t i = 0; i < mImporter.GetImporterCount(); ++i) {
            const aiImporterDesc* desc = mImporter.GetImporterInfo(i);
            bool ours = false;
            if (desc && desc->mFileExtensions) {
                std::istringstream words(desc->mFileExtensions);
                std::string word;
                while (words >> word)
                    for (const char* e : kExtensions) ours = ours || word == e;
            }
            if (!ours) others.push_back(mImporter.GetImporter(i));
        }
        // Unregistered importers are ours to free.
        for (Assimp::BaseImporter* other : others)
            if (mImporter.UnregisterLoader(other) == aiReturn_SUCCESS) delete other;
        mImporter.SetPropertyBool(AI_CONFIG_PP_FD_REMOVE, true);
    }
    Assimp::Importer& operator*() { return mImporter; }
    Assimp::Importer* operator->() { return &mImporter; }

private:
    Assimp::Importer mImporter;
};

// Normals the file lacks are made by the conversion (MakeCreaseNormals), which keeps hard edges.
constexpr unsigned kPostProcess = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
                                  aiProcess_PreTransformVertices | aiProcess_SortByPType | aiProcess_FindDegenerates |
                                  aiProcess_FindInvalidData | aiProcess_ValidateDataStructure;

std::atomic<uint64_t> gSerial{0};

// An STL facet stores its normal beside its corners, and exporters get it wrong: every normal
// pointing inwards, or zero. The winding is what all readers agree on, so a normal that does not
// point to the side from which the corners turn counter-clockwise gives way to the winding's.
// The reader gives every facet corners of its own, so the normals are changed face by face.
void OrientFacetNormals(const aiScene& scene) {
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        aiMesh* mesh = scene.mMeshes[m];
        if (!mesh || !mesh->mNormals || !mesh->mVertices) continue;
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices != 3 || !face.mIndices) continue;
            const unsigned* i = face.mIndices;
            if (i[0] >= mesh->mNumVertices || i[1] >= mesh->mNumVertices || i[2] >= mesh->mNumVertices) continue;
            const aiVector3D& a = mesh->mVertices[i[0]];
            aiVector3D wound = (mesh->mVertices[i[1]] - a) ^ (mesh->mVertices[i[2]] - a);
            const float length = wound.Length();
            if (!(length > 0) || !std::isfinite(length)) continue;
            wound /= length;
            for (int k = 0; k < 3; ++k) {
                aiVector3D& n = mesh->mNormals[i[k]];
                if (!(n * wound > 0)) n = wound;  // also a zero or NaN normal
            }
        }
    }
}

// The library's PLY reader makes a point cloud (vertices and no faces, the usual form of a scan)
// into a mesh without faces, which its own validation then refuses. For PLY, the file is read
// without post-processing, each vertex of such a mesh becomes a point, and the post-processing
// (validation first) runs after; the other readers are validated before anything else sees their
// output, as the library does by itself.
unsigned ReadFlags(const std::string& extension) {
    return extension == "ply" ? 0u : static_cast<unsigned>(aiProcess_ValidateDataStructure);
}

// The library reads the file with no more than its validation first, so that what it would carry
// into its own steps (facet normals that decide which corners join, faceless point clouds) can be
// put right before them.
const aiScene* PostProcessed(TRestrictedImporter& importer, const aiScene* read, const std::string& extension) {
    if (!read) return read;
    // The scene is the importer's and not const to it; it only hands it out as such.
    auto* scene = const_cast<aiScene*>(read);
    if (extension == "ply") {
        for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
            aiMesh* mesh = scene->mMeshes ? scene->mMeshes[i] : nullptr;
            if (!mesh || mesh->mNumFaces != 0 || mesh->mFaces || !mesh->mVertices || mesh->mNumVertices == 0 ||
                mesh->mNumVertices > kMaxMeshVertices)
                continue;
            mesh->mFaces = new aiFace[mesh->mNumVertices];
            mesh->mNumFaces = mesh->mNumVertices;
            for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
                mesh->mFaces[v].mNumIndices = 1;
                mesh->mFaces[v].mIndices = new unsigned[1]{v};
            }
            mesh->mPrimitiveTypes = aiPrimitiveType_POINT;
        }
        return importer->ApplyPostProcessing(kPostProcess);
    }
    if (read->mFlags & AI_SCENE_FLAGS_INCOMPLETE) return read;
    if (extension == "stl") OrientFacetNormals(*scene);
    return importer->ApplyPostProcessing(kPostProcess & ~aiProcess_ValidateDataStructure);
}

// The library's PLY reader reads past the end of a file whose header never ends, forever; a
// header is plain text and short, so one that has not ended within this many bytes is refused.
constexpr size_t kMaxPlyHeaderBytes = 64 * 1024;

// Empty when the start of a file passes the checks the library's readers rely on, else why not.
// size is the whole file's.
std::string PreCheck(const std::string& extension, std::string_view head, std::string_view tail, uint64_t size) {
    if (extension == "stl" && head.substr(0, 5) == "solid") {
        uint32_t count = 0;
        if (size >= 84 && head.size() >= 84) std::memcpy(&count, head.data() + 80, 4);
        // Text, by the library's own rule (a binary file's size matches its count). Its text
        // reader leaks what it has made when a file ends inside a facet, so a text file must
        // be whole: "endsolid" near its end.
        if ((size < 84 || size != 84 + 50 * static_cast<uint64_t>(count)) &&
            tail.find("endsolid") == std::string_view::npos)
            return "the STL text does not end with endsolid";
    }
    if (extension == "ply") {
        const size_t end = head.find("end_header");
        if (end == std::string_view::npos || end > kMaxPlyHeaderBytes) return "the PLY header does not end";
        // The reader allocates what the header declares before it reads a byte of it. Every
        // element takes at least one byte of the file in any of PLY's encodings, so a count
        // larger than the rest of the file is a lie.
        const uint64_t rest = size - std::min<uint64_t>(size, end);
        size_t at = 0;
        while (at < end) {
            size_t eol = head.find('\n', at);
            if (eol == std::string_view::npos || eol > end) eol = end;
            std::istringstream line{std::string(head.substr(at, eol - at))};
            std::string word, name;
            uint64_t count = 0;
            if (line >> word && word == "element") {
                if (!(line >> name >> count)) return "a PLY element without a count";
                if (count > rest) return "the PLY header declares more elements than the file holds";
            }
            at = eol + 1;
        }
    }
    return {};
}

std::string ReadTail(const std::string& path, uint64_t size) {
    std::ifstream in(path, std::ios::binary);
    const uint64_t n = std::min<uint64_t>(size, 4096);
    in.seekg(static_cast<std::streamoff>(size - n));
    std::string tail(static_cast<size_t>(n), '\0');
    in.read(tail.data(), static_cast<std::streamsize>(n));
    tail.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return tail;
}

std::string ReadHead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(kMaxPlyHeaderBytes + 16, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return head;
}

[[noreturn]] void Fail(const std::string& name, const std::string& reason) {
    throw EMeshError("Cannot load mesh file '" + name + "': " + reason);
}

constexpr size_t kMaterialsUnknown = SIZE_MAX;

// What the format tells about a file beyond what the library passes on.
struct TFileFacts {
    // How many materials the file itself defines, where that is known: the library adds a
    // stand-in of its own for files without (after the file's, in glTF). Where unknown (OBJ, PLY
    // with material elements), the stand-in is told by the library's default name.
    size_t materials = kMaterialsUnknown;
    // glTF says for every material whether both sides show; the other formats cannot.
    bool sidesKnown = false;
};

// Refuses, for glTF, what would overrun the library's recursions. Other formats have no nesting
// the library recurses over. head is the start of the file (all of it for glTF: the whole text
// or a binary file's JSON chunk).
TFileFacts CheckFile(const std::string& extension, std::string_view head, const std::string& name) {
    TFileFacts facts;
    if (extension == "stl") facts.materials = 0;
    if (extension == "ply") {
        const std::string_view header = head.substr(0, head.find("end_header"));
        if (header.find("element material") == std::string_view::npos) facts.materials = 0;
    }
    if (extension != "gltf" && extension != "glb") return facts;
    const std::string_view chunk = GlbJsonChunk(head);
    const TGltfScan scan = ScanGltfJson(chunk.empty() ? head : chunk);
    if (!scan.refusal.empty()) Fail(name, scan.refusal);
    facts.materials = scan.materials;
    facts.sidesKnown = true;
    return facts;
}

// The part of a glTF file that CheckFile reads: the whole text, or a binary file's JSON chunk.
std::string ReadGltfJson(const std::string& path, const std::string& extension, uint64_t size) {
    if (extension != "gltf" && extension != "glb") return {};
    std::ifstream in(path, std::ios::binary);
    uint64_t want = size;
    std::string bytes;
    if (extension == "glb") {
        bytes.resize(20);
        if (!in.read(bytes.data(), 20)) return {};
        uint32_t length = 0;
        std::memcpy(&length, bytes.data() + 12, 4);
        want = std::min<uint64_t>(size, 20 + static_cast<uint64_t>(length));
        in.seekg(0);
    }
    bytes.resize(static_cast<size_t>(want));
    in.read(bytes.data(), static_cast<std::streamsize>(want));
    bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

TVec4f ColorOf(const aiMaterial& m, const char* key, unsigned type, unsigned index, TVec4f fallback) {
    aiColor4D c;
    if (m.Get(key, type, index, c) != aiReturn_SUCCESS) return fallback;
    TVec4f v{c.r, c.g, c.b, c.a};
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(v[i])) return fallback;
    for (int i = 0; i < 4; ++i) v[i] = std::clamp(v[i], 0.0f, 1.0f);
    return v;
}

std::vector<uint8_t> ReadCapped(const std::string& path, const std::string& meshName) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) Fail(meshName, "cannot open texture '" + path + "'");
    if (static_cast<uint64_t>(st.st_size) > kMaxMeshFileBytes)
        Fail(meshName, "texture '" + path + "' is larger than the limit of " + std::to_string(kMaxMeshFileBytes >> 20) +
                           " MB");
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        Fail(meshName, "cannot read texture '" + path + "'");
    return bytes;
}

// emissiveOnly reads the emissive texture alone, whatever else the material has.
void ReadTexture(const aiScene& scene, const aiMaterial& m, const std::string& folder, const TReferenceRule& rule,
                 bool fromMemory, const std::string& meshName, TMeshMaterialInfo& info, bool emissiveOnly = false) {
    aiString path;
    if (emissiveOnly || (m.GetTexture(aiTextureType_BASE_COLOR, 0, &path) != aiReturn_SUCCESS &&
                         m.GetTexture(aiTextureType_DIFFUSE, 0, &path) != aiReturn_SUCCESS)) {
        // Fixed-function lighting has one texture to modulate the lit colour with: without a
        // base-colour texture, the emissive one takes its place (a glowing label on a dark body).
        if (m.GetTexture(aiTextureType_EMISSIVE, 0, &path) != aiReturn_SUCCESS) return;
        info.emissiveTexture = true;
    }
    std::string name(path.C_Str());
    if (name.empty()) return;
    if (const aiTexture* embedded = scene.GetEmbeddedTexture(path.C_Str())) {
        // Only encoded pictures; raw texel arrays come from formats we do not read.
        if (embedded->mHeight != 0 || !embedded->pcData) return;
        const auto* bytes = reinterpret_cast<const uint8_t*>(embedded->pcData);
        info.textureBytes.assign(bytes, bytes + embedded->mWidth);
        info.textureName = meshName + " (embedded " + name + ")";
        return;
    }
    if (fromMemory || name[0] == '*') return;  // nothing beside a file read from memory
    std::replace(name.begin(), name.end(), '\\', '/');
    const std::string full = name[0] == '/' ? name : folder + name;
    std::string why;
    const std::string real = rule.Check(full, why);
    if (!why.empty()) Fail(meshName, why);
    info.textureBytes = ReadCapped(real.empty() ? full : real, meshName);
    info.textureName = full;
}

// The library's stand-in for files without materials is not the file's: those parts take the
// mesh object's own material.
bool IsStandInMaterial(const aiMaterial& m, unsigned index, const TFileFacts& facts) {
    if (facts.materials != kMaterialsUnknown && index >= facts.materials) return true;
    aiString matName;
    return m.Get(AI_MATKEY_NAME, matName) == aiReturn_SUCCESS && std::strcmp(matName.C_Str(), AI_DEFAULT_MATERIAL_NAME) == 0;
}

// With a base-colour texture there is no texture left for the emissive one: the emission becomes
// the emissive factor times the texture's mean colour, so a model with a few glowing lamps glows
// a little everywhere instead of showing at full brightness.
void DimEmissionByItsTexture(const aiScene& scene, const aiMaterial& m, const std::string& folder, const TReferenceRule& rule, bool fromMemory,
                             const std::string& meshName, TMeshMaterialInfo& info) {
    if (info.emission.x == 0 && info.emission.y == 0 && info.emission.z == 0) return;
    TMeshMaterialInfo glow;
    ReadTexture(scene, m, folder, rule, fromMemory, meshName, glow, true);
    if (glow.textureBytes.empty()) return;
    TPicture picture;
    picture.LoadFromMemory(glow.textureBytes.data(), glow.textureBytes.size(), glow.textureName);
    if (picture.IsEmpty()) return;
    const size_t pixels = size_t(picture.Width()) * size_t(picture.Height());
    const int step = picture.BytesPerPixel();
    double sum[3] = {0, 0, 0};
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c) sum[c] += picture.Pixels()[i * step + c];
    for (int c = 0; c < 3; ++c) info.emission[c] *= static_cast<float>(sum[c] / (255.0 * double(pixels)));
}

std::unique_ptr<TMeshData> Convert(const aiScene& scene, const TMeshImportOptions& options, const std::string& folder,
                                   const TReferenceRule& rule, bool fromMemory, const std::string& name, const TFileFacts& facts) {
    size_t triangles = 0, vertices = 0;
    for (unsigned i = 0; i < scene.mNumMeshes; ++i) {
        const aiMesh* mesh = scene.mMeshes[i];
        if (!mesh) continue;
        triangles += mesh->mNumFaces;
        vertices += mesh->mNumVertices;
    }
    if (triangles > kMaxMeshTriangles)
        Fail(name, std::to_string(triangles) + " triangles, more than the limit of " + std::to_string(kMaxMeshTriangles));
    if (vertices > kMaxMeshVertices)
        Fail(name, std::to_string(vertices) + " vertices, more than the limit of " + std::to_string(kMaxMeshVertices));

    auto data = std::make_unique<TMeshData>();
    // Material 0 is the default for meshes that name none (and all of them without materials).
    data->materials.emplace_back();
    std::vector<uint32_t> materialIndex(scene.mNumMaterials, 0);
    // glTF says for every material (its stand-in too: glTF's default material is one-sided);
    // elsewhere only a material of the file's own that asks for two sides says anything (the
    // PLY reader's stand-in asks for two whatever the file).
    std::vector<TMeshSides> sides(scene.mNumMaterials, TMeshSides::unknown);
    for (unsigned i = 0; i < scene.mNumMaterials; ++i) {
        const aiMaterial* m = scene.mMaterials[i];
        if (!m || (!facts.sidesKnown && IsStandInMaterial(*m, i, facts))) continue;
        int twoSided = 0;
        if (m->Get(AI_MATKEY_TWOSIDED, twoSided) == aiReturn_SUCCESS && twoSided != 0)
            sides[i] = TMeshSides::two;
        else if (facts.sidesKnown)
            sides[i] = TMeshSides::one;
    }
    if (options.materials) {
        for (unsigned i = 0; i < scene.mNumMaterials; ++i) {
            const aiMaterial* m = scene.mMaterials[i];
            if (!m || IsStandInMaterial(*m, i, facts)) continue;
            TMeshMaterialInfo info;
            aiString matName;
            if (m->Get(AI_MATKEY_NAME, matName) == aiReturn_SUCCESS) info.name = matName.C_Str();
            TVec4f diffuse = ColorOf(*m, AI_MATKEY_BASE_COLOR, TVec4f{-1, -1, -1, -1});
            if (diffuse.x < 0) diffuse = ColorOf(*m, AI_MATKEY_COLOR_DIFFUSE, info.diffuse);
            float opacity = 1;
            if (m->Get(AI_MATKEY_OPACITY, opacity) == aiReturn_SUCCESS && std::isfinite(opacity))
                diffuse.w *= std::clamp(opacity, 0.0f, 1.0f);
            info.diffuse = diffuse;
            // Files rarely give a usable ambient colour (OBJ exporters write white or black), so it
            // follows the diffuse one as OpenGL's own defaults do (0.2 against 0.8).
            info.ambient = {diffuse.x * 0.25f, diffuse.y * 0.25f, diffuse.z * 0.25f, diffuse.w};
            info.specular = ColorOf(*m, AI_MATKEY_COLOR_SPECULAR, info.specular);
            info.emission = ColorOf(*m, AI_MATKEY_COLOR_EMISSIVE, info.emission);
            info.specular.w = info.emission.w = diffuse.w;
            float shininess = 0;
            if (m->Get(AI_MATKEY_SHININESS, shininess) == aiReturn_SUCCESS && std::isfinite(shininess))
                info.shininess = std::clamp(shininess, 0.0f, 128.0f);
            ReadTexture(scene, *m, folder, rule, fromMemory, name, info);
            if (!info.textureBytes.empty() && !info.emissiveTexture)
                DimEmissionByItsTexture(scene, *m, folder, rule, fromMemory, name, info);
            materialIndex[i] = static_cast<uint32_t>(data->materials.size());
            data->materials.push_back(std::move(info));
        }
    }

    for (unsigned i = 0; i < scene.mNumMeshes; ++i) {
        const aiMesh* mesh = scene.mMeshes[i];
        if (!mesh || !mesh->mVertices || mesh->mNumVertices == 0) continue;
        // One kind of primitive per mesh (the library sorts them apart); triangles go first.
        TMeshGroup group;
        unsigned corners = 3;
        if (!(mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) {
            if (mesh->mPrimitiveTypes & aiPrimitiveType_LINE) {
                group.primitive = TMeshPrimitive::lines;
                corners = 2;
            } else if (mesh->mPrimitiveTypes & aiPrimitiveType_POINT) {
                group.primitive = TMeshPrimitive::points;
                corners = 1;
            } else {
                continue;
            }
        }
        group.material = mesh->mMaterialIndex < materialIndex.size() ? materialIndex[mesh->mMaterialIndex] : 0;
        if (mesh->mMaterialIndex < sides.size()) group.sides = sides[mesh->mMaterialIndex];
        const unsigned n = mesh->mNumVertices;
        group.positions.resize(n);
        if (mesh->mNormals) group.normals.resize(n, TVec3f{0, 0, 1});
        for (unsigned v = 0; v < n; ++v) {
            const aiVector3D& p = mesh->mVertices[v];
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                Fail(name, "a vertex position is not a finite number");
            group.positions[v] = {p.x, p.y, p.z};
            if (mesh->mNormals) {
                const aiVector3D& q = mesh->mNormals[v];
                const float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
                if (std::isfinite(l) && l > 0) group.normals[v] = {q.x / l, q.y / l, q.z / l};
            }
        }
        if (mesh->mColors[0]) {
            group.colors.resize(n);
            for (unsigned v = 0; v < n; ++v) {
                const aiColor4D& c = mesh->mColors[0][v];
                TVec4f col{c.r, c.g, c.b, c.a};
                for (int k = 0; k < 4; ++k) col[k] = std::isfinite(col[k]) ? std::clamp(col[k], 0.0f, 1.0f) : 1.0f;
                group.colors[v] = col;
            }
        }
        for (int set = 0; set < 2; ++set) {
            if (!mesh->mTextureCoords[set]) continue;
            group.texCoords[set].resize(n);
            for (unsigned v = 0; v < n; ++v) {
                const aiVector3D& t = mesh->mTextureCoords[set][v];
                group.texCoords[set][v] = {std::isfinite(t.x) ? t.x : 0.0f, std::isfinite(t.y) ? t.y : 0.0f};
            }
        }
        group.indices.reserve(static_cast<size_t>(mesh->mNumFaces) * corners);
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices != corners || !face.mIndices) continue;
            for (unsigned k = 0; k < corners; ++k)
                if (face.mIndices[k] >= n) Fail(name, "a face names a vertex that does not exist");
            group.indices.insert(group.indices.end(), face.mIndices, face.mIndices + corners);
        }
        if (group.indices.empty()) continue;
        if (!mesh->mNormals && corners == 3) {
            MakeCreaseNormals(group, options.creaseAngle);
            // Corners split at creases add vertices.
            vertices += group.positions.size() - n;
            if (vertices > kMaxMeshVertices)
                Fail(name, std::to_string(vertices) + " vertices with the normals made, more than the limit of " +
                               std::to_string(kMaxMeshVertices));
        }
        data->groups.push_back(std::move(group));
    }
    if (data->groups.empty()) Fail(name, "the file holds no triangles, lines or points");

    data->Finish();
    if (options.center) {
        const TVec3f c{(data->boundsMin.x + data->boundsMax.x) / 2, (data->boundsMin.y + data->boundsMax.y) / 2,
                       (data->boundsMin.z + data->boundsMax.z) / 2};
        for (TMeshGroup& g : data->groups)
            for (TVec3f& p : g.positions) p = {p.x - c.x, p.y - c.y, p.z - c.z};
        data->Finish();
    }
    data->serial = ++gSerial;
    return data;
}

std::unique_ptr<TMeshData> Import(TRestrictedImporter& importer, const TGuardedIOSystem& io, const aiScene* scene,
                                  const TMeshImportOptions& options, const std::string& folder,
                                  const TReferenceRule& rule, bool fromMemory, const std::string& name,
                                  const TFileFacts& facts) {
    // Before anything else: some readers go on without a file they could not open.
    if (!io.Outside().empty()) Fail(name, io.Outside());
    if (!scene) {
        std::string reason = io.Refusal().empty() ? std::string(importer->GetErrorString()) : io.Refusal();
        if (reason.empty()) reason = "the file could not be read";
        Fail(name, reason);
    }
    if (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) Fail(name, "the file is incomplete");
    return Convert(*scene, options, folder, rule, fromMemory, name, facts);
}

}  // namespace

bool IsMeshFileExtension(const std::string& extension) {
    const std::string e = Lower(extension);
    return std::find_if(kExtensions.begin(), kExtensions.end(), [&](const char* k) { return e == k; }) !=
           kExtensions.end();
}

std::unique_ptr<TMeshData> ImportMeshFile(const std::string& path, const TMeshImportOptions& options) {
    if (!IsMeshFileExtension(ExtensionOf(path)))
        Fail(path, "the name does not end in one of .gltf, .glb, .obj, .stl, .ply");
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) Fail(path, "the file does not exist");
    if (!S_ISREG(st.st_mode)) Fail(path, "not a regular file");
    if (static_cast<uint64_t>(st.st_size) > kMaxMeshFileBytes)
        Fail(path, "larger than the limit of " + std::to_string(kMaxMeshFileBytes >> 20) + " MB");
    const auto fileSize = static_cast<uint64_t>(st.st_size);
    const std::string head = ReadHead(path);
    const std::string why = PreCheck(ExtensionOf(path), head, ReadTail(path, fileSize), fileSize);
    if (!why.empty()) Fail(path, why);
    const std::string json = ReadGltfJson(path, ExtensionOf(path), fileSize);
    const TFileFacts facts = CheckFile(ExtensionOf(path), json.empty() ? head : json, path);
    try {
        TRestrictedImporter importer;
        const TReferenceRule rule(path, options.allowedFolders);
        auto* io = new TGuardedIOSystem(false, rule);
        importer->SetIOHandler(io);  // the importer frees it
        const std::string extension = ExtensionOf(path);
        const aiScene* scene = PostProcessed(importer, importer->ReadFile(path, ReadFlags(extension)), extension);
        return Import(importer, *io, scene, options, FolderOf(path), rule, false, path, facts);
    } catch (const EMeshError&) {
        throw;
    } catch (const std::bad_alloc&) {
        Fail(path, "out of memory");
    } catch (const std::exception& e) {
        Fail(path, e.what());
    }
}

void ReadMeshFileWithLibraryOnly(const std::string& path) {
    TRestrictedImporter importer;
    auto* io = new TGuardedIOSystem(false, TReferenceRule(path, {}));
    importer->SetIOHandler(io);
    if (!importer->ReadFile(path, kPostProcess)) Fail(path, importer->GetErrorString());
}

std::unique_ptr<TMeshData> ImportMeshFromMemory(const void* data, size_t size, const std::string& hint,
                                                const TMeshImportOptions& options, const std::string& name) {
    if (!IsMeshFileExtension(hint)) Fail(name, "'" + hint + "' is not a mesh format");
    if (size > kMaxMeshFileBytes) Fail(name, "larger than the limit of " + std::to_string(kMaxMeshFileBytes >> 20) + " MB");
    if (size == 0 || !data) Fail(name, "the file is empty");
    const std::string_view bytes(static_cast<const char*>(data), size);
    const std::string why = PreCheck(Lower(hint), bytes, bytes.substr(size - std::min<size_t>(size, 4096)), size);
    if (!why.empty()) Fail(name, why);
    const TFileFacts facts = CheckFile(Lower(hint), bytes, name);
    try {
        TRestrictedImporter importer;
        auto* io = new TGuardedIOSystem(true);
        importer->SetIOHandler(io);
        const std::string extension = Lower(hint);
        const aiScene* scene =
            PostProcessed(importer, importer->ReadFileFromMemory(data, size, ReadFlags(extension), extension.c_str()), extension);
        return Import(importer, *io, scene, options, {}, TReferenceRule(), true, name, facts);
    } catch (const EMeshError&) {
        throw;
    } catch (const std::bad_alloc&) {
        Fail(name, "out of memory");
    } catch (const std::exception& e) {
        Fail(name, e.what());
    }
}

}  // namespace tovaro
