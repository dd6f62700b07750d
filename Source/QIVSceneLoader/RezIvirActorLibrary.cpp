// Scene actor: the data folders of the scene library.
#include "RezIvirActor.h"

#include "Engine/Core/CommandLine.h"
#include "Engine/Core/Files.h"
#include "Engine/Core/Paths.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// The result ends in a slash even for an empty path, so callers can append a folder name directly.
std::string DocumentsFolderText()
{
    std::string Text = Engine::Paths::NormalizePathText(Engine::Paths::DocumentsDir().string());
    if (Text.empty() || Text.back() != '/')
        Text += '/';
    return Text;
}

} // namespace

std::string ARezIvirActor::GetDataRoot()
{
    // A non-empty command line value wins outright; the older folder is then neither looked for
    // nor copied.
    if (const auto Given = Engine::CommandLine::Value("VyoDataRoot="); Given && !Given->empty())
        return *Given;

    const std::string Documents = DocumentsFolderText();
    const std::string Root = Documents + "V-YÖ Rudodidu";
    // An older data folder is copied once per run into a data root that does not exist yet.
    static bool bOlderRootChecked = false;
    if (!bOlderRootChecked) {
        // Set before the copy, so a copy that fails is not tried again in this run.
        bOlderRootChecked = true;
        const fs::path Older = Documents + "QIV Rudodidu";
        std::error_code Error;
        if (!fs::is_directory(Root, Error) && fs::is_directory(Older, Error))
            Engine::Files::CopyTree(Older, Root, false);
    }
    return Root;
}

std::string ARezIvirActor::GetDataDir() { return GetDataRoot(); }

std::string ARezIvirActor::GetScenesFolder()
{
    return ScenesFolder.empty() ? GetDataRoot() + "/Scenes" : ScenesFolder;
}

std::string ARezIvirActor::GetScenePath(int32_t Index) const
{
    // Must pass before the casts below, since a negative index would turn into a huge subscript.
    if (!IsScenePreset(Index))
        return {};
    // The preset stores the position of its scene in SceneDefinitions, hence the two lookups.
    return SceneDefinitions[static_cast<size_t>(Presets[static_cast<size_t>(Index)].CustomScene)].FilePath;
}
