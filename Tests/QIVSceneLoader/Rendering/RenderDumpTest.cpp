// The render dump step by step: its timeline, file names, filter, overrides and the settings it
// must leave alone.
#include "ActorFixture.h"
#include "GpuFixture.h"
#include "SceneFixture.h"
#include "Support/Sandbox.h"
#include "Fakes/ForkedProcess.h"

#include "Engine/Core/CommandLine.h"
#include "Engine/Core/Files.h"
#include "Engine/Core/Log.h"
#include "Engine/Image/Image.h"
#include "Engine/Launch/Launch.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Fixture for the render dump tests. It gives the actor three scenes, each with its own preset and
// the same four controls, and points the dump at a temporary folder. A test chooses switches or
// sets fields on the actor, calls RunRenderDump one step at a time, and then reads the outcome
// from the log and the actor's state. The command line is shared by the whole process, so the
// fixture keeps the one it found and puts it back.
class RenderDumpTest : public QivTest::SceneActorTest {
protected:
    RenderDumpTest() : SavedLine(Engine::CommandLine::Get())
    {
        // Presets the actor already has would shift the indices 0 to 2 and the file numbers 001 to
        // 003 that the tests expect.
        Actor->Presets.clear();
        for (const char* Name : {"Uno Neon", "Dos", "Tres rain"}) {
            FSceneDefinition Scene;
            Scene.Name = Name;
            Scene.Fov = 50.f;
            // "neon-glow" and "C C" carry a dash, capitals and a space so that name matching can
            // be tried with other spellings. With four options, the last index is 3.
            Scene.Controls = {QivTest::TypedControl("modo", EControlType::Choice, 0.f, {}, {"a", "neon-glow", "C C", "d"}),
                              QivTest::TypedControl("luz", EControlType::Bool, 0.f),
                              QivTest::TypedControl("tinte", EControlType::Color, 0.f),
                              QivTest::RangeControl("giro", 0.f, 10.f, 1.f)};
            UseScene(std::move(Scene));
            // UseScene puts the new preset last, so back() is the one that belongs to this scene.
            Actor->Presets.back().Name = Name;
        }
        Actor->ActivePreset = 0;
        // The dump does not begin while this is false; DumpWaitsForTheThumbnailPass checks that.
        Actor->bPresetsReady = true;
        Actor->Capture->TextureTarget = Actor->CaptureTarget;
        Folder = (QivTest::MakeTempDir("renders") / "out").string();
        // A folder that is not empty is what keeps the dump going. The dump clears it when it
        // ends.
        Actor->RenderDumpFolder = Folder;
    }
    ~RenderDumpTest() override { Engine::CommandLine::Set(SavedLine); }

    // Adds to the saved line and not to the current one, so switches from an earlier call do not
    // pile up.
    void Switches(const std::string& Line) { Engine::CommandLine::Set(SavedLine + " " + Line); }

    // Runs dump steps until it ends (at most Limit); returns the steps taken.
    int32_t RunDump(int32_t Limit = 100000)
    {
        int32_t Steps = 0;
        // Limit stops the loop if the dump never clears its folder. With the folder already empty,
        // no step is taken and 0 is returned.
        while (!Actor->RenderDumpFolder.empty() && Steps < Limit) {
            Actor->RunRenderDump();
            ++Steps;
        }
        return Steps;
    }

    // The files the dump tried to write, in order (without a renderer every write fails).
    static std::vector<std::string> Attempted(const Engine::FLogCapture& Log)
    {
        std::vector<std::string> Files;
        for (const std::string& Line : Log.Lines()) {
            const size_t At = Line.find("Render not written: ");
            if (At != std::string::npos) {
                // 20 is the length of "Render not written: ", so Rest begins at the path.
                const std::string Rest = Line.substr(At + 20);
                // Cuts right after the extension, which drops whatever the log line says next, and
                // then removes the folder so that tests compare bare names.
                Files.push_back(fs::path(Rest.substr(0, Rest.find(".png") + 4)).filename().string());
            }
        }
        return Files;
    }

    // Goes from the preset to its scene by the stored index. The reference points into
    // SceneDefinitions, so do not hold it while scenes are being added.
    FSceneDefinition& SceneOf(int32_t Preset) { return Actor->SceneDefinitions[size_t(Actor->Presets[size_t(Preset)].CustomScene)]; }
    // Both pointers are followed unchecked: the active preset must have scene controls, and Id
    // must be one of them.
    FSceneControl& Control(const char* Id) { return *ARezIvirActor::FindSceneControl(*Actor->GetCurrentSceneControls(), Id); }

    std::string SavedLine;
    // Kept apart from the actor's field because the dump empties that one; tests copy it back to
    // start another dump.
    std::string Folder;
};

// The wait is held between 10 and 2000 and is 75 without a switch, so 3 becomes 10 and 5000
// becomes 2000.
TEST_F(RenderDumpTest, WaitIsClampedAndEachPictureTakesThatManySteps)
{
    const struct {
        const char* Switch;
        int32_t Wait;
    } Cases[] = {{"", 75}, {"-QivDumpWait=3", 10}, {"-QivDumpWait=5000", 2000}, {"-QivDumpWait=12", 12}};
    for (const auto& Case : Cases) {
        Switches(Case.Switch);
        // Options are read once and then kept, so without this reset the later cases would still
        // run with the first case's wait of 75.
        Actor->bRenderDumpOptionsRead = false;
        // -1 stands for a dump that has not yet reached its first preset.
        Actor->RenderDumpIndex = -1;
        Actor->RenderDumpFolder = Folder;
        Actor->RunRenderDump();   // set-up of the first picture
        EXPECT_EQ(Actor->RenderDumpWait, Case.Wait) << Case.Switch;
        // The set-up call above is already the first step of the picture. With a wait of 12,
        // eleven more calls follow before the index moves on.
        int32_t Steps = 1;
        // 3000 lies above the longest wait, so a dump that is stuck leaves the loop and fails the
        // count below.
        while (Actor->RenderDumpIndex == 0 && Steps < 3000) {
            Actor->RunRenderDump();
            ++Steps;
        }
        EXPECT_EQ(Steps, Case.Wait) << Case.Switch;
        // The frame count is back at zero once a picture is done, so the next one gets its full
        // wait.
        EXPECT_EQ(Actor->RenderDumpFrames, 0);
    }
}

TEST_F(RenderDumpTest, FileNamesFollowPresetsAndVariants)
{
    // Names start with the preset's position counted from 1, in three digits. Variants, split at
    // "|", add a suffix counted from 00, and a preset's variants all come before the next preset.
    // The quoted case shows that the quotes are not part of the list, and that entries naming none
    // of the scene's controls still count as variants.
    const struct {
        const char* Switch;
        std::vector<std::string> Files;
    } Cases[] = {
        {"-QivDumpWait=10", {"001 Uno Neon.png", "002 Dos.png", "003 Tres rain.png"}},
        {"-QivDumpWait=10 QivDumpVariants=giro=2|giro=3",
         {"001 Uno Neon__v00.png", "001 Uno Neon__v01.png", "002 Dos__v00.png", "002 Dos__v01.png", "003 Tres rain__v00.png",
          "003 Tres rain__v01.png"}},
        {"-QivDumpWait=10 QivDumpVariants=|giro=3",   // the empty first variant counts
         {"001 Uno Neon__v00.png", "001 Uno Neon__v01.png", "002 Dos__v00.png", "002 Dos__v01.png", "003 Tres rain__v00.png",
          "003 Tres rain__v01.png"}},
        {"-QivDumpWait=10 QivDumpVariants=\"a=1|b=2|c=3\"",
         {"001 Uno Neon__v00.png", "001 Uno Neon__v01.png", "001 Uno Neon__v02.png", "002 Dos__v00.png", "002 Dos__v01.png",
          "002 Dos__v02.png", "003 Tres rain__v00.png", "003 Tres rain__v01.png", "003 Tres rain__v02.png"}},
    };
    for (const auto& Case : Cases) {
        Switches(Case.Switch);
        Actor->bRenderDumpOptionsRead = false;
        Actor->RenderDumpIndex = -1;
        Actor->RenderDumpFolder = Folder;
        Engine::FLogCapture Log;
        const int32_t Steps = RunDump();
        EXPECT_EQ(Attempted(Log), Case.Files) << Case.Switch;
        // Ten steps a picture, plus a last one that finds nothing left and ends the dump: three
        // files take 31 steps, six take 61.
        EXPECT_EQ(Steps, int32_t(Case.Files.size()) * 10 + 1) << Case.Switch;
        // A dump whose pictures were not written does not claim they were.
        EXPECT_EQ(Actor->StatusText, "No se pudo escribir " + (fs::path(Folder) / Case.Files.front()).string());
        EXPECT_EQ(Actor->ActivePreset, 2);   // the last dumped preset stays selected
    }
}

// A preset stays if its name contains any one of the pieces, whatever the case of the letters. The
// numbers in the file names still count all presets, so "Tres rain" is 003 even when only two
// pictures are made. Empty pieces are skipped, which is why "||dos" selects one preset and "|"
// acts like no filter.
TEST_F(RenderDumpTest, FilterKeepsPresetsContainingAnyPiece)
{
    const struct {
        const char* Filter;
        std::vector<std::string> Files;
    } Cases[] = {
        {"neon|RAIN", {"001 Uno Neon.png", "003 Tres rain.png"}},
        {"||dos", {"002 Dos.png"}},
        {"nada", {}},
        {"|", {"001 Uno Neon.png", "002 Dos.png", "003 Tres rain.png"}},
    };
    // Set once before the loop, since every case uses the same wait and the filter is put on the
    // actor directly.
    Switches("-QivDumpWait=10");
    for (const auto& Case : Cases) {
        Actor->RenderDumpFilter = Case.Filter;
        Actor->RenderDumpIndex = -1;
        Actor->RenderDumpFolder = Folder;
        Engine::FLogCapture Log;
        RunDump();
        EXPECT_EQ(Attempted(Log), Case.Files) << Case.Filter;
        // A filter that matches nothing is no failure: no write was tried, so the status is the
        // one of a finished dump.
        if (Case.Files.empty()) {
            EXPECT_EQ(Actor->StatusText, "Renders guardados en " + Folder);
        }
    }
    // Once over, the dump does not start again.
    Actor->RunRenderDump();
    EXPECT_TRUE(Actor->RenderDumpFolder.empty());
}

// The dump is put off and not cancelled: after 20 calls it has neither chosen a preset nor given
// up its folder.
TEST_F(RenderDumpTest, DumpWaitsForTheThumbnailPass)
{
    Actor->bPresetsReady = false;
    for (int32_t I = 0; I < 20; ++I)
        Actor->RunRenderDump();
    EXPECT_EQ(Actor->RenderDumpIndex, -1);
    EXPECT_EQ(Actor->RenderDumpFolder, Folder);
}

TEST_F(RenderDumpTest, OverridesSetParametersControlsAndCamera)
{
    Actor->SelectPreset(0);
    FSceneDefinition& Scene = SceneOf(0);
    // The cases share one actor and run in order with no reset, so some lean on the one before.
    // The ignored entries expect the 0.4 set just above them, "modo=zz" expects the 2 left by
    // "c-c", and both fovmul cases multiply the 70 set by "fov=70". Moving or inserting a case can
    // change what the later ones must expect.
    const struct {
        const char* Text;
        std::function<bool()> Holds;
    } Cases[] = {
        {"Explode=0.7;Smoke=yes", [&] { return Actor->Explode == 0.7f && Actor->bSmoke; }},
        {"explode=abc;smoke=0", [&] { return Actor->Explode == 0.f && !Actor->bSmoke; }},
        {"Explode=0.2;Explode=0.4", [&] { return Actor->Explode == 0.4f; }},   // later entries win
        {"Explode;nothing=1;=3", [&] { return Actor->Explode == 0.4f; }},     // ignored
        {"modo=@last", [&] { return Control("modo").Value == 3.f; }},
        {"modo=@1", [&] { return Control("modo").Value == 1.f; }},
        {"modo=@9", [&] { return Control("modo").Value == 3.f; }},
        {"modo=@-1", [&] { return Control("modo").Value == 3.f; }},
        {"MODO=NeonGlow", [&] { return Control("modo").Value == 1.f; }},
        {"modo=c-c", [&] { return Control("modo").Value == 2.f; }},
        {"modo=zz", [&] { return Control("modo").Value == 2.f; }},
        {"luz=on", [&] { return Control("luz").Value == 1.f; }},
        {"luz=off", [&] { return Control("luz").Value == 0.f; }},
        {"luz=2", [&] { return Control("luz").Value == 1.f; }},
        {"tinte=#ff0000", [&] { return Control("tinte").Color.Equals(FLinearColor(1, 0, 0, 1)); }},
        {"giro=7.5", [&] { return Control("giro").Value == 7.5f; }},
        {"fov=70;campitch=-30;camnear=100;camfar=900;camheight=40",
         [&] { return Scene.Fov == 70.f && Scene.Pitch == -30.f && Scene.Near == 100.f && Scene.Far == 900.f && Scene.Height == 40.f; }},
        {"fovmul=10", [&] { return Scene.Fov == 130.f; }},   // of the remembered 70
        {"fovmul=0.1", [&] { return Scene.Fov == 15.f; }},
        {"camdelta=0.3", [&] { return std::fabs(Actor->CamDistance - 0.8f) < 1e-6f; }},
        {"camdelta=0.5", [&] { return Actor->CamDistance == 1.f; }},
        {"ObjMaterial=7", [&] { return Actor->ObjMaterial == 4; }},
        {"objmaterial=-2", [&] { return Actor->ObjMaterial == 0; }},
        {"ObjFile=/objetos/silla.glb", [&] { return Actor->SceneObjects["Uno Neon"] == "/objetos/silla.glb"; }},
    };
    // camdelta adds to the current distance: 0.5 + 0.3 gives 0.8, and a further 0.5 would give 1.3
    // but stops at 1.
    Actor->CamDistance = 0.5f;
    for (const auto& Case : Cases) {
        Actor->ApplyRenderDumpOverrides(Case.Text);
        EXPECT_TRUE(Case.Holds()) << Case.Text;
    }

    // Camera keys without a scene definition are ignored.
    Actor->ActivePreset = -1;
    Actor->ApplyRenderDumpOverrides("fov=20;fovmul=2");
    // 15 is what the "fovmul=0.1" case left behind (70 x 0.1 = 7, raised to the minimum), so
    // neither key reached the scene.
    EXPECT_EQ(Scene.Fov, 15.f);
}

TEST_F(RenderDumpTest, RefusedFormulaIsLoggedAndTheRestApplies)
{
    Actor->SelectPreset(0);
    Engine::FLogCapture Log;
    // "(1+" is an unfinished expression and cannot be parsed. It stands first so that the two
    // entries after it show that a refusal does not end the list.
    Actor->ApplyRenderDumpOverrides("fx:p:Explode=(1+;fx:p:Tilt=0.25;Explode=0.3");
    EXPECT_TRUE(Log.Contains("fx fx:p:Explode: ")) << testing::PrintToString(Log.Lines());
    EXPECT_EQ(Actor->GetSceneFunction("p:Tilt"), "0.25");
    // The refused formula is not stored at all, and a name without a formula reads back as an
    // empty string.
    EXPECT_EQ(Actor->GetSceneFunction("p:Explode"), "");
    // A plain key sets the stored value, separately from the formula of the same name.
    EXPECT_FLOAT_EQ(Actor->Explode, 0.3f);
}

// The picture is drawn as a live frame draws it: the scene update sees the audio routes and
// formulas on top of the stored values, which are the same again afterwards.
TEST_F(RenderDumpTest, PictureCarriesTheAudioRoutesAndFormulasOfALiveFrame)
{
    Switches("-QivDumpWait=10 QivSet=fx:p:Tilt=0.25");
    // Leaves a single picture, so one captured pair is expected below.
    Actor->RenderDumpFilter = "dos";
    Actor->bAudioReactive = true;
    Actor->AudioLevels = {0.8f, 0.f, 0.f, 0.f};   // route 1: bass onto Explode, amount 0.5
    // What the update made of Explode and Tilt, as the captured picture shows it.
    std::vector<std::pair<float, double>> Captured;
    // The values are read inside the capture because that is the only moment at which the routes
    // and formulas are on top; after the dump the stored ones are back.
    USceneCaptureComponent2D::SetCaptureHandler([&](USceneCaptureComponent2D&) {
        Captured.emplace_back(Actor->SmoothedExplode, Actor->LayoutPivot->GetRelativeRotation().Pitch);
        return true;
    });
    RunDump();
    // The handler is static and holds references to this test's locals, so it must be gone before
    // they are.
    USceneCaptureComponent2D::SetCaptureHandler(nullptr);
    ASSERT_EQ(Captured.size(), 1u);
    EXPECT_FLOAT_EQ(Captured[0].first, 0.4f);            // 0 + 0.8 x 0.5
    // A Tilt of 0.5 is level, so 0.75 leans (0.75 - 0.5) x 90 = 22.5 degrees.
    EXPECT_NEAR(Captured[0].second, 22.5, 1e-3);         // Tilt 0.5 + 0.25, 90 degrees a unit
    EXPECT_EQ(Actor->Explode, 0.f);
    EXPECT_EQ(Actor->Tilt, 0.5f);
}

// Each variant multiplies the scene's own field of 50, not the result of the variant before: 50 x
// 2 = 100, then 50 x 0.5 = 25. Multipliers that built on each other would give 50 for the second.
TEST_F(RenderDumpTest, FovMultipliersStartFromTheRememberedField)
{
    Switches("-QivDumpWait=10 QivDumpVariants=fovmul=2|fovmul=0.5 QivSet=Explode=0.6");
    Actor->RunRenderDump();   // set-up of variant 0
    EXPECT_FLOAT_EQ(SceneOf(0).Fov, 100.f);
    EXPECT_FLOAT_EQ(Actor->Explode, 0.6f);   // QivSet= applies to every picture
    EXPECT_TRUE(Actor->bSnapCamera);
    // Nine of these calls finish the ten steps of variant 0, and the tenth sets up variant 1.
    for (int32_t I = 0; I < 10; ++I)
        Actor->RunRenderDump();   // variant 0's picture, then variant 1's set-up
    EXPECT_EQ(Actor->RenderDumpVariant, 1);
    EXPECT_FLOAT_EQ(SceneOf(0).Fov, 25.f);
}

TEST_F(RenderDumpTest, DumpLogsTheStateAndTheVisibleComponents)
{
    Switches("-QivDumpWait=10 -QivDumpComponents -QivProfileGPU QivSet=modo=@2;luz=1");
    SceneOf(0).Elements.resize(2);
    // Only the second element has mods, so the mods=3 in the log is a total over the scene's
    // elements.
    SceneOf(0).Elements[1].Mods.resize(3);
    // An instanced component is listed only if it has instances. This one gets a single instance,
    // while RainISM stays empty and must not appear.
    Actor->NeonISM->AddInstance(FTransform(FVector(10, 0, 0)));
    Engine::FLogCapture Log;
    // Ten steps are exactly one picture, so the profile command is expected once.
    for (int32_t I = 0; I < 10; ++I)
        Actor->RunRenderDump();
    EXPECT_EQ(Log.Count("ProfileGPU"), 1u);
    EXPECT_TRUE(Log.Contains("DUMP Uno Neon | fps=60.0 | drive=0 orbit=0 orbitYaw=0.0 autocam=0 boom=P=")) << testing::PrintToString(Log.Lines());
    // The number in brackets is the count of options: four for modo, none for the switch luz.
    EXPECT_TRUE(Log.Contains("| mods=3 | modo=2.00(4) luz=1.00(0) "));
    // A plain mesh component has no instances to count and prints inst=-1.
    EXPECT_TRUE(Log.Contains("DUMPCOMP Beam_00 [StaticMeshComponent] mesh=/Engine/BasicShapes/Cube.Cube inst=-1 loc=X=0.000 Y=-100.000 Z=-100.000"));
    EXPECT_TRUE(Log.Contains("DUMPCOMP NeonISM [InstancedStaticMeshComponent]"));
    EXPECT_TRUE(Log.Contains(" inst=1 "));
    EXPECT_FALSE(Log.Contains("DUMPCOMP RainISM"));   // no instances
}

// Variants may replace formulas and objects while the dump runs, yet a save must write the user's
// own at any moment, and they must be back in the actor at the end.
TEST_F(RenderDumpTest, VariantsDumpLeavesTheStoredFormulasAndObjectsAlone)
{
    Actor->SettingsPath = (QivTest::MakeTempDir("settings") / "VYOLauncher_Settings.json").string();
    Actor->SceneFunctions["Uno Neon"]["p:Explode"] = "0.5";
    Actor->SceneFunctions["Dos"]["p:Tilt"] = "sin(t)";
    Actor->SceneObjects["Dos"] = "/objetos/mesa.glb";
    // This first save gives the reference text; the two later ones must match it exactly.
    Actor->SaveSettings();
    std::string Before;
    ASSERT_TRUE(Engine::Files::ReadText(Actor->SettingsPath, Before));

    Switches("-QivDumpWait=10 QivDumpVariants=ObjFile=/x.glb;ObjSize=0.9|fx:p:Tilt=0.1");
    // Twenty steps cover both variants of "Uno Neon", and the next five are inside the first
    // variant of "Dos". That variant sets an object and no formula, so the stored "sin(t)" of
    // "Dos" must not show in the check below.
    for (int32_t I = 0; I < 25; ++I)
        Actor->RunRenderDump();
    EXPECT_EQ(Actor->GetSceneFunction("p:Tilt"), "");   // the dump's own state is live
    Actor->SaveSettings();   // a save while the dump runs
    std::string During;
    ASSERT_TRUE(Engine::Files::ReadText(Actor->SettingsPath, During));
    EXPECT_EQ(During, Before);

    // Runs the remaining steps so that the end of the dump, too, is checked against the first
    // save.
    RunDump();
    Actor->SaveSettings();
    std::string After;
    ASSERT_TRUE(Engine::Files::ReadText(Actor->SettingsPath, After));
    EXPECT_EQ(After, Before);
    EXPECT_EQ(Actor->SceneFunctions["Dos"]["p:Tilt"], "sin(t)");
    EXPECT_EQ(Actor->SceneObjects["Dos"], "/objetos/mesa.glb");
}

TEST_F(RenderDumpTest, ExitAfterDumpEndsTheRunOnlyWhenAsked)
{
    for (const bool bExit : {true, false}) {
        // An exit request concerns the whole process, so each case runs in a forked child, which
        // reports it through its exit code. The parent's own state and command line stay as they
        // were.
        QivTest::FForkedProcess Child([&](const QivTest::FChannel&) {
            Switches(bExit ? "-QivDumpWait=10 -QivExitAfterDump" : "-QivDumpWait=10");
            RunDump();
            return Engine::Launch::IsExitRequested() ? 1 : 0;
        });
        EXPECT_EQ(Child.Wait(), bExit ? 1 : 0);
    }
}

TEST_F(RenderDumpTest, PicturesAreOpaqueUnlessAlphaIsAsked)
{
    // The tests above need no renderer, but this one reads back real pixels.
    REQUIRE_QIV_GPU();
    // The small target sets the size of the picture, and its format has an alpha channel, without
    // which the switch would have nothing to keep.
    Actor->CaptureTarget = UTextureRenderTarget2D::Create(64, 36, ETextureRenderTargetFormat::RTF_RGBA16f);
    Actor->Capture->TextureTarget = Actor->CaptureTarget;
    for (const bool bAlpha : {false, true}) {
        Switches(bAlpha ? "-QivDumpWait=10 QivDumpFilter=dos -QivDumpAlpha" : "-QivDumpWait=10 QivDumpFilter=dos");
        Actor->RenderDumpFilter = "dos";
        Actor->bRenderDumpOptionsRead = false;
        Actor->RenderDumpIndex = -1;
        Actor->RenderDumpFolder = Folder;
        RunDump();
        // Checked before the file is opened, since both passes use the same name and a failed
        // second write could leave the first picture to be read.
        EXPECT_EQ(Actor->StatusText, "Renders guardados en " + Folder);
        std::vector<uint8_t> Bytes;
        ASSERT_TRUE(Engine::Files::ReadBytes(fs::path(Folder) / "002 Dos.png", Bytes));
        FImage Image;
        std::string Error;
        ASSERT_TRUE(Engine::Image::DecodePng(Bytes, Image, Error)) << Error;
        EXPECT_EQ(Image.Width, 64);
        EXPECT_EQ(Image.Height, 36);
        // The corner shows the empty background: alpha 0 kept with the switch, else opaque.
        EXPECT_EQ(Image.Pixels[3], bAlpha ? 0 : 255);
    }
}

} // namespace
