// The settings panel and the Mapping tab in the program's window under Xvfb: the panel over the
// dim layer, a port typed and applied that a real datagram then reaches and that the settings
// file keeps, English switched on and saved, a binding learnt from a MAP button and a key, and
// the restore question answered No (a fake zenity) leaving the settings file as it was.
#include "BrowserWindow.h"

#include "Engine/Shell/FakePrograms.h"

#include "Fakes/OscPacketBuilder.h"

namespace {

using namespace QivTest;

// The port the performer types: 7002 unless something here holds it already.
uint16_t PortToType()
{
    std::string Error;
    if (FUdpSocket::Open({"Probe", {FIPv4Address::Loopback(), 7002}, 0}, Error)) {
        return 7002;
    }
    return FreeLoopbackPort();
}

using SettingsPanelWindowTest = BrowserWindowFixture;

TEST_F(SettingsPanelWindowTest, PortTypedInThePanelListensAndIsSaved)
{
    Start("{}", {"-QivOpenSettings"});
    ASSERT_TRUE(WaitUntil([&] { return ReadItems() && ItemsByName.count("settings:osc_port"); }, 30s)) << ItemFile;
    FImage Shot;
    ASSERT_TRUE(Shoot(Shot, "panel"));
    const FBox Panel = Item("settings_panel");
    EXPECT_EQ(Panel.W, 820);
    EXPECT_EQ(Panel.H, 720) << "never taller than the window";
    EXPECT_EQ(Panel.X, (1280 - 820) / 2);
    // The panel's own colour (linear 0.05), and the grid beside it dimmed from 28 to about 11.
    EXPECT_NEAR(MostCommon(Shot, Panel).R, 63, 4) << Shots;
    const FBox Grid = Item("grid");
    const FRgb Dimmed = MostCommon(Shot, FBox{Grid.X, Grid.Y, Panel.X - Grid.X, Grid.H});
    EXPECT_LT(Dimmed.R, 18) << Shots;

    const uint16_t Port = PortToType();
    ASSERT_NE(Port, 0);
    TypeInto("settings:osc_port", std::to_string(Port));
    Click("settings:apply_port");
    ASSERT_TRUE(Program->WaitForOutput(Engine::Format("OSC escuchando en 127.0.0.1:%d", Port), 60s)) << Program->Output();

    // A datagram to the new port moves a parameter: Drive, whose button shows once the panel is
    // closed.
    Click("close_settings");
    FLoopbackSender Sender;
    FImage Driven;
    EXPECT_TRUE(WaitUntil(
        [&] {
            Sender.Send(FOscMessageBuilder("/zozuvade/Drive").Float(1.f).Bytes(), Port);
            return Shoot(Driven, "driven") && IsOrange(MostCommon(Driven, Item("drive")));
        },
        60s))
        << Shots;
    Stop();
    EXPECT_NE(ReadSettings().find(Engine::Format("\"OscPort\": %d", Port)), std::string::npos) << ReadSettings();
}

TEST_F(SettingsPanelWindowTest, EnglishSwitchesTheLabelsAndIsSaved)
{
    Start("{}", {"-QivOpenSettings"});
    ASSERT_TRUE(WaitUntil([&] { return ReadItems() && ItemsByName.count("settings:english"); }, 30s)) << ItemFile;
    const int MappingTab = Item("tab:5").W;   // "Mapeo"
    ScrollInto("settings:english", "settings_body");
    Click("settings:english");
    // The widget is rebuilt in English, closed: the tab reads "Mapping", a wider button.
    EXPECT_TRUE(WaitUntil([&] { return ReadItems() && !ItemsByName.count("settings_panel") && Item("tab:5").W > MappingTab; }, 60s))
        << ItemFile;
    EXPECT_TRUE(WaitUntil([&] { return ReadSettings().find("\"English\": true") != std::string::npos; }, 30s)) << ReadSettings();
    Stop();
    EXPECT_NE(ReadSettings().find("\"English\": true"), std::string::npos);
}

TEST_F(SettingsPanelWindowTest, MapClickThenAKeyAddsTheBinding)
{
    Start("{}", {"QivTab=5"});
    ASSERT_TRUE(WaitUntil([&] { return ReadItems() && ItemsByName.count("map:action:random"); }, 30s)) << ItemFile;
    ASSERT_EQ(ItemsByName.count("mapping:source:key:J"), 0u);
    Click("map:action:random");
    // The learn banner pushes the page down while it shows; the key ends the learning.
    ASSERT_TRUE(WaitUntil([&] { return ReadItems() && ItemsByName.count("banner"); }, 30s)) << ItemFile;
    Keys({"j"});
    EXPECT_TRUE(WaitUntil([&] { return ReadItems() && !ItemsByName.count("banner"); }, 60s)) << ItemFile;
    EXPECT_TRUE(WaitUntil([&] { return ReadSettings().find("\"key:J\": \"action:random\"") != std::string::npos; }, 30s))
        << ReadSettings();
    // The current bindings, under the actions, list it.
    EXPECT_TRUE(ScrollInto("mapping:source:key:J", "pages")) << ItemFile;
}

TEST_F(SettingsPanelWindowTest, RestoreDefaultsAnsweredNoLeavesTheFileAsItWas)
{
    FFakePrograms Programs;
    Programs.AddRecorder("zenity");   // answers every question No
    Start("{\"key:Q\": \"action:next\"}", {"-QivOpenSettings"});
    ASSERT_TRUE(WaitUntil([&] { return ReadItems() && ItemsByName.count("settings:restore_defaults"); }, 30s)) << ItemFile;
    const std::string Before = ReadSettings();
    ASSERT_FALSE(Before.empty());
    ScrollInto("settings:restore_defaults", "settings_body");
    Click("settings:restore_defaults");
    ASSERT_TRUE(WaitUntil([&] { return Programs.Calls("zenity") == 1; }, 60s));
    // The answer is handled once the panel takes the next click: it closes.
    Click("close_settings");
    ASSERT_TRUE(WaitUntil([&] { return ReadItems() && !ItemsByName.count("settings_panel"); }, 60s)) << ItemFile;
    EXPECT_EQ(ReadSettings(), Before);
    const std::vector<std::string> Asked = Programs.Call("zenity", 1);
    EXPECT_NE(std::find(Asked.begin(), Asked.end(), "--question"), Asked.end());
}

} // namespace
