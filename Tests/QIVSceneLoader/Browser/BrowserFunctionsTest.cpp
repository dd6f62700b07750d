// The function menu of a control row, the formula editor it opens and the example formulas.
#include "BrowserFixture.h"
#include "Sandbox.h"

#include "Control/QivExpression.h"
#include "Scene/QivTextDictionary.h"

#include "Engine/Core/Files.h"
#include "Engine/Json/Json.h"

#include "Engine/Input/Input.h"

#include <SDL.h>

#include <cmath>
#include <filesystem>
#include <set>

namespace {

using QivTest::RangeControl;
using QivTest::TypedControl;

// Each test gets its own temporary settings file and two scenes. Escena A is active and owns the
// controls, Escena B has none and serves as the scene to switch to. Checks read a formula twice,
// from the actor with GetSceneFunction and from disk with StoredFunction, so a change that reaches
// only memory is noticed.
class FunctionsTest : public QivTest::BrowserTest {
protected:
    void SetUp() override
    {
        // Only the path is set here. The file does not exist until something saves, and the
        // scene-change test relies on that to show that nothing was written.
        Settings = QivTest::MakeTempDir("functions") / "VYOLauncher_Settings.json";
        Actor->SettingsPath = Settings.string();
        // The order matters: control 0 is "ancho" (0 to 10, default 2) and control 1 is the
        // checkbox "luz". Tests reach them by index as well as by the keys "c:ancho" and "c:luz".
        Scene = AddScenePreset("Escena A", {RangeControl("ancho", 0, 10, 2), TypedControl("luz", EControlType::Bool, 0)});
        Other = AddScenePreset("Escena B");
        Actor->ActivePreset = Scene;
        // ImGui finds Enter by looking up KeysDown at the index stored in KeyMap. Without this
        // entry the key state set by PaintKeys would never count as Enter.
        Ui.GetIO().KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
    }

    // The stored functions of a scene as the settings file holds them.
    std::string StoredFunction(const std::string& SceneName, const std::string& Key)
    {
        // An unreadable or unparsable file gives a marker text, while a missing section or scene
        // gives an empty string. An expected "" therefore also proves that the file was written
        // and parses.
        std::string Text, Error;
        FJsonObject Root;
        if (!Engine::Files::ReadText(Settings, Text) || !Engine::Json::ParseObject(Text, Root, Error)) {
            return "(no settings file)";
        }
        const FJsonObject* Functions = Root.TryGetObject("SceneFunctions");
        // Formulas are nested by scene name and then by row key, for example SceneFunctions,
        // "Escena A", "c:ancho".
        const FJsonObject* Inner = Functions ? Functions->TryGetObject(SceneName) : nullptr;
        return Inner ? Inner->GetString(Key) : std::string();
    }

    // A frame with text typed and Enter pressed as given (Shift held with bShift).
    void PaintKeys(SQivVJBrowser& Widget, const char* Typed, bool bEnter, bool bShift = false)
    {
        ImGuiIO& IO = Ui.GetIO();
        if (Typed) {
            // Typed characters are queued for the next frame only, so they must be added before
            // Paint. A null Typed means a frame with keys but no text.
            IO.AddInputCharactersUTF8(Typed);
        }
        // ImGui counts a press when a key goes from up to down. The second frame, painted with the
        // key up, lets a later call register as a new press instead of a held key.
        IO.KeysDown[SDL_SCANCODE_RETURN] = bEnter;
        IO.KeyShift = bShift;
        Paint(Widget);
        IO.KeysDown[SDL_SCANCODE_RETURN] = false;
        IO.KeyShift = false;
        Paint(Widget);
    }

    std::filesystem::path Settings;
    // Preset indices as AddScenePreset returned them. -1 is also the actor's value for "no active
    // scene".
    int32_t Scene = -1, Other = -1;
};

// False for an empty list, so a closed menu has no action at all.
bool HasAction(const std::vector<FFunctionMenuEntry>& Entries, EFunctionMenuAction Action)
{
    return std::any_of(Entries.begin(), Entries.end(), [&](const FFunctionMenuEntry& E) { return E.Action == Action; });
}

TEST_F(FunctionsTest, HelpTextsByKind)
{
    EXPECT_EQ(SQivVJBrowser::GetFunctionHelpText(EFunctionKind::SizeFactor), "Tamaño: la función multiplica (1 = igual; 0.85 a 1 = latido).");
    EXPECT_EQ(SQivVJBrowser::GetFunctionHelpText(EFunctionKind::OptionIndex), "Se suma al número de opción (0 = la primera).");
    // A value outside the enum must still give a usable text, here the one about adding to the
    // slider.
    EXPECT_EQ(SQivVJBrowser::GetFunctionHelpText(EFunctionKind(42)),
              "Se suma al slider (0 a 1, hasta 1.5). Para que mande solo la función, bajá el slider a 0.");
    // A set drops duplicates, so eight kinds give eight entries only if no two share a text.
    std::set<std::string> Texts;
    for (int Kind = 0; Kind <= 7; ++Kind) {
        Texts.insert(SQivVJBrowser::GetFunctionHelpText(EFunctionKind(Kind)));
    }
    EXPECT_EQ(Texts.size(), 8u) << "each kind explains itself";
}

// "Quitar función" only while the row has a function; "Restaurar" always, in English too.
TEST_F(FunctionsTest, MenuEntriesFollowTheRowsFunction)
{
    const auto Widget = MakeWidget();
    Widget->OpenFunctionMenu("p:RotSpeed", "Velocidad", FVector2D(50, 60));
    // The list is built from the actor's state at the time of the call. The same open menu
    // therefore gives three entries now and four once a function is stored, without being opened
    // again.
    std::vector<FFunctionMenuEntry> Entries = Widget->GetFunctionMenuEntries();
    ASSERT_EQ(Entries.size(), 3u);
    EXPECT_EQ(Entries[0].Label, "Restaurar");
    EXPECT_EQ(Entries[1].Label, "Agregar función...");
    EXPECT_EQ(Entries[2].Label, "Lista de ejemplos de funciones");
    EXPECT_FALSE(HasAction(Entries, EFunctionMenuAction::RemoveFunction));

    std::string Error;
    // The key is written in another letter case than the menu's "p:RotSpeed" on purpose: the row
    // must still find its function.
    ASSERT_TRUE(Actor->SetSceneFunction("p:ROTSPEED", "0.1", Error, false));
    Entries = Widget->GetFunctionMenuEntries();
    ASSERT_EQ(Entries.size(), 4u);
    // The removal entry comes last, so the positions of the other three do not depend on whether
    // the row has a function.
    EXPECT_EQ(Entries[3].Label, "Quitar función");
    EXPECT_EQ(Entries[3].Tooltip, "Deja el slider como está y quita la función");

    // Labels are translated when the entries are asked for, so a language change shows in a menu
    // that is already open.
    SetEnglish(true);
    Entries = Widget->GetFunctionMenuEntries();
    EXPECT_EQ(Entries[0].Label, "Reset");
    EXPECT_EQ(Entries[3].Label, "Remove function");
    Widget->CloseFunctionMenu();
    EXPECT_TRUE(Widget->GetFunctionMenuEntries().empty());
}

// "Restaurar" puts the control back to its default and removes the function; "Quitar función"
// keeps the value; both write the settings file.
TEST_F(FunctionsTest, ResetAndRemoveEntries)
{
    const auto Widget = MakeWidget();
    std::string Error;
    // Both cases start from value 7 with function "1". Reset ends at the default 2, removal stays
    // at 7. The starting value must differ from the default, or the two actions would look the
    // same.
    const struct {
        EFunctionMenuAction Action;
        float After;
    } Cases[] = {{EFunctionMenuAction::Reset, 2.f}, {EFunctionMenuAction::RemoveFunction, 7.f}};
    for (const auto& C : Cases) {
        ASSERT_TRUE(Actor->SetSceneFunction("c:ancho", "1", Error, true));
        // Makes sure the formula is in the file first. Otherwise the empty result after the choice
        // would prove nothing.
        ASSERT_EQ(StoredFunction("Escena A", "c:ancho"), "1");
        Actor->SetSceneControlValue(0, 7.f);
        Widget->OpenFunctionMenu("c:ancho", "ancho", FVector2D(0, 0));
        // The entry is chosen by its action and not by its position, so this test does not depend
        // on the menu's order.
        Widget->ChooseFunctionMenuEntry(C.Action);
        EXPECT_FLOAT_EQ(ControlsOf(Scene)[0].Value, C.After) << int(C.Action);
        EXPECT_EQ(Actor->GetSceneFunction("c:ancho"), "");
        EXPECT_EQ(StoredFunction("Escena A", "c:ancho"), "");
        EXPECT_FALSE(Widget->FunctionMenu) << "the menu closes after a choice";
    }
}

// The whole road through frames: right press on a row, "Agregar función...", the editor opening
// on the next frame where the menu was, Shift+Enter breaking the line, Enter applying.
TEST_F(FunctionsTest, EditorOpensNextFrameAndEnterApplies)
{
    const auto Widget = MakeWidget("QivTab=1");
    Widget->Tick(0.f);
    // Item rectangles come from painting, so a frame has to run before Rect can find the row.
    Paint(*Widget);
    const Engine::Ui::FRect Row = Rect("slider:PosX");
    ImGuiIO& IO = Ui.GetIO();
    // Paint sets only the left button. The right one is set here and cleared by hand after the
    // frame, or it would stay down in all the frames that follow.
    IO.MouseDown[1] = true;
    Paint(*Widget, {1280, 720}, Row.Center());
    IO.MouseDown[1] = false;
    ASSERT_TRUE(Widget->FunctionMenu) << "a right press on the row opens its menu";
    EXPECT_EQ(Widget->FunctionMenu->Key, "p:PosX");
    // A copy, because FunctionMenu is empty once an entry is chosen and the editor's position is
    // compared with this point further down.
    const FVector2D MenuAt = Widget->FunctionMenu->Position;
    EXPECT_NEAR(MenuAt.X, Row.Center().x, 0.5);

    // The menu needs a painted frame of its own before its entries have rectangles to click.
    Paint(*Widget, {1280, 720}, Row.Center());
    // Menu entries are painted under "fxmenu:" followed by the number of their action, so the name
    // follows the enum if its values change.
    ClickItem(*Widget, "fxmenu:" + std::to_string(int(EFunctionMenuAction::AddFunction)));
    EXPECT_FALSE(Widget->FunctionMenu);
    EXPECT_FALSE(Widget->FunctionEditor) << "the editor waits for the next frame";
    EXPECT_TRUE(Widget->bPendingFunctionEditor);
    // The choice only leaves bPendingFunctionEditor set. This Tick opens the editor and clears the
    // flag.
    Widget->Tick(1.f / 60.f);
    ASSERT_TRUE(Widget->FunctionEditor);
    EXPECT_FALSE(Widget->bPendingFunctionEditor);
    // The mouse is kept outside the window so that it hovers nothing. The second frame is there
    // because a popup knows its size only after its first.
    Paint(*Widget, {1280, 720}, ImVec2(-100, -100));
    Paint(*Widget, {1280, 720}, ImVec2(-100, -100));
    // With a width of 620 the furthest left edge is 1280 - 620 = 660: a menu at 700 gives an
    // editor at 660, a menu at 300 leaves it at 300.
    const Engine::Ui::FRect Editor = Rect("fxeditor");
    // Where the menu was, pushed left only as far as the window's edge asks.
    EXPECT_NEAR(Editor.X, std::min(float(MenuAt.X), 1280.f - Editor.Width), 4.0);
    // Only X gives way to the window's edge, the height of the menu is kept.
    EXPECT_NEAR(Editor.Y, MenuAt.Y, 4.0);
    EXPECT_GE(Editor.Width, 620.f);

    // Nothing was clicked in the editor, so the text arrives only if the box took the keyboard
    // focus when it opened.
    PaintKeys(*Widget, "0.25 +", false);
    PaintKeys(*Widget, nullptr, true, true);
    ASSERT_TRUE(Widget->FunctionEditor) << "Shift+Enter does not apply";
    EXPECT_EQ(Widget->FunctionEditor->Text, "0.25 +\n");
    // The box now holds "0.25 +", a line break and "0.5". The break becomes one blank when stored,
    // which gives "0.25 + 0.5".
    PaintKeys(*Widget, "0.5", false);
    PaintKeys(*Widget, nullptr, true);
    EXPECT_FALSE(Widget->FunctionEditor) << "Enter applies and closes";
    EXPECT_EQ(Actor->GetSceneFunction("p:PosX"), "0.25 + 0.5") << "line breaks are stored as blanks";
    EXPECT_EQ(StoredFunction("Escena A", "p:PosX"), "0.25 + 0.5");
}

// One editor is taken through its endings in turn: refused, stored, emptied and cancelled. Each
// part starts from what the one before left stored on "c:luz", so their order matters.
TEST_F(FunctionsTest, ApplyOutcomes)
{
    const auto Widget = MakeWidget();
    std::string Error;
    ASSERT_TRUE(Actor->SetSceneFunction("c:luz", "beat", Error, true));

    // A formula that does not compile keeps the editor open with the compiler's message.
    Widget->OpenFunctionEditor("c:luz", "luz", FVector2D(10, 10));
    // A fatal check, because the lines after it dereference FunctionEditor.
    ASSERT_TRUE(Widget->FunctionEditor);
    EXPECT_EQ(Widget->FunctionEditor->Text, "beat") << "the editor starts from the stored formula";
    // The kind follows the control's type: "luz" is a Bool, so its formula acts on a checkbox.
    EXPECT_EQ(Widget->FunctionEditor->Kind, EFunctionKind::Checkbox);
    Widget->FunctionEditor->Text = "math.sin(";
    // Cleared by hand so that the true expected below can only come from the failed apply.
    Widget->FunctionEditor->bFocusBox = false;
    Widget->ClickPopupButton(Widget->FunctionApplyButton);
    ASSERT_TRUE(Widget->FunctionEditor);
    EXPECT_TRUE(Widget->FunctionEditor->bFocusBox) << "the box takes the keys again to fix the text";
    // The same text is compiled directly to get the expected message, so the test does not depend
    // on the compiler's wording.
    ExpressionProgram Program;
    std::string Compiler;
    ASSERT_FALSE(CompileExpression(Program, "math.sin(", Compiler));
    EXPECT_EQ(Widget->FunctionEditor->Error, Compiler);
    EXPECT_EQ(Widget->FunctionEditor->Text, "math.sin(") << "the text stays as typed";
    // A refused text must not damage what was there: the old formula keeps running while the new
    // one is being fixed.
    EXPECT_EQ(Actor->GetSceneFunction("c:luz"), "beat");

    // Fixed, it is stored and the editor closes.
    Widget->FunctionEditor->Text = "math.sin(absTime.seconds)";
    EXPECT_TRUE(Widget->ApplyFunctionEditor());
    EXPECT_FALSE(Widget->FunctionEditor);
    EXPECT_EQ(StoredFunction("Escena A", "c:luz"), "math.sin(absTime.seconds)");

    // An empty text removes the function.
    Widget->OpenFunctionEditor("c:luz", "luz", FVector2D(10, 10));
    // Blanks and line breaks alone count as empty, so this is a removal and not a compile error.
    Widget->FunctionEditor->Text = "  \n ";
    EXPECT_TRUE(Widget->ApplyFunctionEditor());
    EXPECT_FALSE(Widget->FunctionEditor);
    EXPECT_EQ(Actor->GetSceneFunction("c:luz"), "");
    EXPECT_EQ(StoredFunction("Escena A", "c:luz"), "");

    // "Cancelar" stores nothing; "Aplicar (Enter)" is the accent button.
    EXPECT_EQ(Widget->FunctionApplyButton.Label, "Aplicar (Enter)");
    // The accent marks the default choice, so only one of the two buttons may have it.
    EXPECT_TRUE(Widget->FunctionApplyButton.bAccent);
    EXPECT_FALSE(Widget->FunctionCancelButton.bAccent);
    Widget->OpenFunctionEditor("c:luz", "luz", FVector2D(10, 10));
    Widget->FunctionEditor->Text = "1";
    Widget->ClickPopupButton(Widget->FunctionCancelButton);
    EXPECT_FALSE(Widget->FunctionEditor);
    EXPECT_EQ(Actor->GetSceneFunction("c:luz"), "");
}

// The scene changes while the editor is open (a beat, OSC, the mixer's clip): the formula is
// refused instead of landing in the scene now active.
TEST_F(FunctionsTest, EditorRefusesWhenTheSceneChangedUnderIt)
{
    const auto Widget = MakeWidget();
    Widget->OpenFunctionEditor("p:Tilt", "Tilt", FVector2D(0, 0));
    Widget->FunctionEditor->Text = "0.3";
    // The index is changed directly, while the editor still belongs to Escena A.
    Actor->ActivePreset = Other;
    EXPECT_FALSE(Widget->ApplyFunctionEditor());
    ASSERT_TRUE(Widget->FunctionEditor);
    EXPECT_FALSE(Widget->FunctionEditor->Error.empty());
    // GetSceneFunction answers for the active scene, so the check is made under Escena B here and
    // again after switching back to Escena A.
    EXPECT_EQ(Actor->GetSceneFunction("p:Tilt"), "");
    Actor->ActivePreset = Scene;
    EXPECT_EQ(Actor->GetSceneFunction("p:Tilt"), "");
    // The marker text shows that the refusal did not write the file at all.
    EXPECT_EQ(StoredFunction("Escena B", "p:Tilt"), "(no settings file)");

    // Back on its scene it applies.
    EXPECT_TRUE(Widget->ApplyFunctionEditor());
    EXPECT_EQ(Actor->GetSceneFunction("p:Tilt"), "0.3");
}

TEST_F(FunctionsTest, NoActiveSceneShowsItsErrorAndExamplesChangeNothing)
{
    const auto Widget = MakeWidget();
    // The editor still opens without a scene. The refusal comes on applying, with a message, and
    // the typed text is not lost.
    Actor->ActivePreset = -1;
    Widget->OpenFunctionEditor("p:Tilt", "Tilt", FVector2D(0, 0));
    ASSERT_TRUE(Widget->FunctionEditor);
    Widget->FunctionEditor->Text = "1";
    EXPECT_FALSE(Widget->ApplyFunctionEditor());
    EXPECT_EQ(Widget->FunctionEditor->Error, "No hay escena activa");
    Widget->ChooseFunctionExample("p:Tilt", SQivVJBrowser::GetFunctionExamples(EFunctionKind::AddToSlider)[0].Examples[0]);
    // The whole map is checked, so a formula filed under an empty or wrong scene name would show
    // too.
    EXPECT_TRUE(Actor->SceneFunctions.empty());
}

TEST_F(FunctionsTest, ExampleTableByKind)
{
    // Examples is the total over all groups of a kind. The formulas suit how each kind is applied:
    // the heartbeat for sizes runs from 0.85 + 0.15 * 0 = 0.85 to 0.85 + 0.15 * 1 = 1, a factor,
    // while 120 BPM gives 120 / 60 = 2 pulses a second, each from 0 to 1, to be added. Kind 99 is
    // not in the enum and must get the AddToSlider table.
    const struct {
        EFunctionKind Kind;
        const char* FirstGroup;
        const char* FirstLabel;
        const char* FirstFormula;
        size_t Groups, Examples;
    } Cases[] = {
        {EFunctionKind::RotationDegrees, "Giro 360", "Giro continuo (50° por segundo)", "absTime.seconds * 50", 4, 15},
        {EFunctionKind::ControlUnits, "Giro 360", "Giro continuo (50° por segundo)", "absTime.seconds * 50", 4, 15},
        {EFunctionKind::SizeFactor, "Latido", "Latido rápido (pow 3)",
         "0.85 + 0.15 * pow((math.sin(absTime.seconds * 3 * math.pi) + 1) / 2, 3)", 2, 9},
        {EFunctionKind::PositionHeights, "Movimientos", "Flotar suave (en Y)", "math.sin(absTime.seconds * 0.8) * 0.1", 2, 8},
        {EFunctionKind::AddToSlider, "Pulsos al ritmo", "Latido 120 BPM",
         "pow((math.sin(absTime.seconds * 120 / 60 * 2 * math.pi) + 1) / 2, 4)", 3, 15},
        {EFunctionKind(99), "Pulsos al ritmo", "Latido 120 BPM",
         "pow((math.sin(absTime.seconds * 120 / 60 * 2 * math.pi) + 1) / 2, 4)", 3, 15},
        {EFunctionKind::HueOffset, "Color", "Ciclo de color lento", "absTime.seconds * 0.02", 1, 5},
        {EFunctionKind::Checkbox, "Prender y apagar", "Cada segundo", "absTime.seconds % 2 < 1", 1, 5},
        {EFunctionKind::OptionIndex, "Cambiar de opción", "Siguiente cada 2 s (4 opciones)", "math.floor(absTime.seconds / 2) % 4", 1, 2},
    };
    for (const auto& C : Cases) {
        const FFunctionExampleTable& Table = SQivVJBrowser::GetFunctionExamples(C.Kind);
        // Fatal, so that Table[0] below is never read from a table of the wrong size.
        ASSERT_EQ(Table.size(), C.Groups) << int(C.Kind);
        size_t Count = 0;
        for (const FFunctionExampleGroup& Group : Table) {
            Count += Group.Examples.size();
        }
        EXPECT_EQ(Count, C.Examples) << int(C.Kind);
        // These are C strings. EXPECT_STREQ compares their text, where EXPECT_EQ would compare
        // addresses.
        EXPECT_STREQ(Table[0].Heading, C.FirstGroup);
        EXPECT_STREQ(Table[0].Examples[0].Label, C.FirstLabel);
        EXPECT_STREQ(Table[0].Examples[0].Formula, C.FirstFormula);
    }
    const FFunctionExampleTable& Rotation = SQivVJBrowser::GetFunctionExamples(EFunctionKind::RotationDegrees);
    EXPECT_STREQ(Rotation[1].Heading, "Balanceo (Rot X y Rot Y)");
    EXPECT_STREQ(Rotation[2].Heading, "Balanceo con pausas en los extremos (Rot X, Rot Y y/o Rot Z)");
    EXPECT_STREQ(Rotation[3].Heading, "Con el audio");
    // One label, two formulas.
    EXPECT_STREQ(SQivVJBrowser::GetFunctionExamples(EFunctionKind::AddToSlider)[1].Examples[0].Formula,
                 "(math.sin(absTime.seconds * 0.8) + 1) / 2");
    EXPECT_STREQ(SQivVJBrowser::GetFunctionExamples(EFunctionKind::SizeFactor)[1].Examples[0].Formula,
                 "1 + math.sin(absTime.seconds * 0.8) * 0.05");
    // The fifth and last checkbox example. PickedExampleReplacesTheFunction picks it by the same
    // index, so reordering the table affects both tests.
    const FFunctionExample& Off = SQivVJBrowser::GetFunctionExamples(EFunctionKind::Checkbox)[0].Examples[4];
    EXPECT_STREQ(Off.Label, "Forzar apagado");
    EXPECT_STREQ(Off.Formula, "-1");
}

// Every example compiles and gives a finite value at a few times and audio levels.
TEST_F(FunctionsTest, EveryExampleCompilesAndEvaluates)
{
    for (int Kind = 0; Kind <= 7; ++Kind) {
        for (const FFunctionExampleGroup& Group : SQivVJBrowser::GetFunctionExamples(EFunctionKind(Kind))) {
            for (const FFunctionExample& Example : Group.Examples) {
                ExpressionProgram Program;
                std::string Error;
                ASSERT_TRUE(CompileExpression(Program, Example.Formula, Error)) << Example.Label << ": " << Error;
                // The times cover the start, a fraction, both sides of a whole second and a little
                // over an hour.
                for (const double Seconds : {0.0, 1.7, 12.99, 13.0, 3601.25}) {
                    // Starting from NAN means that an evaluation reporting success without writing
                    // a value fails the finite check.
                    double Value = NAN;
                    ASSERT_TRUE(EvaluateExpression(Program, MakeExpressionContext(Seconds, 0.8, 0.4, 0.2, 1.0), Value))
                        << Example.Label << " at " << Seconds;
                    EXPECT_TRUE(std::isfinite(Value)) << Example.Label << " at " << Seconds;
                }
            }
        }
    }
}

// An example picked on a row replaces its function at once, is saved, and the fx line shows it.
TEST_F(FunctionsTest, PickedExampleReplacesTheFunction)
{
    const auto Widget = MakeWidget();
    std::string Error;
    ASSERT_TRUE(Actor->SetSceneFunction("t:Rain", "1", Error, false));
    Widget->OpenFunctionMenu("t:Rain", "Lluvia on", FVector2D(0, 0));
    ASSERT_EQ(Widget->FunctionMenu->Kind, EFunctionKind::Checkbox);
    // The kind is read from the menu now, because the choice on the next line closes it.
    const FFunctionExample& Off = SQivVJBrowser::GetFunctionExamples(Widget->FunctionMenu->Kind)[0].Examples[4];
    Widget->ChooseFunctionExample("t:Rain", Off);
    EXPECT_FALSE(Widget->FunctionMenu);
    EXPECT_EQ(StoredFunction("Escena A", "t:Rain"), "-1");
    Actor->bRain = true;
    // This writes the function's result into bRain itself: 1 + -1 = 0, so it turns off.
    // RevertSceneFunctions below has to bring back the user's own value.
    Actor->ApplySceneFunctions();
    EXPECT_FALSE(Actor->bRain) << "on plus -1 is below 0.5";
    const FFunctionStatusModel Line = Widget->MakeFunctionStatusRow("t:Rain", "Lluvia on");
    // The line shows the stored formula and then its current value with two decimals.
    EXPECT_EQ(Widget->GetFunctionLineText(Line), "fx  -1   → -1.00");
    Actor->RevertSceneFunctions();
    EXPECT_TRUE(Actor->bRain);
}

// The examples submenu of a rotation starts with its help text and lists its groups; picking an
// entry there stores its formula.
TEST_F(FunctionsTest, ExamplesSubmenuPaintsAndPicks)
{
    const auto Widget = MakeWidget();
    Widget->OpenFunctionMenu("p:ObjRotY", "Giro Y", FVector2D(40, 40));
    Paint(*Widget);
    Paint(*Widget);   // a popup measures itself in its first frame
    const ImVec2 Examples = Rect("fxmenu:examples").Center();
    // The first frame hovers the entry and lets the submenu open, the second gives its items their
    // measured rectangles.
    Paint(*Widget, {1280, 720}, Examples);
    Paint(*Widget, {1280, 720}, Examples);
    ClickItem(*Widget, "fxmenu:example:1");
    // Entries count from 0, so "fxmenu:example:1" is the second example of the first group.
    EXPECT_EQ(Actor->GetSceneFunction("p:ObjRotY"), SQivVJBrowser::GetFunctionExamples(EFunctionKind::RotationDegrees)[0].Examples[1].Formula);
    EXPECT_FALSE(Widget->FunctionMenu);
}

// Escape closes an open function menu or editor before anything else, storing nothing.
TEST_F(FunctionsTest, EscapeClosesTheMenuAndTheEditor)
{
    const auto Widget = MakeWidget();
    FKeyEvent Escape;
    Escape.Key = FKey("Escape");
    // The settings stay open underneath. Each Escape must close just the topmost popup, and
    // bSettingsOpen shows that the key went no further.
    Widget->OpenSettings();
    Widget->OpenFunctionMenu("p:Tilt", "Tilt", FVector2D(0, 0));
    EXPECT_TRUE(Widget->OnKeyDown(Escape));
    EXPECT_FALSE(Widget->FunctionMenu);
    EXPECT_TRUE(Widget->bSettingsOpen);
    Widget->OpenFunctionEditor("p:Tilt", "Tilt", FVector2D(0, 0));
    Widget->FunctionEditor->Text = "1";
    EXPECT_TRUE(Widget->OnKeyDown(Escape));
    EXPECT_FALSE(Widget->FunctionEditor);
    EXPECT_EQ(Actor->GetSceneFunction("p:Tilt"), "");
    EXPECT_TRUE(Widget->bSettingsOpen);
}

} // namespace
