#!/usr/bin/env python3
"""Generates the OpenGL binding's lists from the Khronos registry.

    scripts/gen_gl_binding.py [--registry /usr/share/khronos-api]

Reads gl.xml and glx.xml (Debian package khronos-api) and writes
    src/gl/GLEntryPoints.inc      one line per entry point (GL, GLU, GLX, extensions)
    src/gl/GLExtensionFlags.inc   the version-independent extension flags and their search text
    src/gl/GLConstants.h          the enumerant values the engine uses, as constexpr
    tests/support/GLEnumNames.inc value -> name table the call recorder prints enums with

The outputs are committed, so a build never needs the registry. GLU is not in the registry; its
few stable functions and constants (GLU 1.3) are listed by hand in gl_binding_glu.py.

Entry-point line:
    TOVARO_GL_ENTRY(group, return type, name, (parameters), (arguments), "argument format")
Groups: Core10, Core11, Core12, Imaging (resolved from libGL), Glu (from libGLU), Glx (from
libGL), Ext and GlxExt (through glXGetProcAddressARB with a context current), Egl (from libEGL,
loaded on its own) and EglExt (through eglGetProcAddress once libEGL is loaded). EGL is listed by
hand in gl_binding_egl.py: the registry package has no egl.xml.
The argument format has one token per parameter, for the call recorder:
    e[:Group]   GLenum, printed by name (preferring names of the registry group)
    x[:Group]   GLbitfield, printed as names joined with |
    b           GLboolean
    E           an integer parameter that carries an enumerant (glTexParameteri's param ...)
    n           any other number
    s           a zero-terminated string
    a           a GLX attribute list (name/value pairs ending with 0)
    *N          a const array of N numbers;  *?  its length follows from the preceding pname;
    *@K         its length is the value of parameter K (0-based)
    p           any other pointer or handle
"""

import argparse
import os
import re
import sys
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gl_binding_glu import GLU_ARRAY_LENGTHS, GLU_CONSTANTS, GLU_FUNCTIONS, GLU_NOT_CONSTANTS  # noqa: E402
from gl_binding_egl import EGL_CONSTANTS, EGL_EXTENSION_FUNCTIONS, EGL_FUNCTIONS  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Extension flags, in the order the engine reads them. The second field is the text searched for
# when it differs from the name: GL_ARB_multisample is searched with a leading blank so it never
# matches inside WGL_ARB_multisample (and so is missed when it is the very first token).
GL_EXTENSION_FLAGS = """
GL_3DFX_multisample GL_3DFX_tbuffer GL_3DFX_texture_compression_FXT1 GL_APPLE_specular_vector
GL_APPLE_transform_hint GL_ARB_imaging GL_ARB_multisample GL_ARB_multitexture
GL_ARB_texture_compression GL_ARB_texture_cube_map GL_ARB_transpose_matrix GL_ARB_vertex_blend
GL_EXT_422_pixels GL_EXT_abgr GL_EXT_bgra GL_EXT_blend_color GL_EXT_blend_func_separate
GL_EXT_blend_logic_op GL_EXT_blend_minmax GL_EXT_blend_subtract GL_EXT_clip_volume_hint
GL_EXT_cmyka GL_EXT_color_subtable GL_EXT_compiled_vertex_array GL_EXT_convolution
GL_EXT_coordinate_frame GL_EXT_copy_texture GL_EXT_cull_vertex GL_EXT_draw_range_elements
GL_EXT_fog_coord GL_EXT_histogram GL_EXT_index_array_formats GL_EXT_index_func
GL_EXT_index_material GL_EXT_index_texture GL_EXT_light_max_exponent GL_EXT_light_texture
GL_EXT_misc_attribute GL_EXT_multi_draw_arrays GL_EXT_multisample GL_EXT_packed_pixels
GL_EXT_paletted_texture GL_EXT_pixel_transform GL_EXT_point_parameters GL_EXT_polygon_offset
GL_EXT_rescale_normal GL_EXT_scene_marker GL_EXT_secondary_color GL_EXT_separate_specular_color
GL_EXT_shared_texture_palette GL_EXT_stencil_wrap GL_EXT_subtexture GL_EXT_texture_color_table
GL_EXT_texture_compression_s3tc GL_EXT_texture_cube_map GL_EXT_texture_edge_clamp
GL_EXT_texture_env_add GL_EXT_texture_env_combine GL_EXT_texture_filter_anisotropic
GL_EXT_texture_lod_bias GL_EXT_texture_object GL_EXT_texture_perturb_normal GL_EXT_texture3D
GL_EXT_vertex_array GL_EXT_vertex_weighting GL_FfdMaskSGIX GL_HP_convolution_border_modes
GL_HP_image_transform GL_HP_occlusion_test GL_HP_texture_lighting GL_IBM_cull_vertex
GL_IBM_multimode_draw_arrays GL_IBM_rasterpos_clip GL_IBM_vertex_array_lists GL_INGR_color_clamp
GL_INGR_interlace_read GL_INTEL_parallel_arrays GL_KTX_buffer_region GL_MESA_resize_buffers
GL_MESA_window_pos GL_NV_blend_square GL_NV_fog_distance GL_NV_light_max_exponent
GL_NV_register_combiners GL_NV_texgen_emboss GL_NV_texgen_reflection GL_NV_texture_env_combine4
GL_NV_vertex_array_range GL_NV_multisample_filter_hint GL_NV_vertex_program GL_NV_fence
GL_PGI_misc_hints GL_PGI_vertex_hints GL_REND_screen_coordinates GL_SGI_color_matrix
GL_SGI_color_table GL_SGI_depth_pass_instrument GL_SGIS_detail_texture GL_SGIS_fog_function
GL_SGIS_generate_mipmap GL_SGIS_multisample GL_SGIS_multitexture GL_SGIS_pixel_texture
GL_SGIS_point_line_texgen GL_SGIS_point_parameters GL_SGIS_sharpen_texture
GL_SGIS_texture_border_clamp GL_SGIS_texture_color_mask GL_SGIS_texture_edge_clamp
GL_SGIS_texture_filter4 GL_SGIS_texture_lod GL_SGIS_texture_select GL_SGIS_texture4D
GL_SGIX_async GL_SGIX_async_histogram GL_SGIX_async_pixel GL_SGIX_blend_alpha_minmax
GL_SGIX_calligraphic_fragment GL_SGIX_clipmap GL_SGIX_convolution_accuracy GL_SGIX_depth_texture
GL_SGIX_flush_raster GL_SGIX_fog_offset GL_SGIX_fog_scale GL_SGIX_fragment_lighting
GL_SGIX_framezoom GL_SGIX_igloo_interface GL_SGIX_instruments GL_SGIX_interlace
GL_SGIX_ir_instrument1 GL_SGIX_list_priority GL_SGIX_pixel_texture GL_SGIX_pixel_tiles
GL_SGIX_polynomial_ffd GL_SGIX_reference_plane GL_SGIX_resample GL_SGIX_shadow
GL_SGIX_shadow_ambient GL_SGIX_sprite GL_SGIX_subsample GL_SGIX_tag_sample_buffer
GL_SGIX_texture_add_env GL_SGIX_texture_lod_bias GL_SGIX_texture_multi_buffer
GL_SGIX_texture_scale_bias GL_SGIX_vertex_preclip GL_SGIX_ycrcb GL_SGIX_ycrcba
GL_SUN_convolution_border_modes GL_SUN_global_alpha GL_SUN_triangle_list GL_SUN_vertex
GL_SUNX_constant_data GL_WIN_phong_shading GL_WIN_specular_fog GL_WIN_swap_hint
""".split()
GL_FLAG_SEARCH_TEXT = {"GL_ARB_multisample": " GL_ARB_multisample"}

# Extensions whose functions are not behind a flag of their own but belong to the families the
# engine resolves (colour tables of paletted textures are already covered; these add the rest).
EXTRA_GL_EXTENSIONS = ["GL_EXT_color_table", "GL_EXT_paletted_texture"]

GLU_FLAGS = ["GLU_EXT_TEXTURE", "GLU_EXT_object_space_tess", "GLU_EXT_nurbs_tessellator"]

# GLX: the versions resolved from libGL, and the extensions resolved with a context current.
GLX_FEATURES = ["GLX_VERSION_1_0", "GLX_VERSION_1_1", "GLX_VERSION_1_2", "GLX_VERSION_1_3",
                "GLX_VERSION_1_4"]
GLX_EXTENSIONS_RESOLVED_FROM_LIBRARY = ["GLX_ARB_get_proc_address"]
GLX_EXTENSIONS = ["GLX_ARB_multisample", "GLX_EXT_swap_control", "GLX_MESA_swap_control",
                  "GLX_SGI_swap_control", "GLX_ARB_create_context",
                  "GLX_ARB_create_context_profile", "GLX_NV_vertex_array_range",
                  "GLX_EXT_visual_info",
                  "GLX_ARB_fbconfig_float"]

# GLX_NV_vertex_array_range is not in glx.xml; its two functions, as NVIDIA published them.
GLX_EXTRA_FUNCTIONS = """
void* glXAllocateMemoryNV(GLsizei size, GLfloat readfreq, GLfloat writefreq, GLfloat priority)
void glXFreeMemoryNV(void* pointer)
"""

# Integer parameters that carry an enumerant, so the recorder prints them by name.
ENUM_VALUED_INT_PARAMS = {("glTexParameteri", "param"), ("glTexEnvi", "param"),
                          ("glTexGeni", "param"), ("glFogi", "param"),
                          ("glLightModeli", "param")}

# Group memberships the registry lacks, where it would otherwise name a value by an alias that
# reads wrong (GL_INDEX_LOGIC_OP shares GL_LOGIC_OP's value and alone is in EnableCap).
GROUP_FIXES = {"GL_LOGIC_OP": ["EnableCap"]}

# Strings among the const GLubyte* parameters (the rest are byte arrays).
STRING_PARAMS = {"procName", "extName", "extString", "name"}

# Parameter names that are macros of Xlib (X.h, Xlib.h) or C++ keywords.
RESERVED_NAMES = {"None", "Bool", "Status", "True", "False", "Success", "Always", "Above",
                  "Below", "Convex", "Complex", "Nonconvex", "Expose", "new", "delete",
                  "class", "template", "near", "far"}

# C types of the registry -> the binding's own names (gl/GLTypes.h).
TYPE_MAP = {
    "GLenum": "GLenum", "GLboolean": "GLboolean", "GLbitfield": "GLbitfield", "GLvoid": "void",
    "GLbyte": "GLbyte", "GLubyte": "GLubyte", "GLshort": "GLshort", "GLushort": "GLushort",
    "GLint": "GLint", "GLuint": "GLuint", "GLsizei": "GLsizei", "GLfloat": "GLfloat",
    "GLclampf": "GLclampf", "GLdouble": "GLdouble", "GLclampd": "GLclampd", "GLchar": "GLchar",
    "GLintptr": "GLintptr", "GLsizeiptr": "GLsizeiptr", "GLcharARB": "GLchar",
    "void": "void", "int": "int", "unsigned": "unsigned", "char": "char", "long": "long",
    "float": "float", "double": "double", "const": "const",
    "Display": "Display", "XVisualInfo": "void", "Bool": "int", "Window": "XID",
    "Pixmap": "XID", "Font": "XID", "Colormap": "XID", "GLXContextID": "XID",
    "GLXDrawable": "GLXDrawable", "GLXPixmap": "GLXPixmap", "GLXWindow": "GLXWindow",
    "GLXPbuffer": "GLXPbuffer", "GLXContext": "GLXContext", "GLXFBConfig": "GLXFBConfig",
    "__GLXextFuncPtr": "GLXextFuncPtr",
}
NUMERIC_TYPES = {"GLbyte", "GLubyte", "GLshort", "GLushort", "GLint", "GLuint", "GLsizei",
                 "GLfloat", "GLclampf", "GLdouble", "GLclampd", "GLintptr", "GLsizeiptr", "int",
                 "unsigned", "long", "float", "double", "XID", "GLenum", "GLboolean",
                 "GLbitfield", "GLXDrawable", "GLXPixmap", "GLXWindow", "GLXPbuffer"}

def text_of(elem):
    return "".join(elem.itertext())


def parse_int(value):
    v = value.strip().rstrip("uUlL")
    return int(v, 0)


class Param:
    def __init__(self, ctype, name, group=None, length=None):
        self.ctype = ctype
        self.name = name
        self.group = group
        self.length = length


class Command:
    def __init__(self, name, ret, params):
        self.name = name
        self.ret = ret
        self.params = params


def normalise_type(raw):
    """Maps a registry C type onto the binding's names; None when a type is unknown."""
    tokens = re.findall(r"[A-Za-z_][A-Za-z_0-9]*|\*", raw)
    out = []
    for tok in tokens:
        if tok == "*":
            out.append("*")
            continue
        mapped = TYPE_MAP.get(tok)
        if mapped is None:
            return None
        out.append(mapped)
    text = " ".join(out).replace(" *", "*")
    return text


def parse_commands(root):
    commands = {}
    for cmd in root.find("commands").findall("command"):
        proto = cmd.find("proto")
        name = proto.find("name").text
        ret_raw = "".join(t for e in [proto] for t in _texts_except_name(e))
        ret = normalise_type(ret_raw)
        params = []
        ok = ret is not None
        for p in cmd.findall("param"):
            pname = p.find("name").text
            ptype = normalise_type("".join(_texts_except_name(p)))
            if ptype is None:
                ok = False
                break
            params.append(Param(ptype, pname, p.get("group"), p.get("len")))
        if ok:
            commands[name] = Command(name, ret, params)
        else:
            commands.setdefault(name, None)
    return commands


def _texts_except_name(elem):
    if elem.text:
        yield elem.text
    for child in elem:
        if child.tag != "name":
            yield from _texts_except_name(child)
        if child.tail:
            yield child.tail


def feature_items(root, names, kind):
    """Commands or enums required by the named features/extensions, in registry order."""
    wanted = set(names)
    items = []
    blocks = [b for b in list(root.iter("feature")) + list(root.iter("extension"))
              if b.get("name") in wanted]
    blocks.sort(key=lambda b: names.index(b.get("name")))
    for block in blocks:
        api = block.get("api") or block.get("supported") or ""
        if api and not re.search(r"\bgl\b|\bglx\b", api.replace("|", " ")):
            continue
        for req in block.findall("require"):
            if req.get("api") not in (None, "gl", "glx"):
                continue
            for item in req.findall(kind):
                items.append((item.get("name"), block.get("name")))
    return items


def param_token(cmd, index, param):
    t = param.ctype
    key = (cmd.name, param.name)
    if key in ENUM_VALUED_INT_PARAMS:
        return "E"
    if "*" not in t and "GLUfuncptr" not in t and "GLXextFuncPtr" not in t:
        base = t.replace("const ", "")
        if base == "GLenum":
            return "e:" + param.group if param.group else "e"
        if base == "GLbitfield":
            return "x:" + param.group if param.group else "x"
        if base == "GLboolean":
            return "b"
        if base in NUMERIC_TYPES or all(w in NUMERIC_TYPES for w in base.split()):
            return "n"
        return "p"
    # Pointers.
    if t in ("const char*", "const GLchar*") or (t == "const GLubyte*" and param.name in STRING_PARAMS):
        return "s"
    if t == "const int*" and "attrib" in param.name.lower():
        return "a"
    if not t.startswith("const ") or t.count("*") != 1:
        return "p"
    base = t[len("const "):-1].strip()
    if base not in NUMERIC_TYPES:
        return "p"
    length = param.length
    if length is None:
        length = GLU_ARRAY_LENGTHS.get(key)
        if length is None:
            return "p"
        return "*%d" % length
    if re.fullmatch(r"\d+", length):
        return "*" + length
    if length == "COMPSIZE(pname)" and index > 0:
        return "*?"
    names = [p.name for p in cmd.params]
    if length in names:
        return "*@%d" % names.index(length)
    return "p"


def entry_line(group, cmd):
    def safe(n):
        return n + "_" if n in RESERVED_NAMES else n

    decl = ", ".join("%s %s" % (p.ctype, safe(p.name)) for p in cmd.params)
    args = ", ".join(safe(p.name) for p in cmd.params)
    fmt = " ".join(param_token(cmd, i, p) for i, p in enumerate(cmd.params))
    return 'TOVARO_GL_ENTRY(%s, %s, %s, (%s), (%s), "%s")' % (group, cmd.ret, cmd.name, decl,
                                                             args, fmt)


def parse_hand_functions(table):
    cmds = []
    for line in table.strip().splitlines():
        m = re.fullmatch(r"(.+?[\s*])(e?gl\w+)\((.*)\)", line.strip())
        ret, name, plist = m.group(1).strip(), m.group(2), m.group(3)
        params = []
        for chunk in [c.strip() for c in plist.split(",") if c.strip()]:
            pm = re.fullmatch(r"(.+?[\s*])(\w+)", chunk)
            ptype = pm.group(1).strip().replace(" *", "*")
            group = "GLU" if ptype == "GLenum" and name != "gluErrorString" else None
            params.append(Param(ptype, pm.group(2), group))
        cmds.append(Command(name, ret.replace(" *", "*"), params))
    return cmds


def enum_values(root):
    values = {}
    groups = {}
    order = {}
    for enums in root.findall("enums"):
        # GLX keeps the kind of a value on the block: its group, or a namespace of its own
        # (GLXDrawableTypeMask, GLXErrorCode, ...).
        block_groups = [g for g in (enums.get("group"), enums.get("namespace"))
                        if g and g not in ("GL", "GLX")]
        for e in enums.findall("enum"):
            name = e.get("name")
            if e.get("api") not in (None, "gl", "glx"):
                continue
            try:
                values.setdefault(name, parse_int(e.get("value")))
            except ValueError:
                continue
            g = e.get("group")
            names = set(g.split(",")) if g else set()
            names.update(block_groups)
            if names:
                groups.setdefault(name, set()).update(names)
            order.setdefault(name, len(order))
    return values, groups, order


def write(path, text):
    full = os.path.join(ROOT, path)
    with open(full, "w") as f:
        f.write(text)
    print("wrote", path)


VENDOR_SUFFIXES = {"SGI", "SGIS", "SGIX", "MESA", "NV", "AMD", "INTEL", "SUN", "OML", "3DFX", "HP",
                   "IBM", "PGI", "WIN", "APPLE", "INGR", "REND", "KTX", "SUNX"}

HEADER = "// Generated by scripts/gen_gl_binding.py from the Khronos registry; do not edit.\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--registry", default="/usr/share/khronos-api")
    args = ap.parse_args()
    gl = ET.parse(os.path.join(args.registry, "gl.xml")).getroot()
    glx = ET.parse(os.path.join(args.registry, "glx.xml")).getroot()

    gl_cmds = parse_commands(gl)
    glx_cmds = parse_commands(glx)
    seen = set()
    lines = []
    skipped = []

    def emit(group, names, table):
        for name in names:
            if name in seen:
                continue
            cmd = table.get(name)
            if cmd is None:
                skipped.append(name)
                continue
            seen.add(name)
            lines.append(entry_line(group, cmd))

    def cmds_of(root, features):
        return [n for n, _ in feature_items(root, features, "command")]

    lines.append("\n// GL 1.0")
    emit("Core10", cmds_of(gl, ["GL_VERSION_1_0"]), gl_cmds)
    lines.append("\n// GL 1.1")
    emit("Core11", cmds_of(gl, ["GL_VERSION_1_1"]), gl_cmds)
    lines.append("\n// GL 1.2: 3D textures and glDrawRangeElements")
    emit("Core12", cmds_of(gl, ["GL_VERSION_1_2"]), gl_cmds)
    lines.append("\n// GL 1.2 imaging subset: colour tables, convolution, histogram, minmax, blend colour and equation")
    emit("Imaging", cmds_of(gl, ["GL_ARB_imaging"]), gl_cmds)
    lines.append("\n// GLU 1.3")
    for cmd in parse_hand_functions(GLU_FUNCTIONS):
        lines.append(entry_line("Glu", cmd))
        seen.add(cmd.name)
    lines.append("\n// GLX 1.0 to 1.4 and glXGetProcAddressARB, exported by libGL")
    emit("Glx", cmds_of(glx, GLX_FEATURES + GLX_EXTENSIONS_RESOLVED_FROM_LIBRARY), glx_cmds)
    lines.append("\n// GLX extensions, resolved with a context current")
    emit("GlxExt", cmds_of(glx, GLX_EXTENSIONS), glx_cmds)
    for cmd in parse_hand_functions(GLX_EXTRA_FUNCTIONS):
        lines.append(entry_line("GlxExt", cmd))
        seen.add(cmd.name)
    lines.append("\n// GL extensions, resolved with a context current")
    emit("Ext", cmds_of(gl, GL_EXTENSION_FLAGS + EXTRA_GL_EXTENSIONS), gl_cmds)
    lines.append("\n// EGL 1.5, exported by libEGL")
    for cmd in parse_hand_functions(EGL_FUNCTIONS):
        lines.append(entry_line("Egl", cmd))
        seen.add(cmd.name)
    lines.append("\n// EGL client extensions, resolved through eglGetProcAddress")
    for cmd in parse_hand_functions(EGL_EXTENSION_FUNCTIONS):
        lines.append(entry_line("EglExt", cmd))
        seen.add(cmd.name)

    inc = (HEADER +
           "//\n// Every entry point of the binding, one per line:\n"
           "//   TOVARO_GL_ENTRY(group, return type, name, (parameters), (arguments), format)\n"
           "// The includer defines TOVARO_GL_ENTRY; see scripts/gen_gl_binding.py for the\n"
           "// groups and the argument format the call recorder prints with.\n"
           + "\n".join(lines) + "\n")
    write("src/gl/GLEntryPoints.inc", inc)
    if skipped:
        print("not bound (unknown types or not in the registry):", " ".join(skipped),
              file=sys.stderr)

    flags = [HEADER, "//\n// Extension flags: TOVARO_GL_EXTENSION_FLAG(flag, text searched for).\n"]
    for name in GL_EXTENSION_FLAGS:
        flags.append('TOVARO_GL_EXTENSION_FLAG(%s, "%s")\n' % (name, GL_FLAG_SEARCH_TEXT.get(name, name)))
    flags.append("\n// Read from gluGetString(GLU_EXTENSIONS).\n")
    for name in GLU_FLAGS:
        flags.append('TOVARO_GLU_EXTENSION_FLAG(%s, "%s")\n' % (name, name))
    write("src/gl/GLExtensionFlags.inc", "".join(flags))

    # Constants.
    gl_values, gl_groups, _ = enum_values(gl)
    for name, extra in GROUP_FIXES.items():
        gl_groups.setdefault(name, set()).update(extra)
    glx_values, glx_groups, _ = enum_values(glx)
    gl_enum_names = []
    for feature in ["GL_VERSION_1_0", "GL_VERSION_1_1", "GL_VERSION_1_2", "GL_ARB_imaging"] + \
            GL_EXTENSION_FLAGS + EXTRA_GL_EXTENSIONS:
        for name, _ in feature_items(gl, [feature], "enum"):
            if name not in gl_enum_names and name in gl_values and gl_values[name] <= 0xFFFFFFFF:
                gl_enum_names.append(name)
    glx_enum_names = []
    for name, _ in feature_items(glx, GLX_FEATURES + GLX_EXTENSIONS, "enum"):
        if name not in glx_enum_names and name in glx_values and re.fullmatch(r"GLX_[A-Z0-9_]+", name):
            glx_enum_names.append(name)
    glu = []
    for line in GLU_CONSTANTS.strip().splitlines():
        n, v = line.split()
        if n not in GLU_NOT_CONSTANTS:
            glu.append((n, int(v)))

    out = [HEADER, "//\n// The published enumerant values of GL 1.0 to 1.2, the imaging subset and the\n"
           "// extensions the binding detects, of GLU 1.3 and of GLX 1.4 with the GLX extensions\n"
           "// it uses. Values only: no macros, so the extension flags can bear the extension\n"
           "// names.\n#pragma once\n\n#include \"gl/GLTypes.h\"\n\nnamespace tovaro {\n\n"]
    for name in gl_enum_names:
        v = gl_values[name]
        ctype = "GLboolean" if name in ("GL_TRUE", "GL_FALSE") else "GLenum"
        out.append("inline constexpr %s %s = 0x%04X;\n" % (ctype, name, v))
    out.append("\n// GLU 1.3\n")
    for name, v in glu:
        ctype = "GLboolean" if name in ("GLU_TRUE", "GLU_FALSE") else "GLenum"
        out.append("inline constexpr %s %s = %d;\n" % (ctype, name, v))
    out.append("inline constexpr double GLU_TESS_MAX_COORD = 1.0e150;\n")
    out.append("\n// GLX: attribute lists are int, so are the constants\n")
    for name in glx_enum_names:
        v = glx_values[name]
        if v > 0x7FFFFFFF:
            v -= 1 << 32
        out.append("inline constexpr int %s = %s;\n" % (name, ("0x%X" % v) if v >= 0x10 else str(v)))
    out.append("\n// EGL 1.5 and the client extensions the off-screen context uses (EGLint values)\n")
    for line in EGL_CONSTANTS.strip().splitlines():
        name, value = line.split()
        out.append("inline constexpr int %s = %s;\n" % (name, value))
    out.append("\n}  // namespace tovaro\n")
    write("src/gl/GLConstants.h", "".join(out))

    # Name table for the recorder: value, name, api (0 GL, 1 GLU, 2 GLX), rank, groups.
    def rank(name):
        suffix = name.rsplit("_", 1)[-1]
        if name in core_names:
            return 0
        if suffix == "ARB":
            return 1
        if suffix == "EXT":
            return 2
        return 3

    def glx_rank(name):
        suffix = name.rsplit("_", 1)[-1]
        return {"ARB": 1, "EXT": 2}.get(suffix, 3 if suffix in VENDOR_SUFFIXES else 0)

    core_names = {n for f in ["GL_VERSION_1_0", "GL_VERSION_1_1", "GL_VERSION_1_2", "GL_ARB_imaging"]
                  for n, _ in feature_items(gl, [f], "enum")}
    rows = [HEADER, "//\n// TOVARO_GL_ENUM_NAME(value, name, api 0 GL / 1 GLU / 2 GLX, rank, \",groups,\")\n"
            "// Lower rank is preferred when several names share a value.\n"]
    for name in gl_enum_names:
        groups = ",".join(sorted(gl_groups.get(name, ())))
        rows.append('TOVARO_GL_ENUM_NAME(0x%04X, "%s", 0, %d, ",%s,")\n' % (gl_values[name], name, rank(name), groups))
    for name, v in glu:
        rows.append('TOVARO_GL_ENUM_NAME(%d, "%s", 1, %d, ",GLU,")\n' % (v, name, 1 if name.endswith("_EXT") else 0))
    for name in glx_enum_names:
        v = glx_values[name] & 0xFFFFFFFF
        groups = sorted(glx_groups.get(name, ()))
        # Attribute names and their values first; error, event and mask codes share the
        # small numbers and are only wanted where their group is asked for.
        kind_rank = 5 if any(g.startswith("GLX") and g != "GLXAttribute" for g in groups) else 0
        rows.append('TOVARO_GL_ENUM_NAME(0x%X, "%s", 2, %d, ",%s,")\n'
                    % (v, name, kind_rank + glx_rank(name), ",".join(groups)))
    write("tests/support/GLEnumNames.inc", "".join(rows))


if __name__ == "__main__":
    main()
