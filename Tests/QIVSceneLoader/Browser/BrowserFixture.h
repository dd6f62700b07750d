// A browser widget on a constructed actor, and frames of it painted without a window, with the
// mouse where a test puts it.
#pragma once

#include "ActorFixture.h"

#include "Browser/VJBrowserWidget.h"
#include "Scene/RezIvirActor.h"

#include "Engine/Core/CommandLine.h"
#include "Engine/Ui/Ui.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>

namespace QivTest {

class BrowserTest : public ActorTest {
protected:
    BrowserTest() { Ui.SetNamingItems(true); }

    void TearDown() override
    {
        Engine::CommandLine::Set(SavedLine);
        ActorTest::TearDown();
    }

    // A widget on the actor, constructed with these switches on the command line.
    std::shared_ptr<SQivVJBrowser> MakeWidget(const std::string& Switches = {})
    {
        Engine::CommandLine::Set(SavedLine + " " + Switches);
        auto Widget = std::make_shared<SQivVJBrowser>();
        Widget->Construct({Actor->GetWeakSelf()});
        Engine::CommandLine::Set(SavedLine);
        return Widget;
    }

    // One frame of the widget at Size, the mouse at Mouse with the left button as given.
    void Paint(SQivVJBrowser& Widget, ImVec2 Size = {1280, 720}, ImVec2 Mouse = {-FLT_MAX, -FLT_MAX}, bool bLeft = false)
    {
        ImGuiIO& IO = Ui.GetIO();
        IO.MousePos = Mouse;
        IO.MouseDown[0] = bLeft;
        Ui.BeginFrame(Size, 1.f / 60.f);
        Engine::Ui::PaintWidget(Widget, Engine::Ui::FRect{0, 0, Size.x, Size.y});
        Ui.EndFrame();
    }

    // Hover, press and release at the middle of a named item, one frame each.
    void ClickItem(SQivVJBrowser& Widget, const std::string& Name, ImVec2 Size = {1280, 720})
    {
        const ImVec2 At = Rect(Name).Center();
        Paint(Widget, Size, At);
        Paint(Widget, Size, At, true);
        Paint(Widget, Size, At);
    }

    Engine::Ui::FRect Rect(const std::string& Name) const
    {
        const auto Found = Ui.GetItemRects().find(Name);
        EXPECT_NE(Found, Ui.GetItemRects().end()) << Name << " was not painted";
        return Found != Ui.GetItemRects().end() ? Found->second : Engine::Ui::FRect{};
    }

    Engine::Ui::FContext Ui;
    const std::string SavedLine = Engine::CommandLine::Get();
};

} // namespace QivTest
