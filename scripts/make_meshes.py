#!/usr/bin/env python3
"""Writes the project's own mesh files: the models of examples/meshes and the seed corpus of
fuzz/corpus/mesh. Every file is computed here; run it again after changing it and commit what it
writes.

    scripts/make_meshes.py [repository root]
"""
import json
import math
import os
import struct
import sys

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


# ---- glTF binary ----------------------------------------------------------------------------

def glb(primitives, materials, nodes):
    """primitives: list of (positions, normals or None, indices, material index); nodes: glTF
    node dicts whose "mesh" names a primitive index (one mesh per primitive)."""
    binary = b""
    views, accessors, meshes = [], [], []

    def add(data, target=None):
        nonlocal binary
        while len(binary) % 4:
            binary += b"\0"
        view = {"buffer": 0, "byteOffset": len(binary), "byteLength": len(data)}
        if target:
            view["target"] = target
        binary += data
        views.append(view)
        return len(views) - 1

    for positions, normals, indices, material in primitives:
        flat = [c for p in positions for c in p]
        pv = add(struct.pack("<%df" % len(flat), *flat), 34962)
        lo = [min(p[i] for p in positions) for i in range(3)]
        hi = [max(p[i] for p in positions) for i in range(3)]
        accessors.append({"bufferView": pv, "componentType": 5126, "count": len(positions),
                          "type": "VEC3", "min": lo, "max": hi})
        attributes = {"POSITION": len(accessors) - 1}
        if normals:
            flat = [c for n in normals for c in n]
            nv = add(struct.pack("<%df" % len(flat), *flat), 34962)
            accessors.append({"bufferView": nv, "componentType": 5126, "count": len(normals), "type": "VEC3"})
            attributes["NORMAL"] = len(accessors) - 1
        iv = add(struct.pack("<%dI" % len(indices), *indices), 34963)
        accessors.append({"bufferView": iv, "componentType": 5125, "count": len(indices), "type": "SCALAR"})
        meshes.append({"primitives": [{"attributes": attributes, "indices": len(accessors) - 1,
                                       "material": material}]})
    while len(binary) % 4:
        binary += b"\0"
    doc = {"asset": {"version": "2.0", "generator": "scripts/make_meshes.py"}, "scene": 0,
           "scenes": [{"nodes": [0]}], "nodes": nodes, "meshes": meshes, "materials": materials,
           "buffers": [{"byteLength": len(binary)}], "bufferViews": views, "accessors": accessors}
    text = json.dumps(doc, separators=(",", ":")).encode()
    while len(text) % 4:
        text += b" "
    out = b"glTF" + struct.pack("<II", 2, 12 + 8 + len(text) + 8 + len(binary))
    out += struct.pack("<I", len(text)) + b"JSON" + text
    out += struct.pack("<I", len(binary)) + b"BIN\0" + binary
    return out


def box(sx, sy, sz):
    """A box centred on the origin with flat faces (four vertices each, outward normals)."""
    positions, normals, indices = [], [], []
    for axis in range(3):
        for sign in (1, -1):
            n = [0, 0, 0]
            n[axis] = sign
            u, v = (axis + 1) % 3, (axis + 2) % 3
            base = len(positions)
            for a, b in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
                p = [0, 0, 0]
                p[axis] = sign
                p[u] = a * sign
                p[v] = b
                positions.append((p[0] * sx, p[1] * sy, p[2] * sz))
                normals.append(tuple(n))
            indices += [base, base + 1, base + 2, base, base + 2, base + 3]
    return positions, normals, indices


def roof(w, d, h):
    """A gable roof over a w x d rectangle at y = 0, ridge along x at height h. Each face has
    vertices of its own (a shared vertex would get one normal across a hard edge) and none has a
    normal: the reader makes them."""
    corners = [(-w, 0, -d), (w, 0, -d), (w, 0, d), (-w, 0, d), (-w, h, 0), (w, h, 0)]
    faces = [(3, 2, 5, 4),  # front slope
             (1, 0, 4, 5),  # back slope
             (0, 3, 4), (2, 1, 5)]  # gables
    positions, indices = [], []
    for face in faces:
        base = len(positions)
        positions += [corners[k] for k in face]
        indices += [base, base + 1, base + 2]
        if len(face) == 4:
            indices += [base, base + 2, base + 3]
    return positions, None, indices


def house():
    materials = [
        {"name": "walls", "pbrMetallicRoughness": {"baseColorFactor": [0.85, 0.75, 0.55, 1], "metallicFactor": 0}},
        {"name": "roof", "pbrMetallicRoughness": {"baseColorFactor": [0.6, 0.12, 0.08, 1], "metallicFactor": 0}},
        {"name": "door", "pbrMetallicRoughness": {"baseColorFactor": [0.25, 0.15, 0.08, 1], "metallicFactor": 0}},
    ]
    nodes = [
        {"name": "house", "children": [1, 2, 3], "translation": [0, -0.5, 0]},
        {"name": "walls", "mesh": 0, "translation": [0, 0.5, 0]},
        {"name": "roof", "mesh": 1, "translation": [0, 1.0, 0]},
        {"name": "door", "mesh": 2, "translation": [0.3, 0.3, 0.76], "scale": [1, 1, 1]},
    ]
    return glb([box(1.0, 0.5, 0.75) + (0,), roof(1.1, 0.85, 0.6) + (1,), box(0.15, 0.3, 0.02) + (2,)],
               materials, nodes)


def vase(segments=48, rings=32):
    """A surface of revolution as OBJ, without normals (smooth ones are generated on import)."""
    lines = ["# A vase: the profile r(y) turned about the y axis. Written by scripts/make_meshes.py.",
             "mtllib vase.mtl", "o vase"]
    for j in range(rings + 1):
        y = j / rings * 2 - 1
        r = 0.45 + 0.25 * math.sin(3.2 * (y + 1)) * (1 - 0.3 * y)
        for i in range(segments):
            a = 2 * math.pi * i / segments
            lines.append("v %.6f %.6f %.6f" % (r * math.cos(a), y, -r * math.sin(a)))
    lines.append("usemtl glaze")
    for j in range(rings):
        for i in range(segments):
            a = j * segments + i + 1
            b = j * segments + (i + 1) % segments + 1
            lines.append("f %d %d %d %d" % (a, b, b + segments, a + segments))
    mtl = "newmtl glaze\nKd 0.15 0.35 0.7\nKs 0.6 0.6 0.6\nNs 60\n"
    return "\n".join(lines) + "\n", mtl


# ---- the square of the tests, in every format (fuzz seeds) -----------------------------------

SQUARE = [(-1, -1, 0), (1, -1, 0), (1, 1, 0), (-1, 1, 0)]
TRIS = [(0, 1, 2), (0, 2, 3)]


def stl_binary():
    out = b"square".ljust(80, b" ") + struct.pack("<I", 2)
    for t in TRIS:
        out += struct.pack("<3f", 0, 0, 1)
        for k in t:
            out += struct.pack("<3f", *SQUARE[k])
        out += b"\0\0"
    return out


def stl_text():
    s = "solid square\n"
    for t in TRIS:
        s += "facet normal 0 0 1\nouter loop\n" + "".join("vertex %g %g %g\n" % SQUARE[k] for k in t)
        s += "endloop\nendfacet\n"
    return s + "endsolid square\n"


def ply(binary):
    colors = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)]
    header = ("ply\nformat %s 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
              "property uchar red\nproperty uchar green\nproperty uchar blue\nelement face 2\n"
              "property list uchar int vertex_indices\nend_header\n"
              % ("binary_little_endian" if binary else "ascii")).encode()
    if binary:
        body = b"".join(struct.pack("<3f3B", *p, *c) for p, c in zip(SQUARE, colors))
        body += b"".join(struct.pack("<B3i", 3, *t) for t in TRIS)
    else:
        body = "".join("%g %g %g %d %d %d\n" % (p + c) for p, c in zip(SQUARE, colors)).encode()
        body += "".join("3 %d %d %d\n" % t for t in TRIS).encode()
    return header + body


def obj():
    return ("v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
            "g square\nf 1/1/1 2/2/1 3/3/1 4/4/1\n")


def gltf_text():
    data = glb([(SQUARE, None, [i for t in TRIS for i in t], 0)],
               [{"name": "blue", "pbrMetallicRoughness": {"baseColorFactor": [0, 0, 1, 1]}}], [{"mesh": 0}])
    # The JSON chunk with the binary chunk as a data URI.
    import base64
    json_len = struct.unpack("<I", data[12:16])[0]
    doc = json.loads(data[20:20 + json_len])
    binary = data[20 + json_len + 8:]
    doc["buffers"][0]["uri"] = "data:application/octet-stream;base64," + base64.b64encode(binary).decode()
    return json.dumps(doc)


def main():
    examples = os.path.join(ROOT, "examples", "meshes")
    write(os.path.join(examples, "house.glb"), house())
    vase_obj, vase_mtl = vase()
    write(os.path.join(examples, "vase.obj"), vase_obj)
    write(os.path.join(examples, "vase.mtl"), vase_mtl)

    # Fuzz seeds: the first byte picks the format (0 glb, 1 gltf, 2 obj, 3 stl, 4 ply).
    corpus = os.path.join(ROOT, "fuzz", "corpus", "mesh")
    seeds = {
        "house.glb": (0, house()),
        "square.gltf": (1, gltf_text().encode()),
        "square.obj": (2, obj().encode()),
        "square_text.stl": (3, stl_text().encode()),
        "square_binary.stl": (3, stl_binary()),
        "square_text.ply": (4, ply(False)),
        "square_binary.ply": (4, ply(True)),
    }
    for name, (selector, data) in seeds.items():
        write(os.path.join(corpus, name), bytes([selector]) + data)


if __name__ == "__main__":
    main()
