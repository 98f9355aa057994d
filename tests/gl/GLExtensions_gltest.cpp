// Flag detection and extension resolution against the call recorder, which stands in for a
// current context with the strings each case chooses.
#include <tovaro/gl/GLExtensions.h>

#include <gtest/gtest.h>

#include <span>
#include <string>

#include <tovaro/gl/GLBinding.h>
#include "support/GLRecorder.h"

namespace tovaro {
namespace {

TEST(ReadGLProperties, VersionFlags) {
    struct Case {
        const char* version;
        // Each flag means "at least this version". Only the number at the start of the string
        // counts, so "4.5 (Compatibility Profile) Mesa 22.3.6" reads as 4.5, and "1." lacks a
        // minor number and sets neither flag.
        bool v11, v12;
    };
    const Case cases[] = {
        {"1.5.0 NVIDIA 7.2.1", true, true},
        {"4.6", true, true},
        {"4.5 (Compatibility Profile) Mesa 22.3.6", true, true},
        {"2.0", true, true},  // every later version contains 1.2
        {"3.0 Vendor", true, true},
        {"1.2", true, true},
        {"1.1", true, false},
        {"1.0", false, false},
        {"1.", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        TGLRecorder rec;
        rec.SetString(GL_VERSION, c.version);
        ReadGLProperties();
        // Set without regard to the string: even an empty version leaves 1.0 true.
        EXPECT_TRUE(GL_VERSION_1_0) << c.version;
        EXPECT_EQ(GL_VERSION_1_1, c.v11) << c.version;
        EXPECT_EQ(GL_VERSION_1_2, c.v12) << c.version;
    }
}

TEST(ReadGLProperties, ExtensionFlagsFollowTheTokenRule) {
    struct Case {
        const char* extensions;
        bool abgr, multisample, multitexture;
    };
    // In the second row the longer name hides the exact token behind it, so abgr stays false.
    // GL_EXT_abgr counts in first place as well, while GL_ARB_multisample needs another token in
    // front of it; either may end the string without a trailing space.
    const Case cases[] = {
        {"GL_EXT_abgr GL_ARB_multitexture", true, false, true},
        {"GL_EXT_abgr_longer GL_EXT_abgr", false, false, false},
        {"GL_ARB_multisample GL_EXT_abgr", true, false, false},  // first token: not detected
        {"GL_EXT_abgr GL_ARB_multisample", true, true, false},
        {"GL_EXT_abgr GL_ARB_multisample GL_ARB_multitexture ", true, true, true},
        {"", false, false, false},
    };
    for (const Case& c : cases) {
        TGLRecorder rec;
        rec.SetString(GL_EXTENSIONS, c.extensions);
        ReadGLProperties();
        EXPECT_EQ(GL_EXT_abgr, c.abgr) << c.extensions;
        EXPECT_EQ(GL_ARB_multisample, c.multisample) << c.extensions;
        EXPECT_EQ(GL_ARB_multitexture, c.multitexture) << c.extensions;
        // No row contains this name, so it shows that flags without a match stay false.
        EXPECT_FALSE(GL_EXT_bgra) << c.extensions;
    }
}

TEST(ReadGLProperties, GluFlags) {
    struct Case {
        const char* version;
        bool v12, v13;
    };
    for (const Case& c : {Case{"1.3", true, true}, Case{"1.2.2 Vendor", true, false},
                          Case{"1.1", false, false}, Case{"junk", false, false}}) {
        TGLRecorder rec;
        rec.SetGluString(GLU_VERSION, c.version);
        // Puts one name at the start and the other at the end before a trailing space, so both
        // positions are covered.
        rec.SetGluString(GLU_EXTENSIONS, "GLU_EXT_nurbs_tessellator GLU_EXT_object_space_tess ");
        ReadGLProperties();
        // Like GL 1.0, this flag does not depend on the version text and holds even for "junk".
        EXPECT_TRUE(GLU_VERSION_1_1) << c.version;
        EXPECT_EQ(GLU_VERSION_1_2, c.v12) << c.version;
        EXPECT_EQ(GLU_VERSION_1_3, c.v13) << c.version;
        EXPECT_TRUE(GLU_EXT_nurbs_tessellator);
        EXPECT_TRUE(GLU_EXT_object_space_tess);
        EXPECT_FALSE(GLU_EXT_TEXTURE);
    }
}

TEST(ReadGLProperties, MissingStringsReadAsEmpty) {
    TGLRecorder rec;
    // Both flags are set by hand so that the false expected below proves they were cleared, not
    // merely left alone. The recorder already exists at this point, so it can restore their
    // earlier values.
    GL_ARB_multitexture = true;
    GLU_VERSION_1_3 = true;
    // glGetString may return a null pointer, for instance when no context is current. The flags
    // must then come out as for an empty string, without the pointer being read.
    rec.Override(glGetString, [](GLenum) -> const GLubyte* { return nullptr; });
    gluGetString = nullptr;  // GLU without gluGetString: all GLU flags false
    ReadGLProperties();
    EXPECT_TRUE(GL_VERSION_1_0);
    EXPECT_FALSE(GL_VERSION_1_1);
    EXPECT_FALSE(GL_ARB_multitexture);
    EXPECT_FALSE(GLU_VERSION_1_1);
    EXPECT_FALSE(GLU_VERSION_1_3);
}

TEST(ReadGLProperties, RecorderRestoresTheFlags) {
    GL_EXT_abgr = false;
    {
        // The flags are globals, so a value read in one test would leak into the next. The
        // recorder puts back the values it found when its scope ends, and the other tests here
        // rely on that.
        TGLRecorder rec;
        rec.SetString(GL_EXTENSIONS, "GL_EXT_abgr");
        ReadGLProperties();
        EXPECT_TRUE(GL_EXT_abgr);
    }
    EXPECT_FALSE(GL_EXT_abgr);
}

TEST(ReadGlxExtensionFlags, FromVersionAndPlainSubstrings) {
    struct Case {
        int major, minor;
        const char* extensions;
        bool v13, v14, multisample, ext, mesa;
    };
    // The version flags compare major and minor together, so 2.0 counts as later than 1.4 despite
    // its minor of 0. The extension flags ignore word borders: "XGLX_ARB_multisampleY" sets
    // multisample, and "GLX_EXT_swap_control_tear" sets the shorter name it contains.
    const Case cases[] = {
        {1, 4, "GLX_ARB_multisample GLX_EXT_swap_control GLX_MESA_swap_control", true, true, true, true, true},
        {1, 3, "GLX_EXT_swap_control_tear", true, false, false, true, false},  // a plain substring test
        {1, 2, "XGLX_ARB_multisampleY", false, false, true, false, false},
        {2, 0, "", true, true, false, false, false},
    };
    for (const Case& c : cases) {
        TGLRecorder rec;
        rec.SetGlxCurrent(c.major, c.minor, c.extensions);
        ReadGlxExtensionFlags();
        EXPECT_EQ(GLX_VERSION_1_3, c.v13) << c.extensions;
        EXPECT_EQ(GLX_VERSION_1_4, c.v14) << c.extensions;
        EXPECT_EQ(GLX_ARB_multisample, c.multisample) << c.extensions;
        EXPECT_EQ(GLX_EXT_swap_control, c.ext) << c.extensions;
        EXPECT_EQ(GLX_MESA_swap_control, c.mesa) << c.extensions;
    }
}

TEST(ReadGlxExtensionFlags, NoCurrentContextClearsThem) {
    TGLRecorder rec;
    // No GLX context is given to the recorder in this test. The flags start out true to show that
    // the read clears them in that case and does not simply return early.
    GLX_EXT_swap_control = true;
    GLX_VERSION_1_3 = true;
    ReadGlxExtensionFlags();
    EXPECT_FALSE(GLX_EXT_swap_control);
    EXPECT_FALSE(GLX_VERSION_1_3);
    // Without a current context there is no display to ask about, so the extension string must not
    // be requested at all.
    EXPECT_EQ(rec.Count("glXQueryExtensionsString"), 0u);
}

TEST(ReadGLProperties, ReadsTheGlxFlagsToo) {
    TGLRecorder rec;
    rec.SetGlxCurrent(1, 4, "GLX_EXT_swap_control");
    ReadGLProperties();
    EXPECT_TRUE(GLX_EXT_swap_control);
    EXPECT_EQ(rec.Texts({"glXQueryExtensionsString"}),
              std::vector<std::string>{"glXQueryExtensionsString(ptr, 0)"});
}

// One binding's activations in turn, each checked for what it read: the GL part shows in
// GL_VERSION_1_1, the GLX part in GLX_VERSION_1_3, and a GLX flag set beforehand that the GLX
// extension string lacks stays set only when no GLX read happened or an EGL read put it back.
TEST(ReadGLPropertiesOnActivation, ReadsOnlyWhatANewConfigurationOrVendorNeeds) {
    // One activation and what it should cause: the configuration and vendor it meets, and whether
    // the GL part and the GLX part are read.
    struct Step {
        TGLActivationBinding binding;
        int config;
        const char* vendor;
        bool glRead, glxRead;
    };
    const Step glx[] = {
        {abGLX, 5, "Mesa", true, true},    // the first activation reads everything
        {abGLX, 5, "Mesa", false, false},  // same configuration
        {abGLX, 6, "Mesa", false, true},   // same vendor: the GLX part only
        {abGLX, 7, "Other", true, true},   // another vendor
        {abGLX, 5, "Mesa", true, true},    // back to the first vendor: read again in full
    };
    const Step egl[] = {
        {abEGL, 5, "Mesa", true, false},  // in full, the GLX flags kept
        {abEGL, 5, "Mesa", false, false},
        {abEGL, 6, "Mesa", false, false},  // same vendor: EGL has no GLX part to read
        {abEGL, 7, "Other", true, false},
    };
    // The two tables differ in length, and spans let one loop run over both.
    for (const auto& steps : {std::span<const Step>(glx), std::span<const Step>(egl)}) {
        // The mark remembers the configuration and vendor of the last activation, so it has to
        // outlive the steps while the recorder is replaced in each. Starting a new one per table
        // makes the first step of each a full read.
        TGLPropertyReadMark mark;
        for (const Step& s : steps) {
            const std::string what = std::string(s.binding == abGLX ? "GLX" : "EGL") + " config " +
                                     std::to_string(s.config) + " " + s.vendor;
            TGLRecorder rec;
            rec.SetString(GL_VENDOR, s.vendor);
            rec.SetString(GL_VERSION, "1.5");
            if (s.binding == abGLX) rec.SetGlxCurrent(1, 4, "GLX_EXT_swap_control");
            // Clearing comes first, so a flag found true afterwards was set by this activation or
            // by the next line.
            ClearAllGLFlags();
            GLX_ARB_create_context = true;
            ReadGLPropertiesOnActivation(mark, s.config, s.binding);
            EXPECT_EQ(GL_VERSION_1_1, s.glRead) << what;
            EXPECT_EQ(GLX_VERSION_1_3, s.glxRead) << what;
            // The extension string set above lacks this name, so a GLX read turns the flag off. In
            // the step from configuration 5 to 6 with the same vendor, GL_VERSION_1_1 stays false,
            // GLX_VERSION_1_3 becomes true and this flag becomes false.
            EXPECT_EQ(GLX_ARB_create_context, !s.glxRead) << what;
            // The mark follows the configuration even when nothing was read, as in the EGL step to
            // 6. Otherwise the next activation with that configuration would again count as new.
            EXPECT_EQ(mark.config, s.config) << what;
        }
    }
}

TEST(ResolveExtensionEntryPoints, ResolvesGLAndGlxExtensionsThroughGetProcAddress) {
    TGLRecorder rec;
    // Cleared beforehand, so a non-null pointer below must come from the resolver and not from an
    // earlier test.
    glActiveTextureARB = nullptr;
    glXSwapIntervalEXT = nullptr;
    rec.SetProcMissing("glClientActiveTextureARB");
    ResolveExtensionEntryPoints();
    // This has to stop the test on failure, because the pointer is called further down.
    ASSERT_NE(glActiveTextureARB, nullptr);
    ASSERT_NE(glXSwapIntervalEXT, nullptr);
    // A name the resolver cannot find leaves its pointer null, and the remaining entry points are
    // resolved all the same.
    EXPECT_EQ(glClientActiveTextureARB, nullptr);
    rec.Clear();
    glActiveTextureARB(GL_TEXTURE1_ARB);
    EXPECT_EQ(rec.Texts(), std::vector<std::string>{"glActiveTextureARB(GL_TEXTURE1_ARB)"});
}

TEST(ResolveExtensionEntryPoints, OnlyExtensionsGoThroughTheResolver) {
    TGLRecorder rec;
    ResolveExtensionEntryPoints();
    for (const TGLCall& call : rec.Calls("glXGetProcAddressARB")) {
        // The recorded argument includes its quotation marks, so a pattern such as ARB" matches
        // only at the end of a name. SGI and SUN are searched without the mark, which also admits
        // longer suffixes such as SGIX.
        const std::string& name = call.args[0];
        EXPECT_TRUE(name.find("ARB\"") != std::string::npos || name.find("EXT\"") != std::string::npos ||
                    name.find("SGI") != std::string::npos || name.find("NV\"") != std::string::npos ||
                    name.find("MESA\"") != std::string::npos || name.find("3DFX\"") != std::string::npos ||
                    name.find("HP\"") != std::string::npos || name.find("IBM\"") != std::string::npos ||
                    name.find("INTEL\"") != std::string::npos || name.find("SUN") != std::string::npos ||
                    name.find("PGI\"") != std::string::npos || name.find("WIN\"") != std::string::npos)
            << name;
    }
    // The total is exact, so adding or removing an extension entry point means changing this
    // number too.
    EXPECT_EQ(rec.Count("glXGetProcAddressARB"), 450u + 7u);
}

TEST(ResolveExtensionEntryPoints, TheDecoratedVendorSwitchesTheResolverForGood) {
    TGLRecorder rec;
    rec.SetString(GL_VENDOR, "");
    ResolveExtensionEntryPoints();  // an empty vendor never matches
    EXPECT_EQ(ExtensionResolver, &ResolveWithGetProcAddress);
    EXPECT_NE(glActiveTextureARB, nullptr);

    DecoratedExportVendor = "Decorating Vendor";
    rec.SetString(GL_VENDOR, "Decorating Vendor");
    // The vendor string now equals DecoratedExportVendor, which makes this call swap the global
    // resolver before it looks up the entry points. The pointer resolved a moment ago is
    // overwritten with null, not kept.
    ResolveExtensionEntryPoints();
    EXPECT_EQ(ExtensionResolver, &ResolveDecoratedExport);
    // No library is loaded here, so no decorated export is found.
    EXPECT_EQ(glActiveTextureARB, nullptr);
    rec.SetString(GL_VENDOR, "Another Vendor");
    ResolveExtensionEntryPoints();
    // A vendor that no longer matches does not bring the first resolver back; the switch goes one
    // way.
    EXPECT_EQ(ExtensionResolver, &ResolveDecoratedExport);
}

}  // namespace
}  // namespace tovaro
