// The import into the video mixer through real HTTP to the fake mixer: the Wire patches copied
// into the mixer's folder, the wait for its effect list, the scene layer with one clip per
// scene, and every way the chain can end early.
#include "MixerFixture.h"
#include "Rendering/GpuFixture.h"

#include "Links/QivResolume.h"

#include "Engine/Core/Log.h"
#include "Engine/Core/Strings.h"

#include <chrono>
#include <set>

namespace {

namespace fs = std::filesystem;
using QivTest::FFakeMixer;
using QivTest::FMixerLink;

std::string ReadText(const fs::path& File)
{
    std::string Text;
    Engine::Files::ReadText(File, Text);
    return Text;
}

// The patch in the source tree, against which the installed copies are compared.
fs::path SharedPatch()
{
    return QivTest::SourceDir() / "Content/NonAssets/Wire/VYOScene/VYOScene.wire";
}

// A scene preset with a Wire patch of its own beside its (unwritten) scene file.
void AddPatchedScene(FMixerLink& L, const std::string& Name, const std::string& DisplayName)
{
    // The returned index leads to the preset, whose CustomScene is in turn the index of the scene
    // definition that carries the patch. The identifier is built from Name, so two scenes may
    // share a display name and still differ in identifier.
    const int32_t Index = QivTest::AddScenePreset(*L.Actor, Name);
    const fs::path Patch = QivTest::MakeTempDir("scene") / (Name + ".wire");
    // A failed ASSERT leaves only this helper, not the test that called it. It also requires the
    // helper to return void.
    ASSERT_TRUE(Engine::Files::WriteText(
        Patch, Engine::Format(R"({"patch": {"meta": {"displayName": "%s", "identifier": "id-%s"}}})", DisplayName.c_str(),
                              Name.c_str())));
    FSceneDefinition& Definition = L.Actor->SceneDefinitions[size_t(L.Actor->Presets[size_t(Index)].CustomScene)];
    Definition.WirePath = Patch.string();
    Definition.WireDisplayName = DisplayName;
}

// Files and folders below Folder as relative paths. A directory is walked in no fixed order, so
// the names pass through a set, which sorts them and lets the tests compare with a literal list.
std::vector<std::string> FolderNames(const fs::path& Folder)
{
    std::set<std::string> Names;
    for (const auto& Entry : fs::recursive_directory_iterator(Folder))
        Names.insert(fs::relative(Entry.path(), Folder).string());
    return {Names.begin(), Names.end()};
}

TEST(MixerEffects, PatchesGoIntoFoldersOfTheirOwnAndTheWaitEndsWhenTheMixerListsThem)
{
    FMixerLink L;
    AddPatchedScene(L, "Luz", "VYO Luz: día?");
    AddPatchedScene(L, "Luz copia", "VYO Luz: día?");   // the same display name counts once
    AddPatchedScene(L, "Raro", "?:");                    // would name the patch folder itself
    AddPatchedScene(L, "Arriba", "/..");                 // would name its parent
    // The first two effect lists lack the patches and the third has them, which gives the three
    // requests and two waiting texts checked below.
    L.Mixer.PatchesListedAfter = 2;
    L.Mixer.SetAnswer("/sources", FFakeMixer::EAnswer::Error500);   // stop once the source wait begins
    Engine::FLogCapture Log;
    L.Actor->InstallWireEffects();
    // Read before any frame has run: the patches are copied inside the call itself. The count of 2
    // is the shared patch plus one for the two scenes called "VYO Luz: día?"; the two unusable
    // names add nothing.
    EXPECT_EQ(L.Actor->StatusText, "Resolume: 2 efectos instalados, esperando a Arena...");
    // These are the display names as written, since they are compared with the mixer's list. Only
    // the folder and file names lose the characters that do not belong in a path: "VYO Luz: día?"
    // becomes "VYO Luz día".
    EXPECT_EQ(L.Actor->ExpectedEffectNames, (Engine::FCaseSet{"VYOScene", "VYO Luz: día?"}));

    const fs::path Folder = ARezIvirActor::GetWirePatchFolder();
    EXPECT_EQ(FolderNames(Folder), (std::vector<std::string>{"VYO Luz día", "VYO Luz día/VYO Luz día.wire", "VYOScene",
                                                             "VYOScene/VYOScene.wire"}));
    EXPECT_EQ(ReadText(Folder / "VYOScene/VYOScene.wire"), ReadText(SharedPatch()));
    EXPECT_TRUE(Log.Contains("patch \"?:\" skipped"));

    // Twice not listed yet, then the source wait begins.
    ASSERT_TRUE(L.Run([&] { return L.Mixer.Count("GET", "/sources") > 0; }));
    EXPECT_EQ(L.Mixer.Count("GET", "/effects"), 3u);
    EXPECT_EQ(Log.Count("Resolume: esperando que Arena cargue los efectos (faltan 2)..."), 2u);
    EXPECT_EQ(L.Actor->SceneEffectName, "VYOScene");
    // A scene with an installed patch uses its own effect. Preset 2, whose patch "?:" was skipped,
    // falls back to the shared one.
    EXPECT_EQ(L.Actor->GetSceneEffectName(0), "VYO Luz: día?");
    EXPECT_EQ(L.Actor->GetSceneEffectName(2), "VYOScene");
    EXPECT_TRUE(L.Actor->bResolumeImportRunning);

    // A second start while it runs does nothing.
    const size_t Lists = L.Mixer.Count("GET", "/effects");
    L.Actor->InstallWireEffects();
    // Waiting for the text that ends the source wait leaves enough frames for a wrongly started
    // second chain to ask for the effects again, which the unchanged count then rules out.
    EXPECT_TRUE(L.Run([&] { return L.Actor->StatusText.find("Arena no ve la salida") != std::string::npos; }));
    EXPECT_EQ(L.Mixer.Count("GET", "/effects"), Lists);
}

TEST(MixerEffects, PatchesAreWrittenWholeAndOnlyWhenTheyDiffer)
{
    FMixerLink L;
    QivTest::AddScenePreset(*L.Actor, "Uno");
    // Computed while the first link's documents folder is in force; the path is kept for both
    // imports below.
    const fs::path Target = fs::path(ARezIvirActor::GetWirePatchFolder()) / "VYOScene/VYOScene.wire";
    // Differs from the shipped patch in letter case only: kept as it is.
    const std::string Upper = Engine::ToUpperAscii(ReadText(SharedPatch()));
    ASSERT_TRUE(Engine::Files::WriteText(Target, Upper));
    // Ends each import right after the copying, which is all that these two runs need.
    L.Mixer.SetAnswer("/effects", FFakeMixer::EAnswer::Error500);
    ASSERT_TRUE(L.Import());
    EXPECT_EQ(ReadText(Target), Upper);
    EXPECT_EQ(L.Actor->StatusText, "Resolume: Arena no responde en " + L.BaseUrl() +
                                       ". Activá Preferences > Webserver > Enable Webserver & REST API (o cambiá el "
                                       "puerto en Ajustes).");

    // Another text is replaced whole: no half-written or temporary file is ever left beside it.
    ASSERT_TRUE(Engine::Files::WriteText(Target, "{\"old\": true}"));
    ASSERT_TRUE(L.Import());
    EXPECT_EQ(ReadText(Target), ReadText(SharedPatch()));
    EXPECT_EQ(FolderNames(Target.parent_path()), std::vector<std::string>{"VYOScene.wire"});

    // A patch folder that cannot be made ends the import.
    FMixerLink Blocked;
    QivTest::AddScenePreset(*Blocked.Actor, "Uno");
    // The patch folder follows the environment variable, which the second fixture has pointed at a
    // documents folder of its own. A regular file now stands where the folder VYOScene has to be
    // made, so the copy must fail.
    ASSERT_TRUE(Engine::Files::WriteText(fs::path(ARezIvirActor::GetWirePatchFolder()) / "VYOScene", "a file"));
    ASSERT_TRUE(Blocked.Import());
    EXPECT_EQ(Blocked.Actor->StatusText, "Resolume: no pude copiar el efecto a " +
                                             (fs::path(ARezIvirActor::GetWirePatchFolder()) / "VYOScene/VYOScene.wire").string());
}

TEST(MixerEffects, TheSharedEffectIsFoundByItsIdentifierOrTheImportGivesUp)
{
    FMixerLink L;
    QivTest::AddScenePreset(*L.Actor, "Uno");
    // With no folder to load from, the fake lists just the effects given to it by hand.
    L.Mixer.PatchFolder.clear();   // the mixer never loads the patch folder
    // The listed name differs from VYOScene, so a search by name finds nothing and the identifier
    // has to decide. From then on the mixer's own name for the effect is the one in use.
    L.Mixer.Effects.push_back({"VYO Escena (1)", "0E1A5C3E-6F2B-4D7A-9B1E-0A5CE7E0A001"});
    L.Mixer.SetAnswer("/sources", FFakeMixer::EAnswer::Error500);
    Engine::FLogCapture Log;
    L.Actor->InstallWireEffects();
    ASSERT_TRUE(L.Run([&] { return L.Mixer.Count("GET", "/sources") > 0; }));
    EXPECT_EQ(L.Actor->SceneEffectName, "VYO Escena (1)");
    EXPECT_EQ(L.Actor->GetSceneEffectName(0), "VYO Escena (1)");
    EXPECT_EQ(L.Mixer.Count("GET", "/effects"), 1u);
    EXPECT_FALSE(Log.Contains("esperando que Arena cargue")) << "all listed at once: no waiting text";

    FMixerLink Never;
    QivTest::AddScenePreset(*Never.Actor, "Uno");
    Never.Mixer.PatchFolder.clear();
    ASSERT_TRUE(Never.Import());
    EXPECT_EQ(Never.Actor->StatusText,
              "Resolume: Arena no cargó el efecto VYOScene. Reiniciá Arena y volvé a tocar Importar a Resolume.");
    // The wait is bounded: one first request and 25 repeats, then the import ends with the text
    // above.
    EXPECT_EQ(Never.Mixer.Count("GET", "/effects"), 26u);

    FMixerLink Empty;
    Empty.Actor->Presets.clear();
    // The language is shared by the whole program, not kept per link. The fixture's destructor
    // switches back to Spanish, on which the texts expected elsewhere depend.
    SetEnglish(true);
    Empty.Actor->InstallWireEffects();
    EXPECT_EQ(Empty.Actor->StatusText, "No scenes to import");
    // With nothing to import the call returns without raising the flag, so no frames are needed
    // before the check.
    EXPECT_FALSE(Empty.Actor->bResolumeImportRunning);
}

// Three scenes, one without a thumbnail, into a composition with one column and no scene layer.
TEST(MixerImport, BuildsTheSceneLayerWithOneClipPerScene)
{
    // The thumbnails are render targets, which need a graphics device.
    REQUIRE_QIV_GPU();
    FMixerLink L;
    // Quotes, a backslash and control characters must be escaped in the JSON bodies and come back
    // unchanged as clip names. The space after \x1f also ends the hex escape, which would
    // otherwise take in hex digits that follow.
    const std::vector<std::string> Names = {"Formas Basicas", "Dúo \"Neón\"", "Control\x01\x1f y \\ barra"};
    for (const std::string& Name : Names)
        QivTest::AddScenePreset(*L.Actor, Name);
    L.Actor->CreateThumbnailTargets();
    ASSERT_TRUE(QivTest::FillRenderTarget(L.Actor->Thumbnails[0], FLinearColor(1, 0, 0, 1)));
    ASSERT_TRUE(QivTest::FillRenderTarget(L.Actor->Thumbnails[2], FLinearColor(0, 0, 1, 1)));
    // The scene in the middle has no thumbnail, which shows that the import goes on without one
    // and that the file numbers do not close the gap.
    L.Actor->Thumbnails[1] = nullptr;
    // One layer and one column already exist, so the scene layer becomes number 2 and three scenes
    // need two more columns.
    L.Mixer.AddLayer("Cámara", 1);
    // A clip id from before the import means nothing in the new layer; it must be empty at the
    // end.
    L.Actor->LastClipId = "3";

    ASSERT_TRUE(L.Import());
    EXPECT_EQ(L.Actor->StatusText,
              "Listo: 3 escenas en la capa \"V-YÖ Scenes\" (capa 2) de Resolume, cada clip con su efecto VYOScene");
    L.Mixer.With([&](FFakeMixer::FComposition& C) {
        // A failed ASSERT in here leaves only the lambda; it keeps the indexing below from running
        // past the end.
        ASSERT_EQ(C.Layers.size(), 2u);
        EXPECT_EQ(C.Columns, 3);
        const FFakeMixer::FLayer& Layer = C.Layers[1];
        EXPECT_EQ(Layer.Name, "V-YÖ Scenes");
        EXPECT_EQ(Layer.BlendMode, "Alpha");
        EXPECT_EQ(Layer.Opacity, 1.0);
        // The new layer's id is kept as text, which is how a later import can find the layer even
        // under another name.
        EXPECT_EQ(std::to_string(Layer.Id), L.Actor->ResolumeLayerId);
        ASSERT_EQ(Layer.Clips.size(), 3u);
        for (size_t I = 0; I < 3; ++I) {
            const FFakeMixer::FClip& Clip = Layer.Clips[I];
            EXPECT_EQ(Clip.Name, Names[I]);
            EXPECT_EQ(Clip.Source, "V-YO Rudodidu");
            ASSERT_EQ(Clip.Effects.size(), 1u);
            EXPECT_EQ(Clip.Effects[0].Name, "VYOScene");
            // Scene ids count from 1, so the clip at index 0 carries 1 and the one at index 2
            // carries 3.
            EXPECT_EQ(Clip.Effects[0].Params[0].Value, int(I + 1)) << "SceneID";
            // This is the opacity of the effect on the clip and is 0, unlike the layer's opacity,
            // which is 1.
            EXPECT_EQ(Clip.Effects[0].Mixer[0].Value, 0.0) << "Opacity";
        }
        const std::string Thumbs = (fs::path(L.Actor->GetDataRoot()) / "Thumbs").string();
        EXPECT_EQ(Layer.Clips[0].Thumbnail, ARezIvirActor::PathToFileUri(Thumbs + "/scene_001.png"));
        EXPECT_EQ(Layer.Clips[1].Thumbnail, "") << "no thumbnail, no request";
        EXPECT_EQ(Layer.Clips[2].Thumbnail.rfind("file:///", 0), 0u);
        // The number in the file name is the scene's place, not a running count of files: the
        // third scene writes scene_003 although the second wrote none.
        EXPECT_TRUE(fs::is_regular_file(Thumbs + "/scene_003.png"));
    });

    for (const FFakeMixer::FRequest& R : L.Mixer.Requests()) {
        if (R.ContentType == "application/json") {
            EXPECT_TRUE(R.bValidJson) << R.Path << ": " << R.Body;
        }
        if (Engine::EndsWithIgnoreCase(R.Path, "/open")) {
            // The space in the output name must be encoded, as the body is a URI and not plain
            // text.
            EXPECT_EQ(R.Body, "source:///video/V-YO%20Rudodidu");
        }
    }
    EXPECT_EQ(L.Mixer.Count("POST", "/composition/layers/add"), 1u);
    // Three scenes minus the one column already there.
    EXPECT_EQ(L.Mixer.Count("POST", "/composition/columns/add"), 2u);
    EXPECT_EQ(L.Mixer.Count("PUT", "/composition/layers/2/clips/2"), 1u);
    EXPECT_NE(L.Settings().find("\"ResolumeLayerId\": \"" + L.Actor->ResolumeLayerId + "\""), std::string::npos);
    EXPECT_EQ(L.Actor->LastClipId, "");
    EXPECT_FALSE(L.Actor->bResolumeImportRunning);
}

// Requests of one clip run side by side: the next clip, and the final "done", wait until the
// mixer has answered every one of them, so the last clip is named when the import says so.
TEST(MixerImport, TheChainGoesOnOnlyOnceEveryRequestOfAClipIsAnswered)
{
    FMixerLink L;
    for (const char* Name : {"Uno", "Dos"})
        QivTest::AddScenePreset(*L.Actor, Name);
    // The composition has no layers at first, so the scene layer is number 1. The held request is
    // the one that names the second and last clip.
    L.Mixer.SetAnswer("/composition/layers/1/clips/2", FFakeMixer::EAnswer::Slow, 1, "PUT");
    L.Actor->InstallWireEffects();
    ASSERT_TRUE(L.Run([&] { return L.Mixer.Count("PUT", "/composition/layers/1/clips/2") > 0; }));
    // The import asks for /product once more when it is done, so this count shows whether the
    // chain has moved on to its end.
    const size_t Products = L.Mixer.Count("GET", "/product");
    // Held for a while (well inside the request's own timeout): nothing may move on meanwhile.
    const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    // Frames keep running during the hold. Blocking the thread instead would stop the chain by
    // itself and prove nothing.
    ASSERT_TRUE(L.Run([&] { return std::chrono::steady_clock::now() >= Until; }));
    EXPECT_TRUE(L.Actor->bResolumeImportRunning);
    EXPECT_EQ(L.Mixer.Count("GET", "/product"), Products);

    L.Mixer.ReleaseSlow();
    ASSERT_TRUE(L.Run([&] { return !L.Actor->bResolumeImportRunning; }));
    EXPECT_EQ(L.Actor->StatusText.rfind("Listo: 2 escenas", 0), 0u) << L.Actor->StatusText;
    EXPECT_EQ(L.Mixer.Count("GET", "/product"), Products + 1);
    L.Mixer.With([](FFakeMixer::FComposition& C) { EXPECT_EQ(C.Layers.back().Clips[1].Name, "Dos"); });
}

// A layer of that name (or that id) is reused as it is; clips after the scenes' are cleared
// only when they carry a scene effect.
TEST(MixerImport, ReusesTheLayerAndClearsSurplusSceneClips)
{
    // One round finds the layer by its name, written in other letter case. The other finds it by
    // the stored id, under a name that does not match at all.
    for (const bool bById : {false, true}) {
        FMixerLink L;
        for (const char* Name : {"Uno", "Dos"})
            QivTest::AddScenePreset(*L.Actor, Name);
        L.Actor->SpoutOutName = "Salida Ñ 2";
        L.Mixer.Sources.push_back({"Salida Ñ 2", "SPOUT_Salida Ñ 2"});
        L.Mixer.AddLayer("Fondo", 5);
        // AddLayer gives a place counted from 0, while the mixer's paths count from 1: "Fondo" is
        // at 0, this layer at 1, hence number 2.
        const size_t Layer = L.Mixer.AddLayer(bById ? "Renamed by the performer" : "v-yÖ scenes", 5) + 1;
        // Clip 4 is left over from an earlier import with more scenes. Clip 5, filled in below,
        // holds a plain Blur and a name given by the performer, so it must survive.
        L.Mixer.PutSceneEffect(Layer, 4, "VYO Viejo", 4);
        L.Mixer.With([&](FFakeMixer::FComposition& C) {
            C.Layers[Layer - 1].Clips[4].Effects.push_back({"Blur"});
            C.Layers[Layer - 1].Clips[4].Name = "mine";
            if (bById)
                L.Actor->ResolumeLayerId = std::to_string(C.Layers[Layer - 1].Id);
        });

        ASSERT_TRUE(L.Import()) << bById;
        EXPECT_EQ(L.Actor->StatusText.rfind("Listo: 2 escenas", 0), 0u) << L.Actor->StatusText;
        EXPECT_EQ(L.Actor->ResolumeLayerIndex, 2);
        // With two scenes, clips 3 to 5 lie beyond them. Clip 3 is empty and clip 5 has no scene
        // effect, which leaves just 4.
        EXPECT_EQ(L.Actor->SurplusClipIndices, std::vector<int32_t>{4});
        EXPECT_EQ(L.Mixer.Count("POST", "/layers/add"), 0u);
        // The five columns already there are enough for two scenes.
        EXPECT_EQ(L.Mixer.Count("POST", "/columns/add"), 0u);
        EXPECT_EQ(L.Mixer.Count("PUT", "/composition/layers/2"), 2u) << "the two clip names, no layer rename";
        EXPECT_EQ(L.Mixer.Count("POST", "/composition/layers/2/clips/4/clear"), 1u);
        EXPECT_EQ(L.Mixer.Count("POST", "/composition/layers/2/clips/5/clear"), 0u);
        L.Mixer.With([&](FFakeMixer::FComposition& C) {
            const FFakeMixer::FLayer& Reused = C.Layers[Layer - 1];
            // A new layer is set to Alpha; a reused one keeps the blend mode it had.
            EXPECT_EQ(Reused.BlendMode, "Add");
            EXPECT_TRUE(Reused.Clips[3].Effects.empty());
            EXPECT_EQ(Reused.Clips[4].Name, "mine");
            EXPECT_EQ(Reused.Clips[0].Source, "Salida Ñ 2");
        });
        for (const FFakeMixer::FRequest& R : L.Mixer.Requests()) {
            if (Engine::EndsWithIgnoreCase(R.Path, "/open")) {
                // Encoded byte by byte in UTF-8: the Ñ gives %C3%91 and each space %20.
                EXPECT_EQ(R.Body, "source:///video/Salida%20%C3%91%202");
            }
        }
    }
}

// Every way the chain ends early, with its status text; the import flag is down afterwards.
TEST(MixerImport, FailuresEndTheImportWithTheirText)
{
    using A = FFakeMixer::EAnswer;
    // Check is left null where the status text says enough. Where a wait runs out, it counts the
    // requests, which pins how long the import keeps asking: 16 times for a source that is never
    // listed.
    const struct {
        const char* Name;
        std::function<void(FMixerLink&)> Prepare;
        const char* Status;
        std::function<void(FMixerLink&)> Check;
    } Cases[] = {
        {"source never listed", [](FMixerLink& L) { L.Mixer.Sources.clear(); },
         "Resolume: Arena no ve la salida Spout \"V-YO Rudodidu\". Revisá que Spout esté activo en Arena (Preferences > Video).",
         [](FMixerLink& L) { EXPECT_EQ(L.Mixer.Count("GET", "/sources"), 16u); }},
        {"composition not JSON", [](FMixerLink& L) { L.Mixer.SetAnswer("/composition", A::NotJson); },
         "Resolume: no pude leer la composición", nullptr},
        {"layer add refused", [](FMixerLink& L) { L.Mixer.SetAnswer("/layers/add", A::Error500); },
         "Resolume: no pude crear la capa (HTTP 500)", nullptr},
        {"column add refused", [](FMixerLink& L) { L.Mixer.SetAnswer("/columns/add", A::Error500); },
         "Resolume: no pude agregar columnas (HTTP 500)", nullptr},
        {"clip open refused", [](FMixerLink& L) { L.Mixer.SetAnswer("/open", A::Error500); },
         "Resolume: Arena no encontró la fuente Spout \"V-YO Rudodidu\" (HTTP 500). Revisá que la salida esté activa.",
         nullptr},
        {"clip open unanswered", [](FMixerLink& L) { L.Mixer.SetAnswer("/open", A::Drop); },
         "Resolume: Arena no encontró la fuente Spout \"V-YO Rudodidu\" (HTTP 0). Revisá que la salida esté activa.",
         nullptr},
        {"effect add refused", [](FMixerLink& L) { L.Mixer.SetAnswer("/effects/video/add", A::Error500); },
         "Resolume: no pude agregar el efecto effect:///video/VYOScene (HTTP 500)", nullptr},
        {"effect never on the clip",
         [](FMixerLink& L) {
             // A refused add ends the import at once with its HTTP code. A dropped one has no
             // code, and the effect may still be loading, so the clip is asked for again and again
             // until the wait runs out. The status then carries no code.
             L.Mixer.bAddedEffectsLoad = false;
             L.Mixer.SetAnswer("/effects/video/add", A::Drop);
         },
         "Resolume: no pude agregar el efecto effect:///video/VYOScene",
         [](FMixerLink& L) { EXPECT_EQ(L.Mixer.Count("GET", "/composition/layers/1/clips/1"), 91u); }},
        {"mixer gone while the effect loads",
         [](FMixerLink& L) {
             // Here the clip requests go unanswered as well. The wait gives up after 3 of them
             // instead of going through the 91 of the case above.
             L.Mixer.SetAnswer("/effects/video/add", A::Drop);
             L.Mixer.SetAnswer("/clips/1", A::Drop, -1, "GET");
         },
         "Resolume: no pude agregar el efecto effect:///video/VYOScene",
         [](FMixerLink& L) { EXPECT_EQ(L.Mixer.Count("GET", "/composition/layers/1/clips/1"), 3u); }},
    };
    for (const auto& C : Cases) {
        FMixerLink L;
        QivTest::AddScenePreset(*L.Actor, "Uno");
        C.Prepare(L);
        // True means only that the import has ended, whether well or badly; the status text tells
        // which.
        ASSERT_TRUE(L.Import()) << C.Name;
        EXPECT_EQ(L.Actor->StatusText, C.Status) << C.Name;
        if (C.Check)
            C.Check(L);
    }
}

// An effect add that the mixer takes longer than 4 seconds to answer: the clip is watched until
// the effect shows, and the import goes on.
TEST(MixerImport, SlowEffectAddIsWaitedForOnTheClip)
{
    FMixerLink L;
    QivTest::AddScenePreset(*L.Actor, "Uno");
    // The answer is never released, so the add runs into its 4 second timeout. The fake has put
    // the effect on the clip all the same, and watching the clip finds it there.
    L.Mixer.SetAnswer("/effects/video/add", FFakeMixer::EAnswer::Slow, 1);
    Engine::FLogCapture Log;
    ASSERT_TRUE(L.Import());
    EXPECT_TRUE(Log.Contains("Resolume: esperando el efecto effect:///video/VYOScene..."));
    EXPECT_EQ(L.Actor->StatusText.rfind("Listo: 1 escenas", 0), 0u) << L.Actor->StatusText;
    // The parameter is set after the effect has been found, so the value 1 shows that the chain
    // picked up where it had stopped.
    L.Mixer.With([](FFakeMixer::FComposition& C) { EXPECT_EQ(C.Layers.back().Clips[0].Effects[0].Params[0].Value, 1); });
}

// A stop cuts the chain: none of the link's timers is left to fire.
TEST(MixerImport, EndPlayClearsEveryTimerOfTheLink)
{
    FMixerLink L;
    QivTest::AddScenePreset(*L.Actor, "Uno");
    // Without a patch folder the effect is never listed, which keeps the import in its retry wait
    // with that timer running.
    L.Mixer.PatchFolder.clear();
    L.Actor->InstallWireEffects();
    ASSERT_TRUE(L.Run([&] { return L.World.GetTimerManager().IsTimerActive(L.Actor->ResolumeRetryTimer); }));

    FMixerLink Effect;
    QivTest::AddScenePreset(*Effect.Actor, "Uno");
    // An add without an answer and an effect that never shows keep the second link in its other
    // wait, the one on the clip.
    Effect.Mixer.bAddedEffectsLoad = false;
    Effect.Mixer.SetAnswer("/effects/video/add", FFakeMixer::EAnswer::Drop);
    Effect.Actor->InstallWireEffects();
    ASSERT_TRUE(Effect.Run([&] { return Effect.World.GetTimerManager().IsTimerActive(Effect.Actor->EffectPollTimer); }));

    // Both links are stopped in mid-wait, so each of the two timers was seen active before it is
    // checked as cleared.
    for (FMixerLink* Link : {&L, &Effect}) {
        Link->Actor->EndPlay(EEndPlayReason::Quit);
        Engine::FTimerManager& Timers = Link->World.GetTimerManager();
        EXPECT_FALSE(Timers.IsTimerActive(Link->Actor->ResolumeRetryTimer));
        EXPECT_FALSE(Timers.IsTimerActive(Link->Actor->EffectPollTimer));
        // The pending poll is dropped along with its timer, so nothing is left to resume the chain
        // later.
        EXPECT_FALSE(Link->Actor->PendingEffectPoll);
    }
}

TEST(MixerImport, FileUrisEncodeEveryPiece)
{
    // Each piece between slashes is encoded alone, so the slashes stay while # becomes %23 and ?
    // becomes %3F; left as they are, those two would end the path. Empty pieces vanish, which
    // turns "//srv//a b" into "/srv/a%20b", and dot pieces are resolved: "/x/./y/../z.png" gives
    // "/x/z.png".
    const struct {
        const char* Path;
        const char* Uri;
    } Cases[] = {
        {"/home/ana/V-YÖ Rudodidu/Thumbs/scene_001.png", "file:///home/ana/V-Y%C3%96%20Rudodidu/Thumbs/scene_001.png"},
        {"//srv//a b/#1?.png", "file:///srv/a%20b/%231%3F.png"},
        {"/x/./y/../z.png", "file:///x/z.png"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(ARezIvirActor::PathToFileUri(C.Path), C.Uri) << C.Path;
    // A relative path is taken from the current folder, since a file URI needs an absolute one.
    const std::string Relative = ARezIvirActor::PathToFileUri("Thumbs/a.png");
    EXPECT_EQ(Relative, ARezIvirActor::PathToFileUri((fs::current_path() / "Thumbs/a.png").string()));
}

} // namespace
