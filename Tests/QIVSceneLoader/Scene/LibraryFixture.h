// An actor whose scene library lives in temporary folders: its own scenes folder (or the
// sandbox's default one), an empty seed folder unless a test fills it, and a settings file.
#pragma once

#include "ActorFixture.h"
#include "Sandbox.h"

#include "Engine/Core/Files.h"
#include "Engine/Core/Paths.h"
#include "Engine/Core/Strings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace QivTest {

namespace fs = std::filesystem;

class LibraryTest : public ActorTest {
protected:
    void SetUp() override
    {
        Content = MakeTempDir("content");
        Seeds = Content / "NonAssets" / "SeedScenes";
        Engine::Paths::SetContentDirOverride(Content);
        Scenes = MakeTempDir("scenes");
        Actor->ScenesFolder = Scenes.string();
        Actor->SettingsPath = (MakeTempDir("saved") / "VYOLauncher_Settings.json").string();
    }

    void TearDown() override
    {
        Engine::Paths::SetContentDirOverride({});
        ActorTest::TearDown();
    }

    // A valid scene file named Name with one element; Extra is spliced into the root object.
    static std::string SceneText(const std::string& Name, const std::string& Extra = {})
    {
        return "{\"format\": \"vyoscene\", \"name\": \"" + Name + "\"" + Extra +
               ", \"elements\": [{\"shape\": \"cube\"}, {\"shape\": \"sphere\"}]}";
    }

    static fs::path WriteFile(const fs::path& Path, const std::string& Text)
    {
        EXPECT_TRUE(Engine::Files::WriteText(Path, Text)) << Path;
        return Path;
    }

    static fs::path WriteScene(const fs::path& Path, const std::string& Name, const std::string& Extra = {})
    {
        return WriteFile(Path, SceneText(Name, Extra));
    }

    std::vector<std::string> PresetNames() const
    {
        std::vector<std::string> Names;
        for (const CubeScenePreset& Preset : Actor->Presets)
            Names.push_back(Preset.Name);
        return Names;
    }

    // Index of the first preset with this name, or -1.
    int32_t FindPreset(const std::string& Name) const
    {
        for (size_t Index = 0; Index < Actor->Presets.size(); ++Index) {
            if (Actor->Presets[Index].Name == Name)
                return int32_t(Index);
        }
        return -1;
    }

    fs::path Content;
    fs::path Seeds;
    fs::path Scenes;
};

} // namespace QivTest
