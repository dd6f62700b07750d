/*
 * Drives the engine's main loop inside the test process and checks the order in which things
 * happen. An actor and the render commands it enqueues write to one shared journal, which is
 * compared as a whole after Run returns. The journal outlives a run, so it has to be cleared
 * before the next one starts. Frame steps are tested without Run, by calling RunFrame on a local
 * world.
 */
#include "Engine/Launch/Launch.h"
#include "Engine/Render/Render.h"
#include "Engine/Scene/Actor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

// A function-local static can be reached from the actor, its render command and the test without
// passing a reference around.
std::vector<std::string>& Journal()
{
    static std::vector<std::string> J;
    return J;
}

// Records its lifecycle; asks to exit after a number of ticks (or raises a signal).
class ARecordingActor : public AActor {
public:
    ARecordingActor(int InExitAfter, int InSignal) : AActor("Recorder"), ExitAfter(InExitAfter), Signal(InSignal)
    {
        // The exit is triggered from Tick, so a run depends on this actor being ticked.
        PrimaryActorTick.bCanEverTick = true;
    }
    void BeginPlay() override
    {
        AActor::BeginPlay();
        Journal().push_back("BeginPlay");
    }
    void Tick(float DeltaSeconds) override
    {
        Journal().push_back("Tick");
        // The entry is written when the command executes, not when it is enqueued. It has to
        // appear after this frame's "Tick" and before the next one.
        Engine::Render::EnqueueRenderCommand([] { Journal().push_back("Render"); });
        // Equality makes this fire once, at the chosen tick. With ExitAfter 3, the third frame
        // still has to finish its render command before play ends.
        if (++Ticks == ExitAfter) {
            if (Signal != 0) {
                // raise returns after the handler has run. The launch code must have a handler
                // installed by then, or the default action would end the test process.
                std::raise(Signal);
            } else {
                Engine::Launch::RequestExit("test");
            }
        }
    }
    void EndPlay(EEndPlayReason Reason) override
    {
        // Any reason other than Quit is logged as plain "EndPlay", which makes the journal
        // comparison fail.
        Journal().push_back(Reason == EEndPlayReason::Quit ? "EndPlay(Quit)" : "EndPlay");
        AActor::EndPlay(Reason);
    }
    void BeginDestroy() override { Journal().push_back("BeginDestroy"); }

private:
    int ExitAfter;
    int Signal;
    int Ticks = 0;
};

int RunWith(int ExitAfter, int Signal)
{
    Journal().clear();
    // Arguments are writable arrays because Argv holds plain char pointers, as in main.
    char Name[] = "prog";
    char Arg[] = "-RenderOffscreen";
    char* Argv[] = {Name, Arg};
    Engine::Launch::FStartup Startup;
    Startup.ProjectName = "LaunchTest";
    Startup.LoadMap = [=](UWorld& World) { World.AddActor(std::make_unique<ARecordingActor>(ExitAfter, Signal)); };
    Engine::Launch::SetMaxFps(1000.f);
    return Engine::Launch::Run(2, Argv, Startup);
}

// Exit by request and by SIGINT/SIGTERM each end the run normally, with the frame's steps in order.
TEST(Launch, EveryWayOutEndsPlayThenDestroys)
{
    // Zero is not raised as a signal; it selects the RequestExit path in the actor.
    const int Signals[] = {0, SIGINT, SIGTERM};
    for (int Signal : Signals) {
        ASSERT_EQ(RunWith(3, Signal), 0) << Signal;
        const std::vector<std::string> Expected = {"BeginPlay", "Tick", "Render", "Tick", "Render", "Tick", "Render",
                                                   "EndPlay(Quit)", "BeginDestroy"};
        EXPECT_EQ(Journal(), Expected) << "signal " << Signal;
        EXPECT_EQ(Engine::Launch::GetGameWorld(), nullptr);
    }
}

TEST(Launch, FrameStepsRunInStageOrder)
{
    UWorld World;
    std::vector<std::string> Order;
    using Engine::Launch::EFrameStage;
    // The steps are added in the order present, input, render, ui, so the expected result can come
    // only from sorting by stage.
    const int A = Engine::Launch::AddFrameStep(EFrameStage::Present, [&](float) { Order.push_back("present"); });
    const int B = Engine::Launch::AddFrameStep(EFrameStage::Input, [&](float) { Order.push_back("input"); });
    const int C = Engine::Launch::AddFrameStep(EFrameStage::Render, [&](float) {
        Order.push_back("render");
        // The command must run after the render step and before the present step.
        Engine::Render::EnqueueRenderCommand([&] { Order.push_back("command"); });
    });
    const int D = Engine::Launch::AddFrameStep(EFrameStage::Ui, [&](float) { Order.push_back("ui"); });
    Engine::Launch::RunFrame(World, 0.016f);
    // The callbacks hold references to Order and must be gone before the test returns. The second
    // RunFrame proves the removal: it must add nothing to Order.
    Engine::Launch::RemoveFrameStep(A);
    Engine::Launch::RemoveFrameStep(B);
    Engine::Launch::RemoveFrameStep(C);
    Engine::Launch::RemoveFrameStep(D);
    Engine::Launch::RunFrame(World, 0.016f);
    const std::vector<std::string> Expected = {"input", "ui", "render", "command", "present"};
    EXPECT_EQ(Order, Expected);
}

} // namespace
