// The actor's side of the user's 3D object: choosing the file, the conversion state machine
// against a fake converter, the hand-back of a load, and the per-frame placement.
#include "PropFixture.h"

#include "Fakes/ManualClock.h"
#include "Fakes/ScopedEnv.h"
#include "Fakes/WaitUntil.h"
// GCC takes the moved-from optional answer for uninitialised (a false alarm).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "Fakes/ScriptedDialogs.h"
#pragma GCC diagnostic pop

#include "Engine/Core/Clock.h"
#include "Engine/Core/Paths.h"
#include "Engine/Image/Image.h"
#include "Engine/Math/MathUtility.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace QivTest;

namespace {

std::string FakeBlender() { return (SourceDir() / "Tests" / "Fakes" / "fake_blender.sh").string(); }

// The lines of the fake converter's log, split into one argument vector per run.
std::vector<std::vector<std::string>> FakeRuns(const fs::path& Log)
{
    // One run is open from the start and every "--end--" line opens the next, so the last entry is
    // always unfinished and is dropped at the end. Two finished runs give three entries, then two;
    // a missing log gives one, then none.
    std::vector<std::vector<std::string>> Runs(1);
    std::ifstream In(Log);
    for (std::string Line; std::getline(In, Line);) {
        if (Line == "--end--") {
            Runs.emplace_back();
        } else {
            Runs.back().push_back(Line);
        }
    }
    Runs.pop_back();
    return Runs;
}

// Runs the import against a converter script that logs its arguments to RunLog. Tests either call
// ImportProp themselves or put a file in SceneObjects and let UpdateProp start it; RunUntilSettled
// then carries the conversion and the load through.
class PropImportTest : public PropActorTest {
protected:
    void SetUp() override
    {
        PropActorTest::SetUp();
        Actor->BlenderExe = FakeBlender();
        Work = MakeTempDir("objects");
        MeshFile = Work / "box.qivmesh";
        // A single box has 12 triangles, the count that the ready texts below report.
        Engine::Files::WriteBytes(MeshFile, MakePropMeshBytes({BoxPart({0, 0, 0}, {10, 20, 30})}));
    }

    // An object file whose first line tells the fake converter what to do.
    std::string ObjectFile(const std::string& Name, const std::string& Instruction)
    {
        // The extension matters: .blend files get a different command line from the other formats.
        const fs::path File = Work / Name;
        Engine::Files::WriteText(File, Instruction + "\n");
        return File.string();
    }
    std::string OkFile(const std::string& Name) { return ObjectFile(Name, "ok " + MeshFile.string()); }

    // Frames until no conversion or load is pending (true), or the time runs out.
    bool RunUntilSettled(ARezIvirActor& A, double Seconds = 120)
    {
        const auto Deadline = QivTest::DeadlineIn(std::chrono::duration<double>(Seconds));
        do {
            // UpdateProp both starts and polls the work, so it runs before the first check; a file
            // just chosen would otherwise look settled. The check also needs UpdateProp to turn a
            // finished conversion into a pending load within one call, or this would return
            // between the two.
            A.UpdateProp(nullptr, 0.02f);
            if (!A.BlenderProcess && !A.PropLoadFuture.valid()) {
                return true;
            }
            // The pause gives the converter process and the loading thread time to run. The
            // deadline uses the steady clock, so a manual engine clock that stands still cannot
            // keep the loop going for ever.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() < Deadline);
        return false;
    }

    // Writes the map directly, past SetSceneObjectFile: nothing is cleaned or saved, and
    // PropSourcePath keeps its value. The next UpdateProp starts the import because the two paths
    // then differ.
    void ChooseForActiveScene(const std::string& File) { Actor->SceneObjects[Actor->GetActivePresetName()] = File; }

    std::string KeyOf(const std::string& File)
    {
        std::string Key;
        // EXPECT, because ASSERT needs a function without a result. The key is computed anew on
        // every call, since it changes when the file is touched.
        EXPECT_TRUE(GetPropCacheKey(File, Key));
        return Key;
    }

    fs::path Work;
    fs::path MeshFile;
    // Must be declared before LogVariable, which reads it during construction; members are
    // initialised in this order. The converter process inherits the variable.
    fs::path RunLog = MakeTempDir("runs") / "runs.txt";
    FScopedEnv LogVariable{"FAKE_BLENDER_LOG", RunLog.string()};
};

} // namespace

// ---- Choosing the file

TEST_F(PropActorTest, TypedPathsAreCleanedStoredAndSaved)
{
    // The choice is saved as part of setting it, so the settings go to a temporary folder.
    Actor->SettingsPath = (MakeTempDir("settings") / "VYOLauncher_Settings.json").string();
    // Surrounding spaces go first, then one pair of quotes, while spaces and backslashes inside
    // stay. Quotes around nothing clear the choice, just as an empty text does.
    const struct {
        const char* Typed;
        const char* Stored;   // none: no entry
    } Cases[] = {
        {"  /m/My Logo.obj  ", "/m/My Logo.obj"},
        {" \"/m/quoted.fbx\" ", "/m/quoted.fbx"},
        {"\"/m/back\\slash\\name.stl\"", "/m/back\\slash\\name.stl"},
        {" \"\" ", nullptr},
        {"", nullptr},
    };
    for (const auto& Case : Cases) {
        // Every case starts from an old choice that is hidden, so a changed path or visibility
        // comes from the call under test.
        Actor->SceneObjects["Formas Basicas"] = "/m/old.obj";
        Actor->bObjVisible = false;
        Actor->PropSourcePath = "/m/old.obj";
        Actor->SetSceneObjectFile(Case.Typed);
        // An empty source path makes the next UpdateProp import again, even for the same file
        // name.
        EXPECT_EQ(Actor->PropSourcePath, "") << Case.Typed;
        if (Case.Stored) {
            EXPECT_EQ(Actor->GetSceneObjectFile(), Case.Stored) << Case.Typed;
            EXPECT_TRUE(Actor->bObjVisible) << Case.Typed;
        } else {
            EXPECT_FALSE(Actor->SceneObjects.contains("formas basicas")) << Case.Typed;
            EXPECT_FALSE(Actor->bObjVisible) << Case.Typed;
        }
    }
    std::string Saved;
    ASSERT_TRUE(Engine::Files::ReadText(Actor->SettingsPath, Saved));
    EXPECT_NE(Saved.find("\"SceneObjects\""), std::string::npos);
}

// A preset whose scene does not show the object refuses the choice, and so does an index of -1,
// which means no active preset.
TEST_F(PropActorTest, ScenesThatDoNotShowTheObjectIgnoreTheChoice)
{
    const int32_t Ring = AddScenePreset("Anillo de Luz 2");
    Actor->ActivePreset = Ring;
    Actor->SetSceneObjectFile("/m/logo.obj");
    EXPECT_TRUE(Actor->SceneObjects.empty());
    EXPECT_FALSE(Actor->bObjVisible);

    Actor->ActivePreset = -1;
    Actor->SetSceneObjectFile("/m/logo.obj");
    EXPECT_TRUE(Actor->SceneObjects.empty());
    EXPECT_EQ(Actor->GetSceneObjectFile(), "");
}

TEST_F(PropActorTest, ChooseObjectFileAsksForA3DFileAndStoresTheAnswer)
{
    FScopedScriptedDialogs Dialogs;
    Dialogs->OpenAnswers = {std::vector<fs::path>{"/m/Chosen Logo.glb"}};   // then no answer: cancelled
    Actor->ChooseObjectFile();
    Actor->ChooseObjectFile();   // cancelled: the choice stays

    EXPECT_EQ(Actor->GetSceneObjectFile(), "/m/Chosen Logo.glb");
    // Both calls opened a dialog; the cancelled one left the stored path as it was.
    ASSERT_EQ(Dialogs->OpenRequests.size(), 2u);
    const FOpenFileDialog& Request = Dialogs->OpenRequests[0];
    EXPECT_EQ(Request.Title, "Elegir objeto 3D");
    ASSERT_EQ(Request.Filters.size(), 2u);
    EXPECT_EQ(Request.Filters[0].Label, "Objetos 3D (*.fbx;*.blend;*.obj;*.glb;*.gltf;*.stl;*.ply)");
    EXPECT_EQ(Request.Filters[0].Patterns,
              (std::vector<std::string>{"*.fbx", "*.blend", "*.obj", "*.glb", "*.gltf", "*.stl", "*.ply"}));
    EXPECT_EQ(Request.Filters[1].Patterns, std::vector<std::string>{"*.*"});
    EXPECT_FALSE(Request.bMultiple);
}

// ---- Conversion

TEST_F(PropImportTest, StopsWithATextWhenSomethingIsMissing)
{
    const fs::path EmptyFolder = MakeTempDir("empty");
    const std::string Existing = OkFile("logo.obj");
    // Each row lacks exactly one thing, so the order of the checks inside ImportProp does not
    // decide the text.
    const struct {
        const char* Name;
        std::string File;
        std::string BlenderExe;
        bool bEmptyPath;
        bool bNoConverter;
        const char* Status;
    } Cases[] = {
        {"no file", "", FakeBlender(), false, false, "Elegí un archivo (FBX, .blend, OBJ, GLB...)"},
        {"missing file", (Work / "gone.obj").string(), FakeBlender(), false, false, "No existe el archivo"},
        {"a folder", Work.string(), FakeBlender(), false, false, "No existe el archivo"},
        {"no Blender", Existing, (EmptyFolder / "blender").string(), true, false,
         "No encuentro Blender: instalalo o poné la ruta en Ajustes"},
        {"no converter", Existing, FakeBlender(), false, true, "Falta el conversor (Tools/vyo_convert_object.py)"},
    };
    for (const auto& Case : Cases) {
        // FindBlenderExe falls back to PATH, so the row without Blender needs an empty folder
        // there too; an installed Blender would otherwise be found.
        FScopedEnv Path("PATH", Case.bEmptyPath ? EmptyFolder.string() : std::string(std::getenv("PATH")));
        Engine::Paths::SetContentDirOverride(Case.bNoConverter ? EmptyFolder : fs::path());
        Actor->BlenderExe = Case.BlenderExe;
        Actor->ImportProp(Case.File);
        // Reset before the next row, which may need the real converter script again.
        Engine::Paths::SetContentDirOverride({});
        EXPECT_EQ(Actor->PropStatusText, Case.Status) << Case.Name;
        // The path is remembered on failure as well, so UpdateProp does not try the same file
        // again every frame.
        EXPECT_EQ(Actor->PropSourcePath, Case.File) << Case.Name;
        EXPECT_FALSE(Actor->BlenderProcess) << Case.Name;
        EXPECT_FALSE(Actor->PropLoadFuture.valid()) << Case.Name;
    }
    // No row got as far as starting the converter, which would have made its log.
    EXPECT_FALSE(fs::exists(RunLog));
}

TEST_F(PropImportTest, FindBlenderExeTakesTheSettingThenThePath)
{
    const fs::path Bin = MakeTempDir("bin");
    Engine::Files::WriteText(Bin / "blender", "#!/bin/sh\n");
    fs::permissions(Bin / "blender", fs::perms::owner_all);
    // PATH holds only this folder, so the answers do not depend on the machine. An existing
    // setting wins, an empty or missing one falls back to PATH, and with neither the answer is
    // empty.
    FScopedEnv Path("PATH", Bin.string());
    EXPECT_EQ(ARezIvirActor::FindBlenderExe(FakeBlender()), FakeBlender());
    EXPECT_EQ(ARezIvirActor::FindBlenderExe(""), (Bin / "blender").string());
    EXPECT_EQ(ARezIvirActor::FindBlenderExe((Bin / "missing").string()), (Bin / "blender").string());
    FScopedEnv NoPath("PATH", MakeTempDir("nothing").string());
    EXPECT_EQ(ARezIvirActor::FindBlenderExe(""), "");
}

TEST_F(PropImportTest, ConvertsLoadsAndShowsTheReadyText)
{
    // The name holds spaces and parentheses, which a shell would split or interpret; here it has
    // to arrive as one argument.
    const std::string File = OkFile("My Logo (final).obj");
    // With the file also chosen for the scene, the updates below see the path that ImportProp
    // recorded and start no second import.
    ChooseForActiveScene(File);
    Engine::FLogCapture Log;
    Actor->ImportProp(File);   // started and not yet looked at: a quick converter may be done by the next update
    EXPECT_EQ(Actor->PropStatusText, "Convirtiendo con Blender (la primera vez tarda unos segundos)...");
    ASSERT_TRUE(Actor->BlenderProcess);
    // Converted files live in a folder named after the key, so a changed file gets a new folder
    // and does not meet the old result.
    EXPECT_EQ(Actor->PropConvertKey, KeyOf(File));
    EXPECT_EQ(Actor->PropConvertDir, Actor->GetObjectsFolder() + "/" + KeyOf(File));

    ASSERT_TRUE(RunUntilSettled(*Actor));
    EXPECT_EQ(Actor->PropStatusText, "Listo: 12 triángulos, 0 texturas");
    EXPECT_EQ(Actor->LoadedPropKey, KeyOf(File));
    ASSERT_TRUE(Actor->PropMesh);
    EXPECT_TRUE(Actor->PropBoundsMax.Equals({10, 20, 30}));
    EXPECT_TRUE(Log.Contains("Convirtiendo " + File + " -> " + Actor->PropConvertDir));
    EXPECT_TRUE(Log.Contains("Conversión lista en "));
    EXPECT_TRUE(Log.Contains("Objeto 3D cargado: 12 triángulos, 0 texturas (armado "));

    // One run, from an argument vector: the script as an absolute path, the input whole.
    const auto Runs = FakeRuns(RunLog);
    ASSERT_EQ(Runs.size(), 1u);
    const std::string Script = fs::absolute(Engine::Paths::ContentDir() / "Tools" / "vyo_convert_object.py").string();
    EXPECT_EQ(Runs[0], (std::vector<std::string>{"-b", "--factory-startup", "--python", Script, "--", File,
                                                 Actor->PropConvertDir}));
}

TEST_F(PropImportTest, TheCacheIsUsedWithoutStartingBlenderAgain)
{
    const std::string File = OkFile("shared.fbx");
    ChooseForActiveScene(File);
    ASSERT_TRUE(RunUntilSettled(*Actor));
    ASSERT_EQ(Actor->PropStatusText, "Listo: 12 triángulos, 0 texturas");

    // A second scene with the same file: the object is already shown.
    const int32_t Second = AddScenePreset("Otra escena");
    Actor->ActivePreset = Second;
    ChooseForActiveScene(File);
    // UpdateProp compares paths, so clearing the recorded one forces an import. The key equals
    // LoadedPropKey, so the ready text comes back at once without a load.
    Actor->PropSourcePath.clear();
    Actor->PropStatusText.clear();
    Actor->UpdateProp(nullptr, 0.02f);
    EXPECT_EQ(Actor->PropStatusText, "Listo: 12 triángulos, 0 texturas");
    EXPECT_FALSE(Actor->PropLoadFuture.valid());

    // The next run finds the converted files.
    auto Fresh = std::make_unique<ARezIvirActor>();
    // A new actor has no LoadedPropKey and knows the object only through the files on disk.
    Fresh->ActivePreset = 0;
    Fresh->BlenderExe = FakeBlender();
    Fresh->SceneObjects["Formas Basicas"] = File;
    Fresh->UpdateProp(nullptr, 0.02f);
    // Straight to loading the cache; the worker may even have finished already.
    EXPECT_TRUE(Fresh->PropStatusText == "Cargando..." || Fresh->PropStatusText.rfind("Listo: ", 0) == 0)
        << Fresh->PropStatusText;
    ASSERT_TRUE(RunUntilSettled(*Fresh));
    EXPECT_EQ(Fresh->PropStatusText, "Listo: 12 triángulos, 0 texturas");
    EXPECT_EQ(FakeRuns(RunLog).size(), 1u);

    // Touching the file gives a new key and a new conversion.
    fs::last_write_time(File, fs::last_write_time(File) + std::chrono::seconds(5));
    // The path is unchanged, so without this the actor would not notice the new modification time.
    Fresh->PropSourcePath.clear();
    ASSERT_TRUE(RunUntilSettled(*Fresh));
    EXPECT_EQ(FakeRuns(RunLog).size(), 2u);
    EXPECT_EQ(Fresh->LoadedPropKey, KeyOf(File));
}

TEST_F(PropImportTest, FailedConversionsShowTheirErrorAndKeepThePreviousObject)
{
    ChooseForActiveScene(OkFile("good.obj"));
    ASSERT_TRUE(RunUntilSettled(*Actor));
    const std::shared_ptr<UStaticMesh> Shown = Actor->PropMesh;
    const std::string ShownKey = Actor->LoadedPropKey;
    ASSERT_TRUE(Shown);

    // Only the "error" row supplies a text of its own, and that is shown; the other three end in
    // the general message.
    const struct {
        const char* Instruction;
        const char* Status;
    } Cases[] = {
        {"error no se pudo importar: archivo dañado", "Error: no se pudo importar: archivo dañado"},
        {"silent", "Error: Blender no pudo convertir el archivo"},
        {"garbage", "Error: Blender no pudo convertir el archivo"},
        {"tight", "Error: Blender no pudo convertir el archivo"},
    };
    int N = 0;
    for (const auto& Case : Cases) {
        std::string Instruction = Case.Instruction;
        if (Instruction == "tight") {
            // This row also needs the mesh path, which is known only at run time.
            Instruction += " " + MeshFile.string();
        }
        // A new name for every row: choosing the same path again would start no import.
        ChooseForActiveScene(ObjectFile("broken" + std::to_string(N++) + ".obj", Instruction));
        ASSERT_TRUE(RunUntilSettled(*Actor)) << Case.Instruction;
        EXPECT_EQ(Actor->PropStatusText, Case.Status) << Case.Instruction;
        EXPECT_EQ(Actor->PropMesh, Shown) << Case.Instruction;
        // Key and mesh must stay a pair, or a later import could take the wrong object for the one
        // already loaded.
        EXPECT_EQ(Actor->LoadedPropKey, ShownKey) << Case.Instruction;
        // Not retried while the same file stays chosen.
        Actor->UpdateProp(nullptr, 0.02f);
        EXPECT_FALSE(Actor->BlenderProcess) << Case.Instruction;
    }
    // One good conversion and four failed ones; the extra update in each row adds none.
    EXPECT_EQ(FakeRuns(RunLog).size(), 5u);
}

TEST_F(PropImportTest, AStaleFailedManifestIsNotTakenForTheNextRun)
{
    const std::string File = ObjectFile("again.obj", "silent");
    // The key depends on the file's modification time, so the folder can be worked out only after
    // the object file is written.
    const fs::path Folder = fs::path(Actor->GetObjectsFolder()) / KeyOf(File);
    // If the old manifest survived the import, a converter that reports nothing would seem to say
    // "Error: old error".
    Engine::Files::WriteText(Folder / PropManifestName, "{\"ok\": false, \"error\": \"old error\"}");
    Actor->ImportProp(File);
    ASSERT_TRUE(RunUntilSettled(*Actor));
    EXPECT_EQ(Actor->PropStatusText, "Error: Blender no pudo convertir el archivo");
}

TEST_F(PropImportTest, BlendFilesAreOpenedWithAutoRunDisabled)
{
    const std::string File = OkFile("scene.blend");
    Actor->ImportProp(File);
    ASSERT_TRUE(RunUntilSettled(*Actor));
    const auto Runs = FakeRuns(RunLog);
    ASSERT_EQ(Runs.size(), 1u);
    ASSERT_GE(Runs[0].size(), 3u);
    EXPECT_EQ(Runs[0][0], "-b");
    // Blender handles its arguments in order, so the switch has to stand before the file; after
    // it, it would come too late for scripts that run on opening.
    EXPECT_EQ(Runs[0][1], "--disable-autoexec");
    EXPECT_EQ(Runs[0][2], File);
}

TEST_F(PropImportTest, AHungConversionIsEndedAfterTenMinutes)
{
    FManualClock Clock;
    // With the engine clock under the test's control, ten minutes pass at once: 599 s is still
    // within the limit of 600, and 601 s is past it.
    Engine::FScopedClock UseClock(Clock);
    ChooseForActiveScene(ObjectFile("hangs.obj", "hang"));
    Actor->UpdateProp(nullptr, 0.02f);
    ASSERT_TRUE(Actor->BlenderProcess);
    // Kept now, because the process object is gone once the conversion is ended.
    const pid_t Pid = Actor->BlenderProcess->Pid();

    Clock.Advance(599);
    Actor->UpdateProp(nullptr, 0.02f);
    EXPECT_TRUE(Actor->BlenderProcess);
    Clock.Advance(2);
    Actor->UpdateProp(nullptr, 0.02f);
    EXPECT_FALSE(Actor->BlenderProcess);
    EXPECT_EQ(Actor->PropStatusText, "Error: Blender tardó más de 10 minutos y se detuvo");
    // Signal 0 only asks whether the process exists. A process that ended without being waited for
    // would still answer, so a failing call means more than that it stopped running.
    EXPECT_NE(::kill(Pid, 0), 0);   // ended and reaped

    // The next file is imported at once (its conversion may even be over within that update).
    ChooseForActiveScene(OkFile("next.obj"));
    Engine::FLogCapture Log;
    Actor->UpdateProp(nullptr, 0.02f);
    EXPECT_TRUE(Log.Contains("next.obj ->")) << "the next conversion did not start";
    ASSERT_TRUE(RunUntilSettled(*Actor));
    EXPECT_EQ(Actor->PropStatusText, "Listo: 12 triángulos, 0 texturas");
}

// ---- Hand-back of a load

TEST_F(PropActorTest, FinishedLoadBuildsTexturesMaterialsMeshAndComponent)
{
    // Two materials and three parts with material indices 0, 5 and 1: the second index lies
    // outside the list. Three boxes give 36 triangles.
    const fs::path Folder = MakeCacheFolder(R"({"ok": true, "materials": [
        {"color": [0.1, 0.2, 0.3], "roughness": 0.25, "metallic": 0.75, "basecolor": "base.png", "normal": "n.png"},
        {"color": [1, 1, 1]}]})",
        MakePropMeshBytes({BoxPart({0, 0, 0}, {1, 1, 1}, 0), BoxPart({2, 0, 0}, {3, 1, 1}, 5),
                           BoxPart({4, 0, 0}, {5, 1, 1}, 1)}));
    std::string Error;
    ASSERT_TRUE(Engine::Image::SavePng(Folder / "base.png", std::vector<uint8_t>(5 * 3 * 4, 9), 5, 3, EImageChannels::RGBA, Error));
    // A picture that cannot be read costs only itself: the load goes on, one texture is counted
    // and UseNormal is 0.
    Engine::Files::WriteText(Folder / "n.png", "broken");
    // FinishPropLoad is called directly here, so the key that it hands on to LoadedPropKey is set
    // by hand.
    Actor->PropLoadingKey = "feedfacecafebeef";
    Actor->FinishPropLoad(LoadPropData(Folder.string()));

    EXPECT_EQ(Actor->PropStatusText, "Listo: 36 triángulos, 1 texturas");
    EXPECT_EQ(Actor->PropReadyText, Actor->PropStatusText);
    EXPECT_EQ(Actor->LoadedPropKey, "feedfacecafebeef");
    ASSERT_EQ(Actor->PropTextures.size(), 1u);
    const UTexture2D& Base = *Actor->PropTextures[0];
    EXPECT_TRUE(Base.bSRGB);
    EXPECT_EQ(Base.GetSizeX(), 5);
    // A 5 x 3 picture gets one smaller level besides itself; a full chain down to 1 x 1 would have
    // three levels.
    EXPECT_EQ(Base.GetMips().size(), 2u);

    // One material instance per part, not per entry in the manifest.
    ASSERT_EQ(Actor->PropMIDs.size(), 3u);
    const UMaterialInstanceDynamic& First = *Actor->PropMIDs[0];
    FLinearColor Color;
    float Value = -1;
    std::shared_ptr<UTexture> Texture;
    ASSERT_TRUE(First.GetVectorParameterValue("BaseColor", Color));
    EXPECT_FLOAT_EQ(Color.B, 0.3f);
    ASSERT_TRUE(First.GetScalarParameterValue("Rough", Value));
    EXPECT_FLOAT_EQ(Value, 0.25f);
    ASSERT_TRUE(First.GetScalarParameterValue("Metal", Value));
    EXPECT_FLOAT_EQ(Value, 0.75f);
    ASSERT_TRUE(First.GetScalarParameterValue("UseBase", Value));
    EXPECT_EQ(Value, 1.f);
    ASSERT_TRUE(First.GetTextureParameterValue("BaseTex", Texture));
    EXPECT_EQ(Texture, Actor->PropTextures[0]);
    // The flags are written as 0, not left out: the first two have no texture named, and the
    // normal picture was unreadable.
    for (const char* Flag : {"UseRough", "UseMetal", "UseNormal"}) {
        ASSERT_TRUE(First.GetScalarParameterValue(Flag, Value)) << Flag;
        EXPECT_EQ(Value, 0.f) << Flag;
    }
    // A part whose material index is outside the list keeps the parent's defaults, bounds aside.
    const UMaterialInstanceDynamic& Second = *Actor->PropMIDs[1];
    EXPECT_FALSE(Second.GetVectorParameterValue("BaseColor", Color));
    EXPECT_FALSE(Second.GetScalarParameterValue("UseBase", Value));
    ASSERT_TRUE(Second.GetVectorParameterValue("BoundsMax", Color));
    // The bounds cover the whole object, not this part: x reaches 5 from the third box, while the
    // second box ends at 3.
    EXPECT_EQ(Color, FLinearColor(5, 1, 1, 1));

    ASSERT_TRUE(Actor->PropComp);
    const UStaticMeshComponent& Comp = *Actor->PropComp;
    EXPECT_EQ(Comp.GetName(), "SceneProp");
    EXPECT_EQ(Comp.GetAttachParent(), Actor->Root);
    // The component stays hidden until an update places it and decides on its visibility.
    EXPECT_FALSE(Comp.IsVisible());
    // Being in channel 1 lets PropKeyLight reach the object, as that light leaves channel 0 out.
    EXPECT_TRUE(Comp.LightingChannels.bChannel0 && Comp.LightingChannels.bChannel1);
    EXPECT_EQ(Comp.GetStaticMesh(), Actor->PropMesh);
    EXPECT_EQ(Comp.GetMaterial(2), Actor->PropMIDs[2]);
    ASSERT_EQ(Actor->PropMesh->StaticMaterials.size(), 3u);
    EXPECT_EQ(Actor->PropMesh->StaticMaterials[2].SlotName, "M2");
    EXPECT_EQ(Actor->PropMesh->Mesh.Sections.size(), 3u);
}

TEST_F(PropActorTest, FailedLoadsKeepTheObjectAndSayWhy)
{
    ShowLoadedBox({0, 0, 0}, {1, 1, 1});
    const std::shared_ptr<UStaticMesh> Shown = Actor->PropMesh;
    auto Cut = std::make_shared<FVyoPropData>();
    Cut->Error = "malla cortada";
    auto Empty = std::make_shared<FVyoPropData>();
    // Reading a mesh with an empty part succeeds and sets no error, yet the load has to be
    // refused; the text after the colon is then empty.
    ASSERT_TRUE(ReadPropMesh(MakePropMeshBytes({FPropPart{}}), *Empty));
    const struct {
        std::shared_ptr<FVyoPropData> Data;
        const char* Status;
    } Cases[] = {{Cut, "No se pudo cargar: malla cortada"}, {Empty, "No se pudo cargar: "}, {nullptr, "No se pudo cargar: ?"}};
    for (const auto& Case : Cases) {
        // A null result is accepted too and shown as "?".
        Actor->FinishPropLoad(Case.Data);
        EXPECT_EQ(Actor->PropStatusText, Case.Status);
        EXPECT_EQ(Actor->PropMesh, Shown);
    }
}

TEST_F(PropActorTest, LargeTriangleCountsAreGrouped)
{
    auto Data = std::make_shared<FVyoPropData>();
    // Only the count is set, without any geometry, and the load still counts as good.
    Data->TriangleCount = 1234567;
    Actor->FinishPropLoad(Data);
    EXPECT_EQ(Actor->PropStatusText, "Listo: 1,234,567 triángulos, 0 texturas");
}

// ---- Placement and display

namespace {

// A scene with a place for the object: the given anchor is used, with the automatic one switched
// off.
FSceneDefinition SlotScene(const FVector& Anchor)
{
    FSceneDefinition D;
    D.bHasProps = true;
    D.bAutoAnchor = false;
    D.PropAnchor = Anchor;
    return D;
}

} // namespace

TEST_F(PropActorTest, AtTheSceneSlotTheObjectStandsOnTheAnchorAtItsChosenHeight)
{
    ShowLoadedBox({-10, -10, 0}, {10, 10, 50});
    const FSceneDefinition D = SlotScene({1000, -2000, 300});
    Actor->FieldCamTarget = {0, 0, 0};
    Actor->FieldCamDist = 5000;
    Actor->FieldCamYaw = 30;
    Actor->FieldCamPitch = -10;
    Actor->RenderDumpIndex = 0;   // fade completes at once
    // Height is 2900 x size^1.3 + 100, so sizes 0, 0.35 and 1 give 100, about 841 and 3000. The
    // expected value starts from the float 0.35f as well: a plain 0.35 would shift it by about
    // 0.000016, more than the tolerance.
    for (const auto& [Size, Height] : {std::pair{0.f, 100.0}, {1.f, 3000.0}, {0.35f, 2900.0 * std::pow(double(0.35f), 1.3) + 100}}) {
        Actor->ObjSize = Size;
        Actor->UpdateProp(&D, 0.f);
        // The box is 50 high, so the scale times 50 is the drawn height; at size 1 the scale is
        // 60.
        const double Drawn = 50.0 * Actor->PropComp->GetRelativeScale3D().Z;
        EXPECT_NEAR(Drawn, Height, 1e-6) << Size;
        // The object's bottom is on the anchor: at size 1 its centre lies at 300 + 1500 = 1800.
        EXPECT_TRUE(DrawnCentre().Equals(FVector(1000, -2000, 300 + 0.5 * Height), 1e-6)) << Size;
    }
}

TEST_F(PropActorTest, InFrontOfTheCameraTheObjectSitsAlongTheView)
{
    ShowLoadedBox({-10, -10, 0}, {10, 10, 50});
    Actor->RenderDumpIndex = 0;
    const FVector Boom = Actor->CamBoom->GetComponentLocation();
    const FVector Camera = Actor->ViewCamera->GetComponentLocation();
    const double Dist = (Camera - Boom).Size();
    // F points from the boom towards the camera, so a weight w puts the object w x 650 from the
    // boom: 325 for 0.5 and 227.5 for 0.35.
    const FVector F = (Camera - Boom).GetSafeNormal();
    ASSERT_NEAR(Dist, 650, 1e-9);

    // The built-in scene: w = 0.5.
    Actor->UpdateProp(nullptr, 0.f);
    EXPECT_TRUE(DrawnCentre().Equals(Boom + F * (0.5 * Dist), 1e-6));
    // Height S = tan(25) (1.125 - 0.5625) dist (1.12 m + 0.08).
    const double M = std::pow(double(0.35f), 1.3);
    // With size 0.35, M is about 0.255 and the height about 62.4.
    EXPECT_NEAR(50.0 * Actor->PropComp->GetRelativeScale3D().Z, std::tan(FMath::DegreesToRadians(25.0)) * 0.5625 * Dist * (1.12 * M + 0.08), 1e-6);

    // A scene-file preset without a slot: w = 0.35.
    Actor->ActivePreset = AddScenePreset("Sin lugar");
    // The same file is chosen for the new preset, so the loaded object is used again without an
    // import.
    Actor->SceneObjects["Sin lugar"] = Actor->PropSourcePath;
    Actor->UpdateProp(nullptr, 0.f);
    EXPECT_TRUE(DrawnCentre().Equals(Boom + F * (0.35 * Dist), 1e-6));
}

TEST_F(PropActorTest, RotationSlidersAndTheFrontCorrection)
{
    ShowLoadedBox({-10, -10, 0}, {10, 10, 50});
    Actor->RenderDumpIndex = 0;
    Actor->UpdateProp(nullptr, 0.f);
    const FQuat Neutral = Actor->PropComp->GetRelativeRotationQuat();
    // The object's +Y side faces the camera.
    const FVector ToCamera = (Actor->ViewCamera->GetComponentLocation() - DrawnCentre());
    EXPECT_NEAR(Neutral.RotateVector(FVector::RightVector).Rotation().Yaw, ToCamera.Rotation().Yaw, 1e-6);

    const FVector Up = FVector::UpVector;
    // A slider is neutral at 0.5 and a quarter of its range turns by 90 degrees: 0.75 gives -90
    // and 0.25 gives 90. ObjRotY turns about the vertical axis and ObjRotZ about the object's Y
    // axis. In a product of quaternions the right-hand factor acts first.
    const struct {
        float ObjRotX, ObjRotY, ObjRotZ, FrontYaw;
        FQuat Expected;
    } Cases[] = {
        {0.5f, 0.75f, 0.5f, 0.f, Neutral * FQuat(Up, FMath::DegreesToRadians(-90))},
        {0.5f, 0.25f, 0.5f, 0.f, Neutral * FQuat(Up, FMath::DegreesToRadians(90))},
        {0.75f, 0.5f, 0.5f, 0.f, Neutral * FQuat(FVector::ForwardVector, FMath::DegreesToRadians(-90))},
        {0.5f, 0.5f, 0.75f, 0.f, Neutral * FQuat(FVector::RightVector, FMath::DegreesToRadians(-90))},
        {0.5f, 0.5f, 0.5f, 180.f, Neutral * FQuat(Up, FMath::Pi)},
        // The front correction comes first, then the sliders.
        {0.75f, 0.5f, 0.5f, 90.f,
         Neutral * FQuat(FVector::ForwardVector, FMath::DegreesToRadians(-90)) * FQuat(Up, FMath::DegreesToRadians(90))},
    };
    for (const auto& Case : Cases) {
        // All four values are set in every case, so nothing carries over from the one before.
        Actor->ObjRotX = Case.ObjRotX;
        Actor->ObjRotY = Case.ObjRotY;
        Actor->ObjRotZ = Case.ObjRotZ;
        Actor->PropFrontYaw = Case.FrontYaw;
        Actor->UpdateProp(nullptr, 0.f);
        EXPECT_TRUE(Actor->PropComp->GetRelativeRotationQuat().Equals(Case.Expected, 1e-9))
            << Case.ObjRotX << " " << Case.ObjRotY << " " << Case.ObjRotZ << " " << Case.FrontYaw;
        // The pivot stays at the bounds centre whatever the rotation.
        EXPECT_TRUE(DrawnCentre().Equals(Actor->CamBoom->GetComponentLocation() +
                                             (Actor->ViewCamera->GetComponentLocation() - Actor->CamBoom->GetComponentLocation()) * 0.5,
                                         1e-6));
    }
}

TEST_F(PropActorTest, FormulaOffsetsMoveTurnAndScaleTheObject)
{
    ShowLoadedBox({-10, -10, 0}, {10, 10, 50});
    const FSceneDefinition D = SlotScene({0, 0, 0});
    Actor->FieldCamTarget = {0, 0, 0};
    Actor->FieldCamDist = 5000;
    Actor->RenderDumpIndex = 0;
    Actor->UpdateProp(&D, 0.f);
    const FVector Base = DrawnCentre();
    // The drawn height at size 0.35, about 841, is also the unit of the position offsets.
    const double S = 2900.0 * std::pow(double(0.35f), 1.3) + 100;
    const double Scale = Actor->PropComp->GetRelativeScale3D().X;

    // Three position offsets, three angles in degrees and a scale factor. The offsets 0.1, 0.2 and
    // 0.3 move the object by about 84 sideways, 168 upwards and 252 in depth. The factor 2 neither
    // enlarges these moves nor lifts the centre, so the object grows about its middle.
    Actor->ObjFunctionOffsets = {0.1, 0.2, 0.3, 0, 90, 0, 2};
    Actor->UpdateProp(&D, 0.f);
    EXPECT_NEAR(Actor->PropComp->GetRelativeScale3D().X, 2 * Scale, 1e-9);
    // Turns the object's +Y side to the camera, which stands 5000 from the target; hence the 90
    // subtracted from the yaw. The formula's own turn of 90 degrees is left out, as it does not
    // change the direction of the position offsets.
    const FQuat Face = FRotator(0, (Actor->FieldCamTarget - FRotator(0, 0, 0).Vector() * 5000.0 - Base).Rotation().Yaw - 90, 0).Quaternion();
    // Position offsets X, Z, Y along the facing frame; the formula's Y offset is vertical.
    EXPECT_TRUE(DrawnCentre().Equals(Base + Face.RotateVector(FVector(0.1, 0.3, 0.2) * S), 1e-6));

    // A factor of 1000 is limited to 50.
    Actor->ObjFunctionOffsets = {0, 0, 0, 0, 0, 0, 1000};
    Actor->UpdateProp(&D, 0.f);
    EXPECT_NEAR(Actor->PropComp->GetRelativeScale3D().X, 50 * Scale, 1e-9);
}

TEST_F(PropActorTest, FadesInAndOutAndHidesWhenGone)
{
    ShowLoadedBox({0, 0, 0}, {10, 10, 10});
    Actor->UpdateProp(nullptr, 0.5f);
    // Fading runs at 0.6 per second, so half a second gives 0.3 and a full fade takes about 1.7 s.
    EXPECT_FLOAT_EQ(Actor->PropFade, 0.3f);
    EXPECT_TRUE(Actor->PropComp->IsVisible());
    for (int I = 0; I < 10; ++I) {
        Actor->UpdateProp(nullptr, 0.5f);
    }
    EXPECT_EQ(Actor->PropFade, 1.f);

    // Switched off: about 1.7 s of fading, then hidden.
    Actor->bObjVisible = false;
    // After 1.6 s, 1 - 0.96 = 0.04 of the fade is left, so the object still shows; the next step
    // uses that up and hides it together with its light.
    for (int I = 0; I < 16; ++I) {
        Actor->UpdateProp(nullptr, 0.1f);
    }
    EXPECT_TRUE(Actor->PropComp->IsVisible());
    EXPECT_TRUE(Actor->PropKeyLight->IsVisible());
    Actor->UpdateProp(nullptr, 0.1f);
    EXPECT_FALSE(Actor->PropComp->IsVisible());
    EXPECT_FALSE(Actor->PropKeyLight->IsVisible());

    // Another file that cannot be loaded: the object of the earlier file is not shown for it,
    // but stays loaded for when that file comes back.
    Actor->bObjVisible = true;
    Actor->RenderDumpIndex = 0;
    Actor->UpdateProp(nullptr, 0.f);
    ASSERT_EQ(Actor->PropFade, 1.f);
    Actor->SceneObjects["Formas Basicas"] = "/nowhere/other.obj";
    Actor->UpdateProp(nullptr, 0.f);
    EXPECT_EQ(Actor->PropStatusText, "No existe el archivo");
    // PropMesh still belongs to the earlier file, so the fade has to go to 0 or that object would
    // appear under the new choice.
    EXPECT_EQ(Actor->PropFade, 0.f);
    EXPECT_FALSE(Actor->PropComp->IsVisible());
    EXPECT_TRUE(Actor->PropMesh);
}

TEST_F(PropActorTest, ThumbnailPassesAndScenesWithoutTheObjectHideIt)
{
    ShowLoadedBox({0, 0, 0}, {10, 10, 10});
    Actor->RenderDumpIndex = 0;
    Actor->UpdateProp(nullptr, 0.f);
    ASSERT_TRUE(Actor->PropComp->IsVisible());

    Actor->bCapturingThumbnails = true;
    // A new choice is made during the capture; an import would show up in PropSourcePath.
    Actor->SceneObjects["Formas Basicas"] = "/nowhere/else.obj";
    for (int I = 0; I < 3; ++I) {
        // The fade is cut to 0 at once instead of running down, so the object is gone from the
        // first pass on.
        Actor->UpdateProp(nullptr, 0.f);
        EXPECT_FALSE(Actor->PropComp->IsVisible());
        EXPECT_FALSE(Actor->PropKeyLight->IsVisible());
        EXPECT_EQ(Actor->PropFade, 0.f);
    }
    EXPECT_NE(Actor->PropSourcePath, "/nowhere/else.obj");   // nothing imported meanwhile

    Actor->bCapturingThumbnails = false;
    // This preset's scene does not show the object, so it stays hidden although the capture is
    // over.
    Actor->ActivePreset = AddScenePreset("Piramide de Teles");
    Actor->UpdateProp(nullptr, 0.f);
    EXPECT_FALSE(Actor->PropComp->IsVisible());
}

TEST_F(PropActorTest, SpinAdvancesOnlyOutsideRenderDumps)
{
    ShowLoadedBox({0, 0, 0}, {10, 10, 10});
    Actor->ObjSpin = 1.f;
    Actor->UpdateProp(nullptr, 0.5f);
    // At full spin the object turns 220 degrees per second: 110 after half a second, then 330 more
    // make 440.
    EXPECT_FLOAT_EQ(Actor->PropSpinAngle, 110.f);
    Actor->UpdateProp(nullptr, 1.5f);
    EXPECT_FLOAT_EQ(Actor->PropSpinAngle, 80.f);   // 440 wraps to 80
    Actor->RenderDumpIndex = 3;
    Actor->UpdateProp(nullptr, 0.5f);
    // In a render dump the angle stands still, so the picture does not depend on the time step.
    EXPECT_FLOAT_EQ(Actor->PropSpinAngle, 80.f);
    EXPECT_EQ(Actor->PropFade, 1.f);
}

TEST_F(PropActorTest, KeyLightFollowsObjLightAndTheCaptureExposure)
{
    ShowLoadedBox({0, 0, 0}, {10, 10, 10});
    Actor->RenderDumpIndex = 0;
    // The intensities fit 16 x ObjLight^2 / 2^bias: 0.5 gives 4 at bias 0 and 2 at bias 1, and 1
    // gives 32 at bias -1. Dividing by the exposure factor cancels the capture's bias for this
    // light. The last row's -1 is not compared, as its light is hidden.
    const struct {
        float ObjLight;
        double Bias;
        bool bVisible;
        float Intensity;
    } Cases[] = {{0.5f, 0.0, true, 4.f}, {0.5f, 1.0, true, 2.f}, {1.f, -1.0, true, 32.f}, {0.f, 0.0, false, -1}};
    for (const auto& Case : Cases) {
        Actor->ObjLight = Case.ObjLight;
        Actor->Capture->PostProcessSettings.Set("AutoExposureBias", Case.Bias);
        Actor->UpdateProp(nullptr, 0.f);
        const UDirectionalLightComponent& Light = *Actor->PropKeyLight;
        EXPECT_EQ(Light.IsVisible(), Case.bVisible) << Case.ObjLight;
        if (Case.bVisible) {
            EXPECT_FLOAT_EQ(Light.Intensity, Case.Intensity) << Case.ObjLight << " " << Case.Bias;
        }
    }
    const UDirectionalLightComponent& Light = *Actor->PropKeyLight;
    EXPECT_EQ(Light.GetName(), "PropKeyLight");
    EXPECT_EQ(Light.GetAttachParent(), Actor->Root);
    // With channel 0 off, the light does not reach surfaces that are in that channel alone; the
    // object is in both.
    EXPECT_FALSE(Light.LightingChannels.bChannel0);
    EXPECT_TRUE(Light.LightingChannels.bChannel1);
    EXPECT_FALSE(Light.bCastShadows);
    // The light follows the view direction to the object, tilted 35 degrees further down and
    // turned 30 to the side.
    const FRotator Toward = (DrawnCentre() - Actor->ViewCamera->GetComponentLocation()).Rotation();
    EXPECT_TRUE(Light.GetRelativeRotation().Equals(FRotator(Toward.Pitch - 35, Toward.Yaw + 30, 0), 1e-6));
}

TEST_F(PropActorTest, MaterialModesTintGlowAndTheSpoutPicture)
{
    ShowLoadedBox({0, 0, 0}, {10, 10, 10});
    Actor->RenderDumpIndex = 0;
    Actor->ObjHue = 1.25f;   // a quarter turn: 90 degrees
    Actor->ObjSat = 2.f;     // limited to 1
    Actor->ObjGlow = 0.4f;
    // Material numbers outside 0 to 4 go to the nearest end, so 9 becomes 4 and -2 becomes 0. Only
    // mode 4 sets a picture.
    const struct {
        int32_t ObjMaterial;
        float Mode;
        bool bSpout;
    } Cases[] = {{0, 0, false}, {3, 3, false}, {4, 4, true}, {9, 4, true}, {-2, 0, false}};
    for (const auto& Case : Cases) {
        Actor->ObjMaterial = Case.ObjMaterial;
        // A new instance for every case, because the getter reports whether a value was set on it:
        // a SpoutTex left by mode 4 would spoil the check in a later case.
        Actor->PropMIDs[0] = UMaterialInstanceDynamic::Create(
            std::dynamic_pointer_cast<UMaterialInterface>(Engine::Assets::Find(PropMaterialAssetPath())));
        Actor->UpdateProp(nullptr, 0.f);
        const UMaterialInstanceDynamic& M = *Actor->PropMIDs[0];
        float Value = -1;
        ASSERT_TRUE(M.GetScalarParameterValue("Mode", Value));
        EXPECT_EQ(Value, Case.Mode) << Case.ObjMaterial;
        ASSERT_TRUE(M.GetScalarParameterValue("Glow", Value));
        EXPECT_FLOAT_EQ(Value, 0.4f);
        FLinearColor Tint;
        ASSERT_TRUE(M.GetVectorParameterValue("Tint", Tint));
        // Hue 1.25 wraps to 0.25, or 90 degrees, midway between yellow and green: red 0.5, green
        // 1, blue 0.
        EXPECT_TRUE(Tint.Equals(FLinearColor(0.5f, 1.f, 0.f, 1.f), 1e-5f)) << Tint.R << " " << Tint.G << " " << Tint.B;
        std::shared_ptr<UTexture> Spout;
        EXPECT_EQ(M.GetTextureParameterValue("SpoutTex", Spout), Case.bSpout) << Case.ObjMaterial;
    }
    // The loaded screen image wins over the Spout input.
    Actor->SpoutInTexture = UTextureRenderTarget2D::Create(8, 8);
    Actor->ObjMaterial = 4;
    Actor->UpdateProp(nullptr, 0.f);
    std::shared_ptr<UTexture> Picture;
    ASSERT_TRUE(Actor->PropMIDs[0]->GetTextureParameterValue("SpoutTex", Picture));
    // With no screen image loaded, the material gets the Spout input itself, not a copy.
    EXPECT_EQ(Picture, Actor->SpoutInTexture);
    Actor->ScreenImageTex = UTexture2D::CreateTransient(4, 4);
    Actor->UpdateProp(nullptr, 0.f);
    ASSERT_TRUE(Actor->PropMIDs[0]->GetTextureParameterValue("SpoutTex", Picture));
    EXPECT_EQ(Picture, Actor->ScreenImageTex);
}
