#include <tovaro/meshes/GltfScan.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace tovaro {

namespace {

// What a container is, as far as the scan cares.
enum class TRole : uint8_t { other, root, nodes, node, children, materials };

struct TFrame {
    bool object = false;
    TRole role = TRole::other;
    size_t count = 0;     // members or elements so far
    std::string key;      // the last member name read (objects)
    bool haveKey = false; // a member name has been read and its value is awaited
    uint32_t node = 0;    // for TRole::node and TRole::children: the node
};

class TScanner {
public:
    explicit TScanner(std::string_view text) : mText(text) {}

    TGltfScan Run() {
        TGltfScan result;
        if (!Walk(result)) return result;
        result.refusal = JudgeNodes();
        return result;
    }

private:
    uint32_t NodeId(const std::string& name) {
        auto [it, added] = mIds.emplace(name, static_cast<uint32_t>(mChildren.size()));
        if (added) mChildren.emplace_back();
        return it->second;
    }

    // False when the file is refused (result.refusal says why); stops quietly at text that is
    // not JSON.
    bool Walk(TGltfScan& result) {
        std::vector<TFrame> stack;
        size_t i = 0;
        const size_t n = mText.size();
        auto skipSpace = [&] {
            while (i < n && (mText[i] == ' ' || mText[i] == '\t' || mText[i] == '\n' || mText[i] == '\r')) ++i;
        };
        // Reads a string at i (after its quote); false at a string that does not end.
        auto readString = [&](std::string* out) {
            ++i;
            while (i < n && mText[i] != '"') {
                if (mText[i] == '\\') {
                    if (out && i + 1 < n) out->push_back(mText[i + 1]);
                    i += 2;
                    continue;
                }
                if (out) out->push_back(mText[i]);
                ++i;
            }
            if (i >= n) return false;
            ++i;
            return true;
        };
        // The role of a value about to start inside the top frame, and the node it belongs to.
        auto childRole = [&](uint32_t& node) {
            if (stack.empty()) return TRole::root;
            TFrame& top = stack.back();
            switch (top.role) {
                case TRole::root:
                    if (top.key == "nodes") return TRole::nodes;
                    if (top.key == "materials") return TRole::materials;
                    return TRole::other;
                case TRole::nodes:
                    node = NodeId(top.object ? top.key : std::to_string(top.count));
                    return TRole::node;
                case TRole::node:
                    node = top.node;
                    return top.key == "children" ? TRole::children : TRole::other;
                default:
                    return TRole::other;
            }
        };
        for (;;) {
            skipSpace();
            if (i >= n) return true;
            const char c = mText[i];
            if (!stack.empty() && stack.back().object && !stack.back().haveKey) {
                // A member name, or the end of the object.
                if (c == ',') {
                    ++i;
                    continue;
                }
                if (c == '}') {
                    ++i;
                    stack.pop_back();
                    continue;
                }
                if (c != '"') return true;
                TFrame& top = stack.back();
                top.key.clear();
                if (!readString(&top.key)) return true;
                skipSpace();
                if (i >= n || mText[i] != ':') return true;
                ++i;
                top.haveKey = true;
                continue;
            }
            if (c == ',') {
                ++i;
                continue;
            }
            if (c == ']' || c == '}') {
                if (stack.empty()) return true;
                ++i;
                stack.pop_back();
                continue;
            }
            // A value.
            uint32_t node = 0;
            const TRole role = childRole(node);
            const TRole parent = stack.empty() ? TRole::other : stack.back().role;
            if (!stack.empty()) {
                stack.back().haveKey = false;
                ++stack.back().count;
            }
            if (parent == TRole::materials) result.materials = stack.back().count;
            if (c == '{' || c == '[') {
                if (stack.size() >= kMaxGltfJsonDepth) {
                    result.refusal = "the glTF text nests deeper than " + std::to_string(kMaxGltfJsonDepth) + " levels";
                    return false;
                }
                ++i;
                TFrame frame;
                frame.object = c == '{';
                frame.role = role;
                frame.node = node;
                // Only objects are nodes, only arrays lists of children; anything else is the
                // library's to refuse.
                if ((role == TRole::node || role == TRole::root) && !frame.object) frame.role = TRole::other;
                if (role == TRole::children && frame.object) frame.role = TRole::other;
                stack.push_back(std::move(frame));
                continue;
            }
            if (c == '"') {
                std::string value;
                if (!readString(parent == TRole::children ? &value : nullptr)) return true;
                if (parent == TRole::children) AddChild(stack.back().node, value);
                continue;
            }
            const size_t start = i;
            while (i < n && !std::strchr(",]} \t\r\n", mText[i])) ++i;
            if (i == start) return true;
            if (parent == TRole::children) {
                const std::string_view number = mText.substr(start, i - start);
                if (std::all_of(number.begin(), number.end(), [](char d) { return d >= '0' && d <= '9'; }) &&
                    number.size() < 10)
                    AddChild(stack.back().node, std::string(number));
            }
        }
    }

    void AddChild(uint32_t parent, const std::string& child) {
        const uint32_t id = NodeId(child);
        mChildren[parent].push_back(id);
    }

    // Depth and instance count of the node graph, without recursion; a cycle is refused (the
    // library would import it forever).
    std::string JudgeNodes() {
        const size_t count = mChildren.size();
        enum : uint8_t { kNew, kOpen, kDone };
        std::vector<uint8_t> state(count, kNew);
        std::vector<uint32_t> depth(count, 1);
        std::vector<uint64_t> instances(count, 1);
        struct TStep {
            uint32_t node;
            size_t next;
        };
        std::vector<TStep> path;
        for (uint32_t start = 0; start < count; ++start) {
            if (state[start] != kNew) continue;
            path.push_back({start, 0});
            state[start] = kOpen;
            while (!path.empty()) {
                TStep& step = path.back();
                const std::vector<uint32_t>& kids = mChildren[step.node];
                if (step.next < kids.size()) {
                    const uint32_t kid = kids[step.next++];
                    if (state[kid] == kOpen) return "the glTF node hierarchy contains a cycle";
                    if (state[kid] == kNew) {
                        state[kid] = kOpen;
                        path.push_back({kid, 0});
                    }
                    continue;
                }
                const uint32_t node = step.node;
                uint32_t d = 1;
                uint64_t k = 1;
                for (uint32_t kid : kids) {
                    d = std::max(d, depth[kid] + 1);
                    k = std::min<uint64_t>(k + instances[kid], kMaxGltfNodeInstances + 1);
                }
                depth[node] = d;
                instances[node] = k;
                state[node] = kDone;
                path.pop_back();
                if (d > kMaxGltfNodeDepth)
                    return "the glTF node hierarchy is deeper than " + std::to_string(kMaxGltfNodeDepth) + " levels";
            }
        }
        // Every node may be a root of a scene: the sum over the parentless ones is what is made.
        std::vector<bool> isChild(count, false);
        for (const auto& kids : mChildren)
            for (uint32_t kid : kids) isChild[kid] = true;
        uint64_t total = 0;
        for (size_t node = 0; node < count; ++node)
            if (!isChild[node]) total = std::min<uint64_t>(total + instances[node], kMaxGltfNodeInstances + 1);
        if (total > kMaxGltfNodeInstances)
            return "the glTF nodes make more than " + std::to_string(kMaxGltfNodeInstances) + " node instances";
        return {};
    }

    std::string_view mText;
    std::unordered_map<std::string, uint32_t> mIds;
    std::vector<std::vector<uint32_t>> mChildren;
};

uint32_t Word(std::string_view s, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, s.data() + at, 4);  // the format is little-endian, as are our targets
    return v;
}

}  // namespace

TGltfScan ScanGltfJson(std::string_view json) { return TScanner(json).Run(); }

std::string_view GlbJsonChunk(std::string_view file) {
    if (file.size() < 20 || file.substr(0, 4) != "glTF") return {};
    const uint32_t version = Word(file, 4);
    const uint64_t length = Word(file, 12);
    // Version 2: the first chunk's length and type; version 1: the content's length and format 0.
    if (version == 2 && Word(file, 16) != 0x4E4F534Au) return {};
    if (version != 1 && version != 2) return {};
    return file.substr(20, static_cast<size_t>(std::min<uint64_t>(length, file.size() - 20)));
}

}  // namespace tovaro
