// Forms and controls without a display: layout, stored descriptions, ownership, closing.
// Nothing here creates a window, so no X server is needed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tovaro/component/DescriptionReader.h>
#include <tovaro/component/DescriptionWriter.h>
#include <tovaro/component/Methods.h>
#include <tovaro/platform/Application.h>
#include <tovaro/platform/Forms.h>

namespace tovaro {
namespace {

// The array holds names without values, so a name can be tied to its TAlign value by position
// alone. Keep the order of the enum.
constexpr const char* kAlignNames[] = {"alNone", "alTop", "alBottom", "alLeft", "alRight",
                                       "alClient", "alCustom"};
// Here too the position ties each name to its TAnchorKind member, so the order matters.
constexpr const char* kAnchorNames[] = {"akLeft", "akTop", "akRight", "akBottom"};

// A windowed control that publishes what a viewer publishes and records its size messages.
class TUnitPanel : public TWinControl {
    TOVARO_CLASS(TUnitPanel)
public:
    explicit TUnitPanel(TComponent* owner) : TWinControl(owner) {}
    std::vector<std::pair<int, int>> sizes;

protected:
    // The base class handles the message first, so a size is recorded only after the control has
    // dealt with it. Counting the entries shows how many size messages a change caused.
    void WMSize(TWMSize& message) override {
        TWinControl::WMSize(message);
        sizes.emplace_back(message.Width, message.Height);
    }
};

// Makes the class known by name, so that a line such as "object Viewer: TUnitPanel" in a
// description can create one.
TOVARO_REGISTER_COMPONENT(TUnitPanel, TWinControl)

TOVARO_PUBLISHED(TUnitPanel) {
    // These entries connect property names in the text with getters and setters. The stated
    // default is the value that need not be written out.
    props.Enum("Align", &TUnitPanel::Align, &TUnitPanel::SetAlign, kAlignNames).Default(alNone);
    props.Set("Anchors", &TUnitPanel::Anchors, &TUnitPanel::SetAnchors, kAnchorNames)
        .Default(TAnchors{akLeft, akTop});
    props.Boolean("Visible", &TUnitPanel::Visible, &TUnitPanel::SetVisible).Default(true);
    props.Event("OnMouseMove", &TUnitPanel::OnMouseMove, &TUnitPanel::SetOnMouseMove);
}

// A form whose answers the tests can set: allowClose decides the close query and closeAction the
// close itself, while the counters show which handlers ran.
class TUnitForm : public TForm {
    TOVARO_CLASS(TUnitForm)
public:
    explicit TUnitForm(TComponent* owner) : TForm(owner) {}

    void FormKeyPress(TObject*, char& key) { keys += key; }
    void PanelMouseMove(TObject*, TShiftState, std::int32_t, std::int32_t) {}
    void FormCloseQuery(TObject*, bool& canClose) {
        ++queries;
        canClose = allowClose;
    }
    void FormClose(TObject*, TCloseAction& action) { action = closeAction; }
    void FormCreate(TObject*) { ++created; }
    // The counter belongs to the test and the pointer starts out null, so a form whose OnDestroy
    // is bound to this needs it set before the form is freed.
    void FormDestroy(TObject*) { ++*destroyed; }

    std::string keys;
    int queries = 0;
    int created = 0;
    int* destroyed = nullptr;
    bool allowClose = true;
    TCloseAction closeAction = caHide;
};

TOVARO_REGISTER_COMPONENT(TUnitForm, TForm)

TOVARO_PUBLISHED_METHODS(TUnitForm) {
    // Publishing a method lets a description bind it by name, as OnCreate = FormCreate does below.
    // A handler bound in code with Bind does not depend on this.
    TOVARO_PUBLISH_METHOD(TUnitForm, FormKeyPress);
    TOVARO_PUBLISH_METHOD(TUnitForm, PanelMouseMove);
    TOVARO_PUBLISH_METHOD(TUnitForm, FormCloseQuery);
    TOVARO_PUBLISH_METHOD(TUnitForm, FormClose);
    TOVARO_PUBLISH_METHOD(TUnitForm, FormCreate);
    TOVARO_PUBLISH_METHOD(TUnitForm, FormDestroy);
}

// The program's main window as its description carries it, with the font settings such a
// description usually has.
constexpr const char* kMainWindow = R"(object Form1: TUnitForm
  Left = 198
  Top = 153
  Width = 521
  Height = 478
  Caption = 'Tovaro        example.org'
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  KeyPreview = True
  OldCreateOrder = False
  OnCloseQuery = FormCloseQuery
  OnCreate = FormCreate
  OnKeyPress = FormKeyPress
  PixelsPerInch = 96
  TextHeight = 13
  object Viewer: TUnitPanel
    Left = 0
    Top = 0
    Width = 513
    Height = 451
    Align = alClient
    OnMouseMove = PanelMouseMove
  end
end
)";

TEST(Forms, TheMainWindowDescriptionGivesOuterAndClientSizes) {
    TApplication app;
    // CreateForm returns a plain TForm pointer; the cast is valid because the class passed in is
    // TUnitForm.
    auto* form = static_cast<TUnitForm*>(app.CreateForm(TUnitForm::StaticClass(), kMainWindow));
    EXPECT_EQ(app.MainForm(), form);
    EXPECT_EQ(form->Owner(), &app);
    EXPECT_EQ(form->created, 1) << "OnCreate after reading";
    EXPECT_EQ(form->Name(), "Form1");
    EXPECT_EQ(form->Left(), 198);
    EXPECT_EQ(form->Top(), 153);
    EXPECT_EQ(form->Width(), 521);
    EXPECT_EQ(form->Height(), 478);
    // Width and Height in the text are outer sizes. Less the frame of 8 and 27, 521 by 478 leaves
    // 513 by 451, which is also the size stored for Viewer.
    EXPECT_EQ(form->ClientWidth(), 513);
    EXPECT_EQ(form->ClientHeight(), 451);
    EXPECT_EQ(form->Color(), clBtnFace);
    EXPECT_TRUE(form->KeyPreview());
    EXPECT_EQ(form->Font()->Height(), -11);
    // DEFAULT_CHARSET in the description is the number 1.
    EXPECT_EQ(form->Font()->Charset(), 1);
    EXPECT_FALSE(form->Visible()) << "a form is shown by Run, not by reading";
    EXPECT_FALSE(form->HandleAllocated());

    // FindComponent looks among the components the form owns and gives null for an unknown name,
    // hence the assertion before the pointer is used.
    auto* viewer = static_cast<TUnitPanel*>(form->FindComponent("Viewer"));
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->Parent(), form);
    EXPECT_EQ(viewer->Owner(), form);
    EXPECT_EQ(viewer->Align(), alClient);
    EXPECT_EQ((std::array{viewer->Left(), viewer->Top(), viewer->Width(), viewer->Height()}),
              (std::array{0, 0, 513, 451}));
    EXPECT_TRUE(viewer->OnMouseMove());

    // The client-filling control follows the form.
    viewer->sizes.clear();
    // The new outer size leaves 308 - 8 = 300 by 227 - 27 = 200. Position and size change in the
    // same call, and the viewer must still be laid out only once.
    form->SetBounds(10, 20, 308, 227);
    EXPECT_EQ((std::array{viewer->Left(), viewer->Top(), viewer->Width(), viewer->Height()}),
              (std::array{0, 0, 300, 200}));
    ASSERT_EQ(viewer->sizes.size(), 1u) << "one size message for one change";
    EXPECT_EQ(viewer->sizes[0], (std::pair{300, 200}));
}

TEST(Forms, WritingTheFormGivesBackWhatWasRead) {
    TApplication app;
    TForm* form = app.CreateForm(TUnitForm::StaticClass(), kMainWindow);
    // The text that was read does contain this line, but a value equal to the default is dropped
    // on writing. The next step sets another colour to see it appear.
    EXPECT_EQ(WriteDescription(*form).find("Color = clBtnFace"), std::string::npos)
        << "the form's default colour";
    form->SetColor(clWindow);
    const std::string written = WriteDescription(*form);
    EXPECT_NE(written.find("  Color = clWindow\n"), std::string::npos) << written;
    EXPECT_EQ(written.find("ClientWidth"), std::string::npos) << "derived from Width";
    EXPECT_NE(written.find("  Font.Charset = DEFAULT_CHARSET\n"), std::string::npos) << written;
    EXPECT_NE(written.find("  Font.Color = clWindowText\n"), std::string::npos) << written;

    // Read directly, without an application or an owner, so the result depends on the text alone.
    TUnitForm second(nullptr);
    ReadDescription(written, second);
    // Comparing the second writing with the first covers every property that is written, including
    // those of the child, without listing them.
    EXPECT_EQ(WriteDescription(second), written);
}

TEST(Forms, ColourNamesAndNumbersAreReadAndBadNamesRefused) {
    struct Case {
        const char* value;
        TColor expected;
    };
    // The lower-case clwindow shows that case does not matter. Red is 0x0000FF because a TColor
    // keeps red in its lowest byte. A leading $ marks hexadecimal, and plain digits are decimal.
    const Case cases[] = {{"clBtnFace", clBtnFace}, {"clwindow", clWindow}, {"clRed", 0x0000FF},
                          {"$00102030", 0x102030}, {"255", 255}};
    for (const Case& c : cases) {
        // A new form for each case, so a colour left from the case before cannot make a failed
        // read look right.
        TUnitForm form(nullptr);
        ReadDescription(std::string("object F: TUnitForm\n  Color = ") + c.value + "\nend\n", form);
        EXPECT_EQ(form.Color(), c.expected) << c.value;
    }
    TUnitForm form(nullptr);
    try {
        ReadDescription("object F: TUnitForm\n  Color = clNoSuchColour\nend\n", form);
        FAIL() << "no error";
    } catch (const EReadError& e) {
        // The bad value stands on the second line of the text, and the message has to say so.
        EXPECT_NE(std::string(e.what()).find("Line 2"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("invalid value clNoSuchColour"), std::string::npos)
            << e.what();
    }
}

TEST(Forms, AlignedControlsShareTheClientAreaInEdgeOrder) {
    TUnitForm form(nullptr);
    form.SetClientWidth(200);
    form.SetClientHeight(100);
    // The first width and height are what the panel starts with; the other four are the bounds
    // expected after layout. A starting 0 marks a side that the alignment will stretch.
    struct Spec {
        TAlign align;
        int width, height;
        int left, top, expectedWidth, expectedHeight;
    };
    // Tops take the top edge, bottoms the bottom, lefts and rights what is left between them,
    // and the client control the rest.
    const Spec specs[] = {
        {alTop, 0, 10, 0, 0, 200, 10},    {alBottom, 0, 20, 0, 80, 200, 20},
        {alLeft, 30, 0, 0, 10, 30, 70},   {alRight, 40, 0, 160, 10, 40, 70},
        {alClient, 5, 5, 30, 10, 130, 70},
    };
    std::vector<TUnitPanel*> panels;
    // In a client area of 200 by 100, the top panel takes 10 and the bottom one 20, leaving 70
    // rows from y = 10. Left takes 30 and right 40 of those rows, so the client panel gets 200 -
    // 30 - 40 = 130 columns from x = 30.
    for (const Spec& s : specs) {
        auto* p = new TUnitPanel(&form);
        p->SetBounds(0, 0, s.width, s.height);
        p->SetAlign(s.align);
        // Size and alignment are set before the parent, so the panel joins the layout with its
        // final settings.
        p->SetParent(&form);
        panels.push_back(p);
    }
    for (std::size_t i = 0; i < panels.size(); ++i) {
        const Spec& s = specs[i];
        EXPECT_EQ((std::array{panels[i]->Left(), panels[i]->Top(), panels[i]->Width(),
                              panels[i]->Height()}),
                  (std::array{s.left, s.top, s.expectedWidth, s.expectedHeight}))
            << "align " << int(s.align);
    }
    // A hidden control gives its edge back; a client control never goes below zero.
    panels[2]->SetVisible(false);
    // Without the left panel the client panel starts at 0 and is 200 - 40 = 160 wide.
    EXPECT_EQ(panels[4]->Left(), 0);
    EXPECT_EQ(panels[4]->Width(), 160);
    form.SetClientHeight(20);
    // Top and bottom together want 30 of the 20 rows, which would leave -10; the height stops at
    // 0.
    EXPECT_EQ(panels[4]->Height(), 0);
    // 20 - 20 = 0: the bottom panel keeps its height and now overlaps the top one.
    EXPECT_EQ(panels[1]->Top(), 0) << "the bottom control moved up with the bottom edge";
}

TEST(Forms, ControlsOnOneEdgeKeepTheirStoredOrderOfPosition) {
    // Layout waits for the end of loading, so the stored positions decide the order, not the
    // order of the objects in the text.
    TUnitForm form(nullptr);
    // With the frame taken off, 108 by 127 gives a client area of 100 by 100. Lower comes before
    // Upper in the text although its stored Top is larger, and Right likewise comes before
    // FarRight.
    ReadDescription(R"(object F: TUnitForm
  Width = 108
  Height = 127
  object Lower: TUnitPanel
    Top = 50
    Height = 20
    Align = alTop
  end
  object Upper: TUnitPanel
    Top = 5
    Height = 30
    Align = alTop
  end
  object Right: TUnitPanel
    Left = 80
    Width = 10
    Align = alRight
  end
  object FarRight: TUnitPanel
    Left = 95
    Width = 5
    Align = alRight
  end
end
)",
                    form);
    // Both helpers use the result without a check, so the name has to be one from the description
    // above.
    auto top = [&](const char* name) { return static_cast<TControl*>(form.FindComponent(name))->Top(); };
    auto left = [&](const char* name) { return static_cast<TControl*>(form.FindComponent(name))->Left(); };
    // Upper has the smaller stored Top, 5 against 50, so it takes the edge. Lower follows at 30,
    // the height of Upper.
    EXPECT_EQ(top("Upper"), 0);
    EXPECT_EQ(top("Lower"), 30);
    // On the right edge the control stored furthest right is placed first: 100 - 5 = 95, and then
    // Right at 95 - 10 = 85.
    EXPECT_EQ(left("FarRight"), 95);
    EXPECT_EQ(left("Right"), 85);
    // The right-hand controls begin below both top ones, at 30 + 20 = 50.
    EXPECT_EQ(top("Right"), 50);
}

TEST(Forms, ClosingAsksTheQueryThenFollowsTheAction) {
    TApplication app;
    auto* main = static_cast<TUnitForm*>(app.CreateForm(TUnitForm::StaticClass(), kMainWindow));
    // The main description binds the close query but not OnClose, so that is done here.
    main->SetOnClose(TCloseEvent::Bind<&TUnitForm::FormClose>(main));
    // closeAction is still caHide, which would end the application, so only the refused query can
    // keep it running.
    main->allowClose = false;
    main->Close();
    EXPECT_EQ(main->queries, 1);
    EXPECT_FALSE(app.Terminated()) << "the query said no";
    main->allowClose = true;
    main->closeAction = caNone;
    main->Close();
    EXPECT_FALSE(app.Terminated()) << "caNone keeps the form";
    main->closeAction = caHide;
    main->Close();
    EXPECT_TRUE(app.Terminated()) << "closing the main form ends the application";

    auto* other = static_cast<TUnitForm*>(app.CreateForm(TUnitForm::StaticClass(),
                                                         "object Other: TUnitForm\nend\n"));
    // The first form created stays the main form; a later one does not take its place.
    EXPECT_EQ(app.MainForm(), main);
    other->SetOnClose(TCloseEvent::Bind<&TUnitForm::FormClose>(other));
    other->closeAction = caFree;
    // caFree only schedules the deletion, so the form can still finish whatever handler it was
    // closed from. The pointer stays valid until the loop has run.
    other->Close();
    EXPECT_EQ(app.FindComponent("Other"), other) << "freed later, from the message loop";
    app.ProcessMessages();
    EXPECT_EQ(app.FindComponent("Other"), nullptr);
}

TEST(Forms, TheApplicationFreesItsFormsWhichHearOfItFirst) {
    // Declared outside the block because the forms write to it while the application is being
    // destroyed.
    int destroyed = 0;
    {
        TApplication app;
        for (const char* name : {"A", "B"}) {
            auto* form = static_cast<TUnitForm*>(app.CreateForm(
                TUnitForm::StaticClass(),
                std::string("object ") + name + ": TUnitForm\n  OnDestroy = FormDestroy\nend\n"));
            // Set after CreateForm, since the form does not exist earlier, and in time for
            // OnDestroy, which fires when the application goes.
            form->destroyed = &destroyed;
        }
        EXPECT_EQ(Application(), &app);
        EXPECT_EQ(app.ComponentCount(), 2);
    }
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(Application(), nullptr);
}

TEST(Forms, AFailedReadFreesTheFormAndPassesTheErrorOn) {
    TApplication app;
    const int before = Screen().FormCount();
    // The read fails when the form already exists, because a string is no value for Width. The
    // checks after it make sure that no trace is left: not as a component, not as the main form
    // and not in the screen's list.
    EXPECT_THROW(app.CreateForm(TUnitForm::StaticClass(),
                                "object Form1: TUnitForm\n  Width = 'wide'\nend\n"),
                 EReadError);
    EXPECT_EQ(app.ComponentCount(), 0);
    EXPECT_EQ(app.MainForm(), nullptr);
    EXPECT_EQ(Screen().FormCount(), before);
    // Without a registered description only the plain form class may be created.
    EXPECT_THROW(app.CreateForm(TUnitForm::StaticClass()), EReadError);
    // TUnitPanel is a registered component but not a form, so it is refused because of its class.
    EXPECT_THROW(app.CreateForm(TUnitPanel::StaticClass(), ""), EInvalidCast);
}

TEST(Forms, RegisteredDescriptionsAreReadForTheirClass) {
    // Keep this after the test above, which counts on TUnitForm having no registered description.
    RegisterFormDescription(TUnitForm::StaticClass(), "object Registered: TUnitForm\n  Width = 300\nend\n",
                            "registered.desc");
    TApplication app;
    // The template form takes the class from its argument and finds the text registered for it, so
    // no description is passed.
    TForm* form = app.CreateForm<TUnitForm>();
    EXPECT_EQ(form->Name(), "Registered");
    EXPECT_EQ(form->Width(), 300);
}

TEST(Forms, TheActiveControlIsForgottenWhenItLeaves) {
    TUnitForm form(nullptr);
    auto* outer = new TUnitPanel(&form);
    outer->SetParent(&form);
    auto* inner = new TUnitPanel(&form);
    inner->SetParent(outer);
    // No window exists here, so focus is purely the form's note of its active control.
    inner->SetFocus();
    EXPECT_EQ(form.ActiveControl(), inner);
    EXPECT_TRUE(inner->Focused());
    // Inner keeps Outer as its parent and is not told anything itself. The form has to notice that
    // its active control sat somewhere inside the part that left.
    outer->SetParent(nullptr);
    EXPECT_EQ(form.ActiveControl(), nullptr) << "its container left the form";
    // With no active control, the form itself holds the focus.
    EXPECT_TRUE(form.Focused());

    TUnitForm elsewhere(nullptr);
    // Inner hangs under Outer, which now has no parent, so it is not inside this other form and
    // cannot be its active control.
    EXPECT_THROW(elsewhere.SetActiveControl(inner), EComponentError);
    inner->SetParent(&form);
    inner->SetFocus();
    inner->Free();
    EXPECT_EQ(form.ActiveControl(), nullptr);
    // Outer left the form earlier and Inner has been freed. Outer is still owned by the form,
    // though, and is deleted with it.
    EXPECT_EQ(form.ControlCount(), 0);
}

TEST(Forms, AParentIsNeverItsOwnChild) {
    TUnitForm form(nullptr);
    auto* outer = new TUnitPanel(&form);
    auto* inner = new TUnitPanel(&form);
    outer->SetParent(&form);
    inner->SetParent(outer);
    // Accepting this would close a ring, Outer in Inner in Outer, and any walk up the parents
    // would never end.
    EXPECT_THROW(outer->SetParent(inner), EComponentError);
    // The refusal comes before anything is changed, so the old parent is still in place.
    EXPECT_EQ(outer->Parent(), &form);
}

TEST(Forms, ControlsParentedButNotOwnedByAFormOutliveIt) {
    // Declared before the form and without an owner, so it is still alive when the form goes. The
    // form deletes what it owns, but a control that is merely parented only has its parent
    // cleared; otherwise it would be left pointing at a dead form.
    TUnitPanel loose(nullptr);
    {
        TUnitForm form(nullptr);
        loose.SetParent(&form);
        EXPECT_EQ(form.ControlCount(), 1);
    }
    EXPECT_EQ(loose.Parent(), nullptr);
}

}  // namespace
}  // namespace tovaro
