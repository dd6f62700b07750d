// The program: the start-up map is one scene actor with the map's values.
#include "Engine/Launch/Launch.h"
#include "Engine/Scene/Actor.h"
#include "Scene/RezIvirActor.h"

#include <memory>

int main(int Argc, char** Argv)
{
    Engine::Launch::FStartup Startup;
    Startup.ProjectName = "QIVSceneLoader";
    Startup.LoadMap = [](UWorld& World) {
        auto Actor = std::make_unique<ARezIvirActor>();
        ApplyStartupMap(*Actor);
        World.AddActor(std::move(Actor));
    };
    return Engine::Launch::Run(Argc, Argv, Startup);
}
