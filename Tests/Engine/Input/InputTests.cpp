/*
 * Checks how the input router turns SDL events into named keys and axis values, offers them to a
 * chain of processors, and hands what nobody consumed to the UI handler. FRecorder stands in the
 * chain and writes each call as a line of text into a shared list, while the fixture collects the
 * types of the events that reach the UI; comparing the two lists shows where an event went.
 * Keyboard tests mostly feed hand-made events straight to ProcessEvent. Gamepad tests set the
 * state of a virtual SDL device and pump, so their events take the route through SDL's queue.
 */
#include "Engine/Core/Log.h"
#include "Engine/Core/Strings.h"
#include "Engine/Input/Input.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Records what it is offered as "down:Name", "up:Name" or "axis:Name=value"; consumes what
// Consume says.
class FRecorder final : public IInputProcessor {
public:
    // Keeps a reference to the list and the bare name pointer, so both must outlive the recorder.
    // Several recorders can share one list, which then shows the order they were called in.
    explicit FRecorder(std::vector<std::string>& InSeen, const char* InName = "Recorder")
        : Seen(InSeen), Name(InName)
    {
    }

    bool HandleKeyDownEvent(FInputRouter&, const FKeyEvent& Event) override
    {
        // Kept as a copy, so a test can look at the event's details after ProcessEvent has
        // returned.
        LastKey = Event;
        return Note("down:" + Event.GetKey().GetName());
    }
    bool HandleKeyUpEvent(FInputRouter&, const FKeyEvent& Event) override
    {
        LastKey = Event;
        return Note("up:" + Event.GetKey().GetName());
    }
    bool HandleAnalogInputEvent(FInputRouter&, const FAnalogInputEvent& Event) override
    {
        LastAnalog = Event;
        // Two decimals keep the text comparable: a value a hair under 1 still reads 1.00.
        return Note(Engine::Format("axis:%s=%.2f", Event.GetKey().GetName().c_str(), Event.GetAnalogValue()));
    }
    // A tick is recorded like an event, but Consume's answer is dropped, since a tick cannot be
    // consumed.
    void Tick(float DeltaSeconds, FInputRouter&) override { Note(Engine::Format("tick:%.2f", DeltaSeconds)); }
    const char* GetDebugName() const override { return Name; }

    // Gets the text without the recorder's name, such as "down:R". The default consumes nothing,
    // so events travel on.
    std::function<bool(const std::string&)> Consume = [](const std::string&) { return false; };
    std::function<void()> OnEvent = [] {};
    FKeyEvent LastKey;
    FAnalogInputEvent LastAnalog;

private:
    // Records, then runs OnEvent, then asks Consume. The line is written first, so it is in the
    // list even if OnEvent changes the chain. OnEvent may unregister this recorder, so somebody
    // must still hold it until Consume has been called; in the fixture the Recorder member does.
    bool Note(const std::string& What)
    {
        Seen.push_back(std::string(Name) + " " + What);
        OnEvent();
        return Consume(What);
    }

    std::vector<std::string>& Seen;
    const char* Name;
};

// Scancode is the key's position and Keycode what the layout puts there; tests set them separately
// to imitate other layouts. The state field is kept in step with the event type.
SDL_Event MakeKey(Uint32 Type, SDL_Scancode Scancode, SDL_Keycode Keycode, Uint16 Mod = KMOD_NONE, bool bRepeat = false)
{
    SDL_Event Event{};
    Event.type = Type;
    Event.key.state = Type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    Event.key.repeat = bRepeat ? 1 : 0;
    Event.key.keysym.scancode = Scancode;
    Event.key.keysym.sym = Keycode;
    Event.key.keysym.mod = Mod;
    return Event;
}

class InputRouterTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string Error;
        // An ASSERT that fails in SetUp also keeps the test body from running, so no test works
        // with a router that did not start.
        ASSERT_TRUE(Router.Initialize(Error)) << Error;
        // The handler captures this, so the router must not call it once the fixture is gone.
        Router.SetUiEventHandler([this](const SDL_Event& Event) { UiEvents.push_back(Event.type); });
        // Registered before anything a test adds, so it comes first in the chain.
        Router.RegisterInputPreProcessor(Recorder);
    }

    // The order of these members matters. Recorder is built with a reference to Seen, so Seen
    // comes first; Router is last and therefore destroyed first, while the objects it may still
    // refer to exist.
    std::vector<std::string> Seen;
    std::vector<Uint32> UiEvents;
    std::shared_ptr<FRecorder> Recorder = std::make_shared<FRecorder>(Seen);
    FInputRouter Router;
};

TEST_F(InputRouterTest, KeysGetTheEngineNames)
{
    struct FCase {
        SDL_Scancode Scancode;
        SDL_Keycode Keycode;
        const char* Name;
        uint32_t Character;
        bool bModifier;
    };
    // Letters follow the layout: the key at Q's place that types a is "A". Digits follow the
    // position: the 1 key that types & is still "One". When the layout gives no Latin letter, the
    // position names the key, while the character stays what was typed. Both Enter keys share a
    // name, and Caps Lock does not count as a modifier.
    const FCase Cases[] = {
        {SDL_SCANCODE_A, SDLK_a, "A", 'a', false},
        {SDL_SCANCODE_Q, SDLK_a, "A", 'a', false},            // the layout decides letters
        {SDL_SCANCODE_F, 0x0430, "F", 0x0430, false},          // a layout without Latin letters
        {SDL_SCANCODE_R, SDLK_r, "R", 'r', false},
        {SDL_SCANCODE_1, SDLK_AMPERSAND, "One", '&', false},  // digits go by position
        {SDL_SCANCODE_9, SDLK_9, "Nine", '9', false},
        {SDL_SCANCODE_0, SDLK_0, "Zero", '0', false},
        {SDL_SCANCODE_SPACE, SDLK_SPACE, "SpaceBar", ' ', false},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, "Enter", 0, false},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, "Enter", 0, false},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, "Escape", 0, false},
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, "BackSpace", 0, false},
        {SDL_SCANCODE_TAB, SDLK_TAB, "Tab", 0, false},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, "Left", 0, false},
        {SDL_SCANCODE_RIGHT, SDLK_RIGHT, "Right", 0, false},
        {SDL_SCANCODE_UP, SDLK_UP, "Up", 0, false},
        {SDL_SCANCODE_DOWN, SDLK_DOWN, "Down", 0, false},
        {SDL_SCANCODE_F1, SDLK_F1, "F1", 0, false},
        {SDL_SCANCODE_F12, SDLK_F12, "F12", 0, false},
        {SDL_SCANCODE_DELETE, SDLK_DELETE, "Delete", 0, false},
        {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, "PageUp", 0, false},
        {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, "PageDown", 0, false},
        {SDL_SCANCODE_HOME, SDLK_HOME, "Home", 0, false},
        {SDL_SCANCODE_END, SDLK_END, "End", 0, false},
        {SDL_SCANCODE_KP_0, SDLK_KP_0, "NumPadZero", 0, false},
        {SDL_SCANCODE_KP_7, SDLK_KP_7, "NumPadSeven", 0, false},
        {SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, "Add", 0, false},
        {SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, "Multiply", 0, false},
        {SDL_SCANCODE_MINUS, SDLK_MINUS, "Hyphen", '-', false},
        {SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, "Tilde", '`', false},
        {SDL_SCANCODE_SLASH, SDLK_SLASH, "Slash", '/', false},
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, "LeftShift", 0, true},
        {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, "RightShift", 0, true},
        {SDL_SCANCODE_LCTRL, SDLK_LCTRL, "LeftControl", 0, true},
        {SDL_SCANCODE_RCTRL, SDLK_RCTRL, "RightControl", 0, true},
        {SDL_SCANCODE_LALT, SDLK_LALT, "LeftAlt", 0, true},
        {SDL_SCANCODE_RALT, SDLK_RALT, "RightAlt", 0, true},
        {SDL_SCANCODE_LGUI, SDLK_LGUI, "LeftCommand", 0, true},
        {SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, "CapsLock", 0, false},
    };
    for (const FCase& Case : Cases) {
        Seen.clear();
        Router.ProcessEvent(MakeKey(SDL_KEYDOWN, Case.Scancode, Case.Keycode));
        // ASSERT, because if nothing was recorded LastKey would still be the previous case's event
        // and the checks below would mislead.
        ASSERT_EQ(Seen, std::vector<std::string>{std::string("Recorder down:") + Case.Name}) << Case.Name;
        const FKeyEvent& Key = Recorder->LastKey;
        EXPECT_EQ(Key.GetCharacter(), Case.Character) << Case.Name;
        EXPECT_EQ(Key.GetKey().IsModifierKey(), Case.bModifier) << Case.Name;
        EXPECT_FALSE(Key.GetKey().IsGamepadKey()) << Case.Name;
    }
}

TEST_F(InputRouterTest, AKeyWithoutANameGoesStraightToTheUi)
{
    // The processors are not asked at all, yet the UI still gets the raw event.
    Router.ProcessEvent(MakeKey(SDL_KEYDOWN, SDL_SCANCODE_APPLICATION, SDLK_APPLICATION));
    EXPECT_TRUE(Seen.empty());
    EXPECT_EQ(UiEvents, std::vector<Uint32>{SDL_KEYDOWN});
}

TEST_F(InputRouterTest, KeyEventsCarryModifiersAndTheRepeatFlag)
{
    // The right Shift key alone is enough for IsShiftDown.
    Router.ProcessEvent(MakeKey(SDL_KEYDOWN, SDL_SCANCODE_1, SDLK_1, KMOD_RSHIFT));
    EXPECT_TRUE(Recorder->LastKey.IsShiftDown());
    EXPECT_FALSE(Recorder->LastKey.IsControlDown());
    EXPECT_FALSE(Recorder->LastKey.IsRepeat());

    // Control is held on the left, Alt and Command on the right. The general questions ignore the
    // side, while GetModifierKeys keeps it, as the two Alt checks show.
    Router.ProcessEvent(MakeKey(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL | KMOD_RALT | KMOD_RGUI, true));
    const FKeyEvent& Key = Recorder->LastKey;
    EXPECT_TRUE(Key.IsControlDown());
    EXPECT_TRUE(Key.IsAltDown());
    EXPECT_TRUE(Key.IsCommandDown());
    EXPECT_FALSE(Key.IsShiftDown());
    EXPECT_TRUE(Key.IsRepeat());
    EXPECT_TRUE(Key.GetModifierKeys().bRightAlt);
    EXPECT_FALSE(Key.GetModifierKeys().bLeftAlt);

    Router.ProcessEvent(MakeKey(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, KMOD_CAPS));
    EXPECT_TRUE(Recorder->LastKey.GetModifierKeys().bCapsLocked);
    EXPECT_FALSE(Recorder->LastKey.IsShiftDown()) << "caps lock is no shift";
}

TEST_F(InputRouterTest, TheChainRunsInOrderAndAConsumedEventGoesNoFurther)
{
    auto Second = std::make_shared<FRecorder>(Seen, "Second");
    EXPECT_TRUE(Router.RegisterInputPreProcessor(Second));
    EXPECT_FALSE(Router.RegisterInputPreProcessor(Second)) << "registered once only";
    EXPECT_FALSE(Router.RegisterInputPreProcessor(nullptr));
    // Consumes the press of R but not its release, so the release still reaches the second
    // recorder and the UI without a press before it.
    Recorder->Consume = [](const std::string& What) { return What == "down:R"; };

    Router.ProcessEvent(MakeKey(SDL_KEYDOWN, SDL_SCANCODE_R, SDLK_r));
    Router.ProcessEvent(MakeKey(SDL_KEYUP, SDL_SCANCODE_R, SDLK_r));
    Router.ProcessEvent(MakeKey(SDL_KEYDOWN, SDL_SCANCODE_T, SDLK_t));
    // Text input is no key event, so the processors do not see it and it goes to the UI.
    SDL_Event Text{};
    Text.type = SDL_TEXTINPUT;
    Router.ProcessEvent(Text);

    EXPECT_EQ(Seen, (std::vector<std::string>{"Recorder down:R", "Recorder up:R", "Second up:R", "Recorder down:T",
                                              "Second down:T"}));
    // The press of R is absent because it was consumed; the other three events arrive in the order
    // they were sent.
    EXPECT_EQ(UiEvents, (std::vector<Uint32>{SDL_KEYUP, SDL_KEYDOWN, SDL_TEXTINPUT}));

    Seen.clear();
    Router.UnregisterInputPreProcessor(Recorder);
    Router.ProcessEvent(MakeKey(SDL_KEYDOWN, SDL_SCANCODE_R, SDLK_r));
    EXPECT_EQ(Seen, std::vector<std::string>{"Second down:R"});
    EXPECT_EQ(Router.NumPreProcessors(), 1u);

    Seen.clear();
    Router.Tick(0.25f);
    EXPECT_EQ(Seen, std::vector<std::string>{"Second tick:0.25"});
}

// A mouse button ends a pump, so the UI frame between sees the click before the keys that follow.
TEST_F(InputRouterTest, APumpEndsAtAMouseButtonAndTheRestWaitsForTheNext)
{
    // Empties SDL's queue first, since events left from starting up would otherwise appear in the
    // lists compared below.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event Press{};
    Press.type = SDL_MOUSEBUTTONDOWN;
    Press.button.button = SDL_BUTTON_LEFT;
    SDL_Event Release = Press;
    Release.type = SDL_MOUSEBUTTONUP;
    SDL_Event Key = MakeKey(SDL_KEYDOWN, SDL_SCANCODE_R, SDLK_r);
    // SDL copies an event when it is pushed, so the same Key can be queued twice.
    for (SDL_Event* Event : {&Key, &Press, &Release, &Key}) {
        ASSERT_EQ(SDL_PushEvent(Event), 1) << SDL_GetError();
    }
    // Takes the key and the press and stops there. The second pump delivers only the release,
    // itself a button event, and the third the remaining key.
    Router.PumpEvents();
    EXPECT_EQ(UiEvents, (std::vector<Uint32>{SDL_KEYDOWN, SDL_MOUSEBUTTONDOWN}));
    Router.PumpEvents();
    EXPECT_EQ(UiEvents, (std::vector<Uint32>{SDL_KEYDOWN, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}));
    EXPECT_EQ(Seen, std::vector<std::string>{"Recorder down:R"}) << "the second key waits";
    Router.PumpEvents();
    EXPECT_EQ(Seen, (std::vector<std::string>{"Recorder down:R", "Recorder down:R"}));
}

TEST_F(InputRouterTest, AProcessorMayUnregisterOthersWhileItRuns)
{
    auto Second = std::make_shared<FRecorder>(Seen, "Second");
    Router.RegisterInputPreProcessor(Second);
    // Runs in the middle of the router's walk over the chain. Second has not been reached yet and
    // must not be called any more, and the reset drops the test's own reference to it, so the
    // router cannot count on the test to keep it alive.
    Recorder->OnEvent = [&] {
        Router.UnregisterInputPreProcessor(Second);
        Router.UnregisterInputPreProcessor(Recorder);   // itself too
        Second.reset();
    };
    Router.ProcessEvent(MakeKey(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a));
    EXPECT_EQ(Seen, std::vector<std::string>{"Recorder down:A"});
    EXPECT_EQ(Router.NumPreProcessors(), 0u);
    // Nobody consumed the event, so it still reaches the UI although the chain is now empty.
    EXPECT_EQ(UiEvents, std::vector<Uint32>{SDL_KEYDOWN});
}

TEST(InputAxes, SticksAndTriggersGetTheEngineRanges)
{
    struct FCase {
        SDL_GameControllerAxis Axis;
        int16_t Raw;
        float Expected;
    };
    // SDL counts downwards as positive on the sticks, so the Y axes change sign: -32768 becomes 1
    // and 16384 becomes -0.5. Both uneven ends of the raw range must reach full travel. A trigger
    // runs from 0 to 1, and negative raw values clamp to 0.
    const FCase Cases[] = {
        {SDL_CONTROLLER_AXIS_LEFTX, -32768, -1.0f},     {SDL_CONTROLLER_AXIS_LEFTX, 32767, 1.0f},
        {SDL_CONTROLLER_AXIS_RIGHTX, 0, 0.0f},          {SDL_CONTROLLER_AXIS_LEFTY, -32768, 1.0f},   // up
        {SDL_CONTROLLER_AXIS_RIGHTY, 32767, -1.0f},     {SDL_CONTROLLER_AXIS_RIGHTY, 16384, -0.5f},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0, 0.0f},     {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, 1.0f},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, -5000, 0.0f},
    };
    for (const FCase& Case : Cases) {
        EXPECT_NEAR(Engine::Input::AxisValueFromSdl(Case.Axis, Case.Raw), Case.Expected, 1e-4)
            << Engine::Input::AxisNameFromSdl(Case.Axis) << " " << Case.Raw;
    }
}

// A virtual controller that SDL maps as a game controller.
class GamepadTest : public InputRouterTest {
protected:
    void SetUp() override
    {
        // Has to come first: the router must be initialized before it can notice a new device.
        InputRouterTest::SetUp();
        DeviceIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
        ASSERT_GE(DeviceIndex, 0) << SDL_GetError();
        // The router opens the controller while pumping. This must precede the lookup below,
        // because SDL_JoystickFromInstanceID finds only joysticks that are already open.
        Router.PumpEvents();
        ASSERT_EQ(Router.NumOpenControllers(), 1u);
        // The device index is just a position in SDL's current list; the instance ID belongs to
        // the device, so the handle is looked up by that.
        Stick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(DeviceIndex));
        ASSERT_TRUE(Stick);
        // Triggers rest at the bottom of their raw range.
        SDL_JoystickSetVirtualAxis(Stick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
        SDL_JoystickSetVirtualAxis(Stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
        // Pumps the resting positions through and forgets them, so a test's first pump shows only
        // what the test did.
        Router.PumpEvents();
        Seen.clear();
    }
    void TearDown() override
    {
        // The index is -1 when attaching failed or a test has detached the device itself.
        if (DeviceIndex >= 0 && SDL_JoystickIsVirtual(DeviceIndex)) {
            SDL_JoystickDetachVirtual(DeviceIndex);
        }
    }

    // Pumps and keeps only the gamepad lines.
    std::vector<std::string> PumpGamepad()
    {
        // Cleared first, so the result holds what this one pump recorded.
        Seen.clear();
        Router.PumpEvents();
        return Seen;
    }

    int DeviceIndex = -1;
    // Borrowed from the router, which opened the joystick; the fixture never closes it.
    SDL_Joystick* Stick = nullptr;
};

TEST_F(GamepadTest, ButtonsBecomeGamepadKeys)
{
    struct FCase {
        SDL_GameControllerButton Button;
        const char* Name;
    };
    const FCase Cases[] = {
        {SDL_CONTROLLER_BUTTON_A, "Gamepad_FaceButton_Bottom"},
        {SDL_CONTROLLER_BUTTON_B, "Gamepad_FaceButton_Right"},
        {SDL_CONTROLLER_BUTTON_X, "Gamepad_FaceButton_Left"},
        {SDL_CONTROLLER_BUTTON_Y, "Gamepad_FaceButton_Top"},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "Gamepad_LeftShoulder"},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "Gamepad_RightShoulder"},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, "Gamepad_DPad_Up"},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, "Gamepad_DPad_Down"},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, "Gamepad_DPad_Left"},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "Gamepad_DPad_Right"},
        {SDL_CONTROLLER_BUTTON_BACK, "Gamepad_Special_Left"},
        {SDL_CONTROLLER_BUTTON_START, "Gamepad_Special_Right"},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, "Gamepad_LeftThumbstick"},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, "Gamepad_RightThumbstick"},
    };
    for (const FCase& Case : Cases) {
        // Setting a virtual button only stores the new state; SDL makes an event of it when the
        // next pump updates the joysticks.
        SDL_JoystickSetVirtualButton(Stick, Case.Button, SDL_PRESSED);
        EXPECT_EQ(PumpGamepad(), std::vector<std::string>{std::string("Recorder down:") + Case.Name});
        EXPECT_TRUE(Recorder->LastKey.GetKey().IsGamepadKey()) << Case.Name;
        EXPECT_FALSE(Recorder->LastKey.GetKey().IsModifierKey()) << Case.Name;
        EXPECT_FALSE(Recorder->LastKey.IsRepeat()) << Case.Name;
        SDL_JoystickSetVirtualButton(Stick, Case.Button, SDL_RELEASED);
        EXPECT_EQ(PumpGamepad(), std::vector<std::string>{std::string("Recorder up:") + Case.Name});
    }

    // A button the engine has no name for reaches only the UI.
    UiEvents.clear();
    SDL_JoystickSetVirtualButton(Stick, SDL_CONTROLLER_BUTTON_GUIDE, SDL_PRESSED);
    EXPECT_TRUE(PumpGamepad().empty());
    // Searched for rather than compared as a whole list, since SDL also reports the same press as
    // a plain joystick event.
    EXPECT_NE(std::find(UiEvents.begin(), UiEvents.end(), Uint32(SDL_CONTROLLERBUTTONDOWN)), UiEvents.end());
}

TEST_F(GamepadTest, AxesBecomeAnalogEventsAndTriggersAlsoPressAsButtons)
{
    SDL_JoystickSetVirtualAxis(Stick, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    SDL_JoystickSetVirtualAxis(Stick, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    SDL_JoystickSetVirtualAxis(Stick, SDL_CONTROLLER_AXIS_RIGHTX, -32768);
    SDL_JoystickSetVirtualAxis(Stick, SDL_CONTROLLER_AXIS_RIGHTY, 32767);
    // Pushing the left stick up, raw -32768, gives +1.00, and pulling the right one down gives
    // -1.00.
    EXPECT_EQ(PumpGamepad(), (std::vector<std::string>{
                                 "Recorder axis:Gamepad_LeftX=1.00", "Recorder axis:Gamepad_LeftY=1.00",
                                 "Recorder axis:Gamepad_RightX=-1.00", "Recorder axis:Gamepad_RightY=-1.00"}));
    EXPECT_TRUE(Recorder->LastAnalog.GetKey().IsGamepadKey());

    // Full travel gives two events, the axis value first and then the key press.
    SDL_JoystickSetVirtualAxis(Stick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    EXPECT_EQ(PumpGamepad(), (std::vector<std::string>{"Recorder axis:Gamepad_LeftTriggerAxis=1.00",
                                                       "Recorder down:Gamepad_LeftTrigger"}));
    EXPECT_TRUE(Recorder->LastKey.GetKey().IsGamepadKey());
    // The virtual trigger's whole raw range is mapped onto 0 to 1, so raw 0 is half travel. The
    // key stays pressed there, and its release comes only with the return to the bottom.
    SDL_JoystickSetVirtualAxis(Stick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
    const std::vector<std::string> Half = PumpGamepad();
    ASSERT_EQ(Half.size(), 1u) << "still pressed at half travel";
    // Compares the start of the text alone, leaving room for rounding in the second decimal.
    EXPECT_TRUE(Half[0].starts_with("Recorder axis:Gamepad_LeftTriggerAxis=0.5")) << Half[0];
    SDL_JoystickSetVirtualAxis(Stick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    EXPECT_EQ(PumpGamepad(), (std::vector<std::string>{"Recorder axis:Gamepad_LeftTriggerAxis=0.00",
                                                       "Recorder up:Gamepad_LeftTrigger"}));

    SDL_JoystickSetVirtualAxis(Stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    EXPECT_EQ(PumpGamepad(), (std::vector<std::string>{"Recorder axis:Gamepad_RightTriggerAxis=1.00",
                                                       "Recorder down:Gamepad_RightTrigger"}));
}

TEST_F(GamepadTest, AConsumedAxisDoesNotReachTheUi)
{
    Recorder->Consume = [](const std::string& What) { return What.starts_with("axis:"); };
    UiEvents.clear();
    SDL_JoystickSetVirtualAxis(Stick, SDL_CONTROLLER_AXIS_LEFTX, 20000);
    PumpGamepad();
    // Counts controller axis events alone, because SDL may report the movement as a plain joystick
    // event too.
    EXPECT_EQ(std::count(UiEvents.begin(), UiEvents.end(), Uint32(SDL_CONTROLLERAXISMOTION)), 0);

    Recorder->Consume = [](const std::string&) { return false; };
    // The value has to differ from the 20000 set before, as SDL reports only changes. UiEvents was
    // not cleared, so the count of 1 covers both movements.
    SDL_JoystickSetVirtualAxis(Stick, SDL_CONTROLLER_AXIS_LEFTX, 0);
    PumpGamepad();
    EXPECT_EQ(std::count(UiEvents.begin(), UiEvents.end(), Uint32(SDL_CONTROLLERAXISMOTION)), 1);
}

TEST_F(GamepadTest, UnpluggingClosesTheControllerAndPluggingInOpensOne)
{
    // Created before the device goes away, so that both messages are caught.
    Engine::FLogCapture Log;
    ASSERT_EQ(SDL_JoystickDetachVirtual(DeviceIndex), 0);
    // Tells TearDown there is nothing to detach; the new index set further down makes it clean up
    // the second device.
    DeviceIndex = -1;
    Router.PumpEvents();
    EXPECT_EQ(Router.NumOpenControllers(), 0u);
    EXPECT_TRUE(Log.Contains("Gamepad disconnected: "));

    DeviceIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                            SDL_CONTROLLER_BUTTON_MAX, 0);
    Router.PumpEvents();
    EXPECT_EQ(Router.NumOpenControllers(), 1u);
    EXPECT_TRUE(Log.Contains("Gamepad connected: "));

    // Shutting down must close a controller that is still plugged in.
    Router.Shutdown();
    EXPECT_EQ(Router.NumOpenControllers(), 0u);
}

} // namespace
