// One UI pass of a browser widget as the program runs it each frame: its tick, then a new frame
// painted to its draw data; the benchmark loop over it, with the frame's vertex count shown.
#pragma once

#include "Browser/VJBrowserWidget.h"

#include "Engine/Ui/Ui.h"

#include <benchmark/benchmark.h>

namespace QivBench {

inline void RunBrowserUiPasses(benchmark::State& State, SQivVJBrowser& Widget, ImVec2 Screen)
{
    Engine::Ui::FContext Ui;
    int64_t Vertices = 0;
    for (auto _ : State) {
        Widget.Tick(1.f / 60.f);
        Ui.BeginFrame(Screen, 1.f / 60.f);
        Engine::Ui::PaintWidget(Widget, Engine::Ui::FRect{0, 0, Screen.x, Screen.y});
        const ImDrawData* Data = Ui.EndFrame();
        Vertices = Data->TotalVtxCount;
        benchmark::DoNotOptimize(Vertices);
    }
    State.counters["vertices"] = double(Vertices);
}

} // namespace QivBench
