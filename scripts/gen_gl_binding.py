#!/usr/bin/env python3
"""Generates the OpenGL binding's lists from the Khronos registry.

    scripts/gen_gl_binding.py [--registry /usr/share/khronos-api]

Reads gl.xml and glx.xml (Debian package khronos-api) and writes
    src/gl/GLEntryPoints.inc      one line per entry point (GL, GLU, GLX, extensions)
    src/gl/GLExtensionFlags.inc   the version-independent extension flags and their search text
    src/gl/GLConstants.h          the enumerant values the engine uses, as constexpr
    tests/support/GLEnumNames.inc value -> name table the call recorder prints enums with

The outputs are committed, so a build never needs the registry. GLU is not in the registry; its
few stable functions and constants (GLU 1.3) are listed below by hand.

Entry-point line:
    TOVARO_GL_ENTRY(group, return type, name, (parameters), (arguments), "argument format")
Groups: Core10, Core11, Core12, Imaging (resolved from libGL), Glu (from libGLU), Glx (from
libGL), Ext and GlxExt (through glXGetProcAddressARB with a context current).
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

# Integer parameters that carry an enumerant, so the recorder prints them by name.
ENUM_VALUED_INT_PARAMS = {("glTexParameteri", "param"), ("glTexEnvi", "param"),
                          ("glTexGeni", "param"), ("glFogi", "param"),
                          ("glLightModeli", "param")}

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

# GLU 1.3, by hand: (return type, name, parameters). Enum parameters are printed from the GLU
# names, or from both tables for gluErrorString.
GLU_FUNCTIONS = """
void gluBeginCurve(GLUnurbs* nurb)
void gluBeginPolygon(GLUtesselator* tess)
void gluBeginSurface(GLUnurbs* nurb)
void gluBeginTrim(GLUnurbs* nurb)
GLint gluBuild1DMipmapLevels(GLenum target, GLint internalFormat, GLsizei width, GLenum format, GLenum type, GLint level, GLint base, GLint max, const void* data)
GLint gluBuild1DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLenum format, GLenum type, const void* data)
GLint gluBuild2DMipmapLevels(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format, GLenum type, GLint level, GLint base, GLint max, const void* data)
GLint gluBuild2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format, GLenum type, const void* data)
GLint gluBuild3DMipmapLevels(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type, GLint level, GLint base, GLint max, const void* data)
GLint gluBuild3DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type, const void* data)
GLboolean gluCheckExtension(const GLubyte* extName, const GLubyte* extString)
void gluCylinder(GLUquadric* quad, GLdouble base, GLdouble top, GLdouble height, GLint slices, GLint stacks)
void gluDeleteNurbsRenderer(GLUnurbs* nurb)
void gluDeleteQuadric(GLUquadric* quad)
void gluDeleteTess(GLUtesselator* tess)
void gluDisk(GLUquadric* quad, GLdouble inner, GLdouble outer, GLint slices, GLint loops)
void gluEndCurve(GLUnurbs* nurb)
void gluEndPolygon(GLUtesselator* tess)
void gluEndSurface(GLUnurbs* nurb)
void gluEndTrim(GLUnurbs* nurb)
const GLubyte* gluErrorString(GLenum error)
void gluGetNurbsProperty(GLUnurbs* nurb, GLenum property, GLfloat* data)
const GLubyte* gluGetString(GLenum name)
void gluGetTessProperty(GLUtesselator* tess, GLenum which, GLdouble* data)
void gluLoadSamplingMatrices(GLUnurbs* nurb, const GLfloat* model, const GLfloat* perspective, const GLint* view)
void gluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY, GLdouble centerZ, GLdouble upX, GLdouble upY, GLdouble upZ)
GLUnurbs* gluNewNurbsRenderer()
GLUquadric* gluNewQuadric()
GLUtesselator* gluNewTess()
void gluNextContour(GLUtesselator* tess, GLenum type)
void gluNurbsCallback(GLUnurbs* nurb, GLenum which, GLUfuncptr callback)
void gluNurbsCallbackData(GLUnurbs* nurb, void* userData)
void gluNurbsCallbackDataEXT(GLUnurbs* nurb, void* userData)
void gluNurbsCurve(GLUnurbs* nurb, GLint knotCount, GLfloat* knots, GLint stride, GLfloat* control, GLint order, GLenum type)
void gluNurbsProperty(GLUnurbs* nurb, GLenum property, GLfloat value)
void gluNurbsSurface(GLUnurbs* nurb, GLint sKnotCount, GLfloat* sKnots, GLint tKnotCount, GLfloat* tKnots, GLint sStride, GLint tStride, GLfloat* control, GLint sOrder, GLint tOrder, GLenum type)
void gluOrtho2D(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top)
void gluPartialDisk(GLUquadric* quad, GLdouble inner, GLdouble outer, GLint slices, GLint loops, GLdouble start, GLdouble sweep)
void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar)
void gluPickMatrix(GLdouble x, GLdouble y, GLdouble delX, GLdouble delY, GLint* viewport)
GLint gluProject(GLdouble objX, GLdouble objY, GLdouble objZ, const GLdouble* model, const GLdouble* proj, const GLint* view, GLdouble* winX, GLdouble* winY, GLdouble* winZ)
void gluPwlCurve(GLUnurbs* nurb, GLint count, GLfloat* data, GLint stride, GLenum type)
void gluQuadricCallback(GLUquadric* quad, GLenum which, GLUfuncptr callback)
void gluQuadricDrawStyle(GLUquadric* quad, GLenum draw)
void gluQuadricNormals(GLUquadric* quad, GLenum normal)
void gluQuadricOrientation(GLUquadric* quad, GLenum orientation)
void gluQuadricTexture(GLUquadric* quad, GLboolean texture)
GLint gluScaleImage(GLenum format, GLsizei wIn, GLsizei hIn, GLenum typeIn, const void* dataIn, GLsizei wOut, GLsizei hOut, GLenum typeOut, void* dataOut)
void gluSphere(GLUquadric* quad, GLdouble radius, GLint slices, GLint stacks)
void gluTessBeginContour(GLUtesselator* tess)
void gluTessBeginPolygon(GLUtesselator* tess, void* data)
void gluTessCallback(GLUtesselator* tess, GLenum which, GLUfuncptr callback)
void gluTessEndContour(GLUtesselator* tess)
void gluTessEndPolygon(GLUtesselator* tess)
void gluTessNormal(GLUtesselator* tess, GLdouble valueX, GLdouble valueY, GLdouble valueZ)
void gluTessProperty(GLUtesselator* tess, GLenum which, GLdouble data)
void gluTessVertex(GLUtesselator* tess, GLdouble* location, void* data)
GLint gluUnProject(GLdouble winX, GLdouble winY, GLdouble winZ, const GLdouble* model, const GLdouble* proj, const GLint* view, GLdouble* objX, GLdouble* objY, GLdouble* objZ)
GLint gluUnProject4(GLdouble winX, GLdouble winY, GLdouble winZ, GLdouble clipW, const GLdouble* model, const GLdouble* proj, const GLint* view, GLdouble nearVal, GLdouble farVal, GLdouble* objX, GLdouble* objY, GLdouble* objZ, GLdouble* objW)
"""
GLU_ARRAY_LENGTHS = {("gluLoadSamplingMatrices", "model"): 16,
                     ("gluLoadSamplingMatrices", "perspective"): 16,
                     ("gluLoadSamplingMatrices", "view"): 4,
                     ("gluProject", "model"): 16, ("gluProject", "proj"): 16,
                     ("gluProject", "view"): 4, ("gluUnProject", "model"): 16,
                     ("gluUnProject", "proj"): 16, ("gluUnProject", "view"): 4,
                     ("gluUnProject4", "model"): 16, ("gluUnProject4", "proj"): 16,
                     ("gluUnProject4", "view"): 4}

# GLU 1.3 constants (and the EXT names of GLU_EXT_object_space_tess and
# GLU_EXT_nurbs_tessellator).
GLU_CONSTANTS = """
GLU_EXT_object_space_tess 1
GLU_EXT_nurbs_tessellator 1
GLU_FALSE 0
GLU_TRUE 1
GLU_VERSION_1_1 1
GLU_VERSION_1_2 1
GLU_VERSION_1_3 1
GLU_VERSION 100800
GLU_EXTENSIONS 100801
GLU_INVALID_ENUM 100900
GLU_INVALID_VALUE 100901
GLU_OUT_OF_MEMORY 100902
GLU_INCOMPATIBLE_GL_VERSION 100903
GLU_INVALID_OPERATION 100904
GLU_OUTLINE_POLYGON 100240
GLU_OUTLINE_PATCH 100241
GLU_NURBS_ERROR 100103
GLU_ERROR 100103
GLU_NURBS_BEGIN 100164
GLU_NURBS_BEGIN_EXT 100164
GLU_NURBS_VERTEX 100165
GLU_NURBS_VERTEX_EXT 100165
GLU_NURBS_NORMAL 100166
GLU_NURBS_NORMAL_EXT 100166
GLU_NURBS_COLOR 100167
GLU_NURBS_COLOR_EXT 100167
GLU_NURBS_TEXTURE_COORD 100168
GLU_NURBS_TEX_COORD_EXT 100168
GLU_NURBS_END 100169
GLU_NURBS_END_EXT 100169
GLU_NURBS_BEGIN_DATA 100170
GLU_NURBS_BEGIN_DATA_EXT 100170
GLU_NURBS_VERTEX_DATA 100171
GLU_NURBS_VERTEX_DATA_EXT 100171
GLU_NURBS_NORMAL_DATA 100172
GLU_NURBS_NORMAL_DATA_EXT 100172
GLU_NURBS_COLOR_DATA 100173
GLU_NURBS_COLOR_DATA_EXT 100173
GLU_NURBS_TEXTURE_COORD_DATA 100174
GLU_NURBS_TEX_COORD_DATA_EXT 100174
GLU_NURBS_END_DATA 100175
GLU_NURBS_END_DATA_EXT 100175
GLU_NURBS_ERROR1 100251
GLU_NURBS_ERROR2 100252
GLU_NURBS_ERROR3 100253
GLU_NURBS_ERROR4 100254
GLU_NURBS_ERROR5 100255
GLU_NURBS_ERROR6 100256
GLU_NURBS_ERROR7 100257
GLU_NURBS_ERROR8 100258
GLU_NURBS_ERROR9 100259
GLU_NURBS_ERROR10 100260
GLU_NURBS_ERROR11 100261
GLU_NURBS_ERROR12 100262
GLU_NURBS_ERROR13 100263
GLU_NURBS_ERROR14 100264
GLU_NURBS_ERROR15 100265
GLU_NURBS_ERROR16 100266
GLU_NURBS_ERROR17 100267
GLU_NURBS_ERROR18 100268
GLU_NURBS_ERROR19 100269
GLU_NURBS_ERROR20 100270
GLU_NURBS_ERROR21 100271
GLU_NURBS_ERROR22 100272
GLU_NURBS_ERROR23 100273
GLU_NURBS_ERROR24 100274
GLU_NURBS_ERROR25 100275
GLU_NURBS_ERROR26 100276
GLU_NURBS_ERROR27 100277
GLU_NURBS_ERROR28 100278
GLU_NURBS_ERROR29 100279
GLU_NURBS_ERROR30 100280
GLU_NURBS_ERROR31 100281
GLU_NURBS_ERROR32 100282
GLU_NURBS_ERROR33 100283
GLU_NURBS_ERROR34 100284
GLU_NURBS_ERROR35 100285
GLU_NURBS_ERROR36 100286
GLU_NURBS_ERROR37 100287
GLU_AUTO_LOAD_MATRIX 100200
GLU_CULLING 100201
GLU_SAMPLING_TOLERANCE 100203
GLU_DISPLAY_MODE 100204
GLU_PARAMETRIC_TOLERANCE 100202
GLU_SAMPLING_METHOD 100205
GLU_U_STEP 100206
GLU_V_STEP 100207
GLU_NURBS_MODE 100160
GLU_NURBS_MODE_EXT 100160
GLU_NURBS_TESSELLATOR 100161
GLU_NURBS_TESSELLATOR_EXT 100161
GLU_NURBS_RENDERER 100162
GLU_NURBS_RENDERER_EXT 100162
GLU_OBJECT_PARAMETRIC_ERROR 100208
GLU_OBJECT_PARAMETRIC_ERROR_EXT 100208
GLU_OBJECT_PATH_LENGTH 100209
GLU_OBJECT_PATH_LENGTH_EXT 100209
GLU_PATH_LENGTH 100215
GLU_PARAMETRIC_ERROR 100216
GLU_DOMAIN_DISTANCE 100217
GLU_MAP1_TRIM_2 100210
GLU_MAP1_TRIM_3 100211
GLU_POINT 100010
GLU_LINE 100011
GLU_FILL 100012
GLU_SILHOUETTE 100013
GLU_SMOOTH 100000
GLU_FLAT 100001
GLU_NONE 100002
GLU_OUTSIDE 100020
GLU_INSIDE 100021
GLU_TESS_BEGIN 100100
GLU_BEGIN 100100
GLU_TESS_VERTEX 100101
GLU_VERTEX 100101
GLU_TESS_END 100102
GLU_END 100102
GLU_TESS_ERROR 100103
GLU_TESS_EDGE_FLAG 100104
GLU_EDGE_FLAG 100104
GLU_TESS_COMBINE 100105
GLU_TESS_BEGIN_DATA 100106
GLU_TESS_VERTEX_DATA 100107
GLU_TESS_END_DATA 100108
GLU_TESS_ERROR_DATA 100109
GLU_TESS_EDGE_FLAG_DATA 100110
GLU_TESS_COMBINE_DATA 100111
GLU_CW 100120
GLU_CCW 100121
GLU_INTERIOR 100122
GLU_EXTERIOR 100123
GLU_UNKNOWN 100124
GLU_TESS_WINDING_RULE 100140
GLU_TESS_BOUNDARY_ONLY 100141
GLU_TESS_TOLERANCE 100142
GLU_TESS_ERROR1 100151
GLU_TESS_ERROR2 100152
GLU_TESS_ERROR3 100153
GLU_TESS_ERROR4 100154
GLU_TESS_ERROR5 100155
GLU_TESS_ERROR6 100156
GLU_TESS_ERROR7 100157
GLU_TESS_ERROR8 100158
GLU_TESS_MISSING_BEGIN_POLYGON 100151
GLU_TESS_MISSING_BEGIN_CONTOUR 100152
GLU_TESS_MISSING_END_POLYGON 100153
GLU_TESS_MISSING_END_CONTOUR 100154
GLU_TESS_COORD_TOO_LARGE 100155
GLU_TESS_NEED_COMBINE_CALLBACK 100156
GLU_TESS_WINDING_ODD 100130
GLU_TESS_WINDING_NONZERO 100131
GLU_TESS_WINDING_POSITIVE 100132
GLU_TESS_WINDING_NEGATIVE 100133
GLU_TESS_WINDING_ABS_GEQ_TWO 100134
"""
# Names that are flags of the binding must not also be constants.
GLU_NOT_CONSTANTS = {"GLU_EXT_object_space_tess", "GLU_EXT_nurbs_tessellator",
                     "GLU_VERSION_1_1", "GLU_VERSION_1_2", "GLU_VERSION_1_3"}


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


def param_token(cmd, index, param, commands_meta):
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
    fmt = " ".join(param_token(cmd, i, p, None) for i, p in enumerate(cmd.params))
    return 'TOVARO_GL_ENTRY(%s, %s, %s, (%s), (%s), "%s")' % (group, cmd.ret, cmd.name, decl,
                                                             args, fmt)


def parse_glu_functions():
    cmds = []
    for line in GLU_FUNCTIONS.strip().splitlines():
        m = re.fullmatch(r"(.+?[\s*])(glu\w+)\((.*)\)", line.strip())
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
    for cmd in parse_glu_functions():
        lines.append(entry_line("Glu", cmd))
        seen.add(cmd.name)
    lines.append("\n// GLX 1.0 to 1.4 and glXGetProcAddressARB, exported by libGL")
    emit("Glx", cmds_of(glx, GLX_FEATURES + GLX_EXTENSIONS_RESOLVED_FROM_LIBRARY), glx_cmds)
    lines.append("\n// GLX extensions, resolved with a context current")
    emit("GlxExt", cmds_of(glx, GLX_EXTENSIONS), glx_cmds)
    lines.append("\n// GL extensions, resolved with a context current")
    emit("Ext", cmds_of(gl, GL_EXTENSION_FLAGS + EXTRA_GL_EXTENSIONS), gl_cmds)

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
    gl_values, gl_groups, gl_order = enum_values(gl)
    glx_values, glx_groups, glx_order = enum_values(glx)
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
