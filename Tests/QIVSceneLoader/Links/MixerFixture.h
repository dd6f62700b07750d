// The scene actor in a game world, without presets, pointed at a fake mixer of its own, with a patch folder and a
// settings file of its own; Run drives the frames (game-thread tasks, world timers and, when
// asked, the layer poll) until a condition holds.
#pragma once

#include "ActorFixture.h"
#include "Fakes/FakeMixer.h"
#include "Fakes/ScopedEnv.h"
#include "Fakes/WaitUntil.h"
#include "Sandbox.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Threads.h"
#include "Engine/Scene/Actor.h"

#include <filesystem>
#include <functional>
#include <string>

namespace QivTest {

struct FMixerLink {
    FMixerLink() : Documents("XDG_DOCUMENTS_DIR", MakeTempDir("documents").string())
    {
        Actor = static_cast<ARezIvirActor*>(World.AddActor(std::make_unique<ARezIvirActor>()));
        Actor->Presets.clear();   // each test adds the scenes it imports
        Actor->ResolumeHost = "127.0.0.1";
        Actor->ResolumePort = Mixer.Port();
        Actor->SettingsPath = (MakeTempDir("saved") / "VYOLauncher_Settings.json").string();
        Mixer.PatchFolder = ARezIvirActor::GetWirePatchFolder();
        Mixer.Sources = {{"V-YO Rudodidu", "SPOUT_V-YO Rudodidu"}, {"Cámara", "SPOUT_Cámara"}};
        Mixer.Effects = {{"Blur", "A1"}, {"Transform", "A2"}};
    }
    ~FMixerLink() { SetEnglish(false); }

    // Frames of Step world seconds until Done holds (false after a generous real-time limit).
    bool Run(const std::function<bool()>& Done, float Step = 0.05f)
    {
        return WaitUntil([&] {
            Engine::GameThreadTasks().PumpGameThread();
            if (Done())
                return true;
            World.AdvanceTime(Step);
            WorldSeconds += Step;
            if (bPolling)
                Actor->PollSceneLayer(Step);
            return false;
        }, std::chrono::seconds(120));
    }

    // Runs the import to its end; false when it did not end.
    bool Import()
    {
        Actor->InstallWireEffects();
        return Run([&] { return !Actor->bResolumeImportRunning; });
    }

    std::string Settings() const
    {
        std::string Text;
        Engine::Files::ReadText(Actor->SettingsPath, Text);
        return Text;
    }

    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(Mixer.Port()) + "/api/v1"; }

    FScopedEnv Documents;       // the mixer's patch folder lives under it
    FFakeMixer Mixer;
    UWorld World{EWorldType::Game};
    ARezIvirActor* Actor = nullptr;
    bool bPolling = false;
    double WorldSeconds = 0;
};

} // namespace QivTest
