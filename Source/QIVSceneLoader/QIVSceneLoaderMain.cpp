// The program: the start-up map is one scene actor with the map's values.
#include "Engine/Launch/Launch.h"
#include "Engine/Scene/Actor.h"
#include "Engine/Ui/Ui.h"
#include "Scene/RezIvirActor.h"

#include <cstdlib>
#include <memory>

int main(int Argc, char** Argv)
{
    Engine::Launch::FStartup Startup;
    Startup.ProjectName = "QIVSceneLoader";
    Startup.LoadMap = [](UWorld& World) {
        // Only for tests that click into the window: where the interface's items are.
        if (const char* File = std::getenv("QIV_UI_ITEM_RECTS"); File && *File) {
            Engine::Ui::SetItemRectFile(File);
        }
        auto Actor = std::make_unique<ARezIvirActor>();
        ApplyStartupMap(*Actor);
        World.AddActor(std::move(Actor));
    };
    return Engine::Launch::Run(Argc, Argv, Startup);
}
