// The full-screen viewer without a display: its stored form, the refusal of a size no display
// mode can hold (before anything is made), and the key codes of its key events.
#include <gtest/gtest.h>

#include <string>

#include "GLScreenFixture.h"
#include <tovaro/component/DescriptionReader.h>
#include <tovaro/component/DescriptionWriter.h>
#include <tovaro/component/Methods.h>
#include <tovaro/platform/Forms.h>
#include <tovaro/platform/GLFullScreenViewer.h>

#include <X11/keysym.h>

namespace tovaro {
namespace {

// The root of a stored description holding a viewer, with handlers for its events.
class TViewerHost : public TComponent {
    TOVARO_CLASS(TViewerHost)
public:
    explicit TViewerHost(TComponent* owner) : TComponent(owner) {}
    // The handlers do nothing because only their names and bindings are tested: a description
    // stores an event as the name of a published method of its root.
    void HostKeyDown(TObject*, std::uint16_t&, TShiftState) {}
    void HostWheel(TObject*, TShiftState, std::int32_t, std::int32_t, std::int32_t, bool&) {}
    void HostCloseQuery(TObject*, bool&) {}
};

TOVARO_REGISTER_COMPONENT(TViewerHost, TComponent)

TOVARO_PUBLISHED_METHODS(TViewerHost) {
    // Publishing is what gives a method a name in the description. An event bound to a method
    // without one is left out, as the plain viewer's BeforeRender shows.
    TOVARO_PUBLISH_METHOD(TViewerHost, HostKeyDown);
    TOVARO_PUBLISH_METHOD(TViewerHost, HostWheel);
    TOVARO_PUBLISH_METHOD(TViewerHost, HostCloseQuery);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One viewer keeps its defaults and the other has its settings changed. Both are written, the text
// is searched, a second host is filled from it, and writing that host must give the same text
// again.
TEST(FullScreenViewerStored, DefaultsStayOutAndSettingsAndHandlersComeBack) {
    TComponentPtr<TViewerHost> host(new TViewerHost(nullptr));
    host->SetName("Host");
    // The host owns both viewers, which puts them into its description and frees them with it.
    auto* plain = new TGLFullScreenViewer(host.get());
    plain->SetName("Plain");
    auto* set = new TGLFullScreenViewer(host.get());
    set->SetName("Set");
    set->SetWidth(640);
    set->SetHeight(480);
    set->SetScreenDepth(sd16bits);
    set->SetStayOnTop(true);
    set->SetVSync(vsmNoSync);
    set->SetCursor(crNone);
    // Bound to the host because it is the root of the description; that is where the reader looks
    // the name up again.
    set->SetOnKeyDown(TKeyEvent::Bind<&TViewerHost::HostKeyDown>(host.get()));
    set->SetOnMouseWheel(TMouseWheelEvent::Bind<&TViewerHost::HostWheel>(host.get()));
    set->SetOnCloseQuery(TCloseQueryEvent::Bind<&TViewerHost::HostCloseQuery>(host.get()));

    const std::string text = WriteDescription(*host);
    // Cuts out the plain viewer's part, from its own heading to the next viewer's. Without the
    // cut, the settings of the second viewer would be found in the text and the checks for absent
    // names would fail.
    const std::size_t plainStart = text.find("object Plain");
    const std::string plainPart = text.substr(plainStart, text.find("object Set") - plainStart);
    // Its own size differs from the base viewer's 256 x 256, so it is stored; the defaults are not,
    // and the vertical-synchronisation handler it installs in the buffer has no stored name.
    EXPECT_TRUE(Contains(plainPart, "Width = 800")) << plainPart;
    EXPECT_TRUE(Contains(plainPart, "Height = 600")) << plainPart;
    for (const char* absent : {"ScreenDepth", "StayOnTop", "VSync", "Cursor", "BeforeRender"})
        EXPECT_FALSE(Contains(plainPart, absent)) << absent << " in\n" << plainPart;
    for (const char* line : {"ScreenDepth = sd16bits", "StayOnTop = True", "VSync = vsmNoSync", "Cursor = crNone",
                             "OnKeyDown = HostKeyDown", "OnMouseWheel = HostWheel", "OnCloseQuery = HostCloseQuery"})
        EXPECT_TRUE(Contains(text, line)) << line << " missing in\n" << text;

    TComponentPtr<TViewerHost> copy(new TViewerHost(nullptr));
    // Reads into a host that already exists, which receives new viewers of its own, found below by
    // name.
    TDescriptionReader(text).ReadComponent(*copy);
    auto* read = CheckedCast<TGLFullScreenViewer>(copy->FindComponent("Set"));
    EXPECT_EQ(read->Width(), 640);
    EXPECT_EQ(read->Height(), 480);
    EXPECT_EQ(read->ScreenDepth(), sd16bits);
    EXPECT_TRUE(read->StayOnTop());
    EXPECT_EQ(read->VSync(), vsmNoSync);
    EXPECT_EQ(read->Cursor(), crNone);
    // Equality of events covers the object as well as the method, so this shows that the handler
    // was bound to the new host and not to the one that was written.
    EXPECT_EQ(read->OnKeyDown(), TKeyEvent::Bind<&TViewerHost::HostKeyDown>(copy.get()));
    EXPECT_EQ(read->OnMouseWheel(), TMouseWheelEvent::Bind<&TViewerHost::HostWheel>(copy.get()));
    auto* readPlain = CheckedCast<TGLFullScreenViewer>(copy->FindComponent("Plain"));
    EXPECT_EQ(readPlain->VSync(), vsmSync);
    // Nothing about this handler was in the text, so the viewer must have installed it itself,
    // bound to itself.
    EXPECT_EQ(readPlain->BeforeRender(), TNotifyEvent::Bind<&TGLFullScreenViewer::ApplyVSync>(readPlain))
        << "the buffer's BeforeRender applies VSync";
    // A second writing catches differences in properties that are not checked one by one above.
    EXPECT_EQ(WriteDescription(*copy), text);
}

using FullScreenViewerUnsupported = test::TScriptedDisplayTest;

// Each request fails on a single point. At 16 bits the widest mode is 1024, so 1025 is one pixel
// too many. At 32 bits the only mode is 800 x 600, so 1024 x 768 is refused although that size
// exists with fewer bits: one mode must satisfy width, height and depth together.
TEST_F(FullScreenViewerUnsupported, ASizeNoModeHoldsIsRefusedBeforeAnythingIsMade) {
    script->offered = {{800, 600, 32}, {1024, 768, 16}};
    // Needed after the offers are changed, because the viewer chooses from the enumerated list.
    EnumerateVideoModes();
    const int forms = Screen().FormCount();
    struct Case {
        const char* what;
        int width, height;
        TGLScreenDepth depth;
    };
    for (const Case& c : {Case{"too wide", 1025, 600, sd16bits}, Case{"too deep", 1024, 768, sd32bits}}) {
        TGLFullScreenViewer viewer(nullptr);
        viewer.SetWidth(c.width);
        viewer.SetHeight(c.height);
        viewer.SetScreenDepth(c.depth);
        // Caught by hand, since EXPECT_THROW would check the type but not the message.
        try {
            viewer.SetFullScreen(true);
            ADD_FAILURE() << c.what << ": entered";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Unsupported video mode") << c.what;
        }
        // The viewer must look as if full screen had never been asked for: no state, form or
        // context remains.
        EXPECT_FALSE(viewer.IsFullScreen()) << c.what;
        EXPECT_FALSE(viewer.ModeSwitched()) << c.what;
        EXPECT_EQ(viewer.FullScreenForm(), nullptr) << c.what;
        EXPECT_EQ(Screen().FormCount(), forms) << c.what;
        EXPECT_EQ(viewer.Buffer()->RenderingContext(), nullptr) << c.what;
    }
    EXPECT_TRUE(script->log.empty()) << "no switch was asked for";
}

// Covers the foldings as well as plain keys. Letters give the upper-case code in either case, left
// and right modifiers share one code, and keypad arrows equal the ordinary arrows, while keypad
// digits have their own codes from 0x60, so 9 is 0x69. Function keys count from 0x70, which makes
// F12 0x70 + 11 = 0x7B. A symbol without a code, such as an accented letter, gives 0.
TEST(FullScreenViewerKeys, KeySymsBecomeVirtualKeyCodes) {
    struct Case {
        unsigned long keysym;
        int code;
    };
    const Case cases[] = {
        {XK_a, 'A'},         {XK_Z, 'Z'},          {XK_0, '0'},          {XK_9, '9'},
        {XK_Return, 13},     {XK_KP_Enter, 13},    {XK_Escape, 27},      {XK_space, 32},
        {XK_BackSpace, 8},   {XK_Tab, 9},          {XK_Shift_R, 16},     {XK_Control_L, 17},
        {XK_Alt_L, 18},      {XK_Prior, 33},       {XK_Next, 34},        {XK_End, 35},
        {XK_Home, 36},       {XK_Left, 37},        {XK_Up, 38},          {XK_Right, 39},
        {XK_Down, 40},       {XK_KP_Left, 37},     {XK_Insert, 45},      {XK_Delete, 46},
        {XK_KP_0, 0x60},     {XK_KP_9, 0x69},      {XK_KP_Add, 0x6B},    {XK_KP_Subtract, 0x6D},
        {XK_F1, 0x70},       {XK_F12, 0x7B},       {XK_minus, 0xBD},     {XK_equal, 0xBB},
        {XK_bracketleft, 0xDB}, {XK_apostrophe, 0xDE}, {XK_eacute, 0},   {XK_VoidSymbol, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(VirtualKeyFromKeySym(c.keysym), c.code) << std::hex << c.keysym;
}

}  // namespace
}  // namespace tovaro
