// Keys and gamepad through the input router's pre-processor chain to the bindings.
#include "ActorFixture.h"

#include "Control/QivInputProcessor.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Fields not set here stay zero through Event{}. Modifiers belong to each event and are not
// remembered between calls, so a Shift chord needs KMOD_LSHIFT on the letter or digit event
// itself.
SDL_Event MakeKey(bool bDown, SDL_Scancode Scancode, SDL_Keycode Keycode, Uint16 Mod = KMOD_NONE, bool bRepeat = false)
{
    SDL_Event Event{};
    Event.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
    Event.key.state = bDown ? SDL_PRESSED : SDL_RELEASED;
    Event.key.repeat = bRepeat ? 1 : 0;
    Event.key.keysym.scancode = Scancode;
    Event.key.keysym.sym = Keycode;
    Event.key.keysym.mod = Mod;
    return Event;
}

// Builds the router's own event type, for tests that call the processor directly instead of going
// through an SDL event.
FKeyEvent KeyEvent(const char* Name, FModifierKeysState Modifiers = {})
{
    FKeyEvent Event;
    Event.Key = FKey(Name);
    Event.Modifiers = Modifiers;
    return Event;
}

class KeyInputTest : public QivTest::ActorTest {
protected:
    void SetUp() override
    {
        std::string Error;
        ASSERT_TRUE(Router.Initialize(Error)) << Error;
        // Counts what gets past the pre-processor. Press and Release compare this count before and
        // after an event, so an unchanged count means the event was consumed.
        Router.SetUiEventHandler([this](const SDL_Event& Event) { ++UiEvents; (void)Event; });
        ASSERT_TRUE(Router.RegisterInputPreProcessor(Processor));
        for (const char* Name : {"Uno", "Dos", "Tres"}) {
            AddScenePreset(Name);
        }
        // The tests rely on the default bindings and on scene 0 being active, and the three scenes
        // must exist before one is selected. Scene numbers in actions start at 1 while
        // ActivePreset starts at 0, so "action:scene:3" gives ActivePreset 2.
        Actor->ResetDefaultBindings();
        Actor->SelectPreset(0);
    }

    // Sends a key down; returns whether the interface received it.
    bool Press(SDL_Scancode Scancode, SDL_Keycode Keycode, Uint16 Mod = KMOD_NONE, bool bRepeat = false)
    {
        const int Before = UiEvents;
        Router.ProcessEvent(MakeKey(true, Scancode, Keycode, Mod, bRepeat));
        return UiEvents > Before;
    }
    bool Release(SDL_Scancode Scancode, SDL_Keycode Keycode, Uint16 Mod = KMOD_NONE)
    {
        const int Before = UiEvents;
        Router.ProcessEvent(MakeKey(false, Scancode, Keycode, Mod));
        return UiEvents > Before;
    }

    FInputRouter Router;
    // Initialised from Actor before SetUp runs, so the base fixture must already have created the
    // actor by then. The processor gets a weak handle and does not keep the actor alive.
    std::shared_ptr<FBindingInputProcessor> Processor = std::make_shared<FBindingInputProcessor>(Actor->GetWeakSelf());
    int UiEvents = 0;
};

// With every modifier in All set, the id is still Ctrl+Alt+Shift: the order of assignment and the
// left or right side do not matter, and Command and Caps Lock add nothing. Gamepad ids carry no
// modifiers at all.
TEST_F(KeyInputTest, SourceIdsNameTheModifiersInAFixedOrder)
{
    FModifierKeysState All;
    All.bRightShift = All.bLeftControl = All.bRightAlt = All.bLeftCommand = All.bCapsLocked = true;
    FModifierKeysState Shift;
    Shift.bLeftShift = true;
    struct FCase {
        FKeyEvent Event;
        const char* Id;
    };
    const FCase Cases[] = {
        {KeyEvent("A"), "key:A"},
        {KeyEvent("A", All), "key:Ctrl+Alt+Shift+A"},
        {KeyEvent("One", Shift), "key:Shift+One"},
        {KeyEvent("Gamepad_FaceButton_Bottom", All), "pad:Gamepad_FaceButton_Bottom"},
    };
    for (const FCase& C : Cases) {
        EXPECT_EQ(FBindingInputProcessor::MakeKeySourceId(C.Event), C.Id);
    }
    EXPECT_STREQ(Processor->GetDebugName(), "QivSceneLoaderInput");
}

TEST_F(KeyInputTest, BoundKeysAreConsumedAndUnboundOnesReachTheInterface)
{
    EXPECT_FALSE(Press(SDL_SCANCODE_2, SDLK_2)) << "key:Two selects scene 2 and is consumed";
    EXPECT_EQ(Actor->ActivePreset, 1);
    EXPECT_TRUE(Release(SDL_SCANCODE_2, SDLK_2)) << "releases always reach the interface";

    // Scene 2 is already active, so it is the delivery to the interface that shows the repeat was
    // not taken as a binding.
    EXPECT_TRUE(Press(SDL_SCANCODE_2, SDLK_2, KMOD_NONE, true)) << "auto-repeats are not bindings";
    EXPECT_EQ(Actor->ActivePreset, 1);

    EXPECT_TRUE(Press(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT)) << "a lone Shift does nothing";
    EXPECT_EQ(Actor->ActivePreset, 1);
    Actor->Bindings["key:Shift+Three"] = "action:scene:3";
    EXPECT_FALSE(Press(SDL_SCANCODE_3, SDLK_3, KMOD_LSHIFT));
    EXPECT_EQ(Actor->ActivePreset, 2);
    EXPECT_EQ(Actor->LastInputSource, "key:Shift+Three");

    EXPECT_TRUE(Press(SDL_SCANCODE_Q, SDLK_q)) << "unbound";
}

TEST_F(KeyInputTest, ATextFieldWithTheFocusGetsTheKeys)
{
    Router.SetTextFieldFocused(true);
    EXPECT_TRUE(Press(SDL_SCANCODE_R, SDLK_r)) << "typing R in the search box";
    EXPECT_EQ(Actor->ActivePreset, 0);
    FKeyEvent Pad = KeyEvent("Gamepad_FaceButton_Bottom");
    // MakeKey only makes keyboard events, so the gamepad button is handed straight to the
    // processor. True means handled, although the text field still has the focus.
    EXPECT_TRUE(Processor->HandleKeyDownEvent(Router, Pad)) << "gamepad buttons still work";
    EXPECT_EQ(Actor->ActivePreset, 1);
    Router.SetTextFieldFocused(false);
    EXPECT_FALSE(Press(SDL_SCANCODE_R, SDLK_r));
    // Only a change of scene is required, not a particular one.
    EXPECT_NE(Actor->ActivePreset, 1);
}

TEST_F(KeyInputTest, EscapeCancelsLearningOnly)
{
    EXPECT_TRUE(Press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)) << "not learning: the browser gets Escape";
    Actor->StartLearn("param:Explode");
    EXPECT_FALSE(Press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));
    EXPECT_TRUE(Actor->LearnTarget.empty());
    EXPECT_FALSE(Actor->Bindings.contains("key:Escape"));

    // Releases are not learned and not applied while learning.
    Actor->StartLearn("param:Explode");
    Release(SDL_SCANCODE_F, SDLK_f);
    EXPECT_EQ(Actor->LearnTarget, "param:Explode");
    // This press is consumed by learning and does not also toggle. Had it done so, Explode would
    // already be 1 and the next press would bring it back to 0 instead of 1.
    EXPECT_FALSE(Press(SDL_SCANCODE_F, SDLK_f));
    EXPECT_EQ(Actor->Bindings.at("key:F"), "param:Explode");
    EXPECT_FALSE(Press(SDL_SCANCODE_F, SDLK_f));
    EXPECT_FLOAT_EQ(Actor->Explode, 1.f) << "key:F now toggles Explode";
    EXPECT_FALSE(Press(SDL_SCANCODE_F, SDLK_f));
    EXPECT_FLOAT_EQ(Actor->Explode, 0.f);
}

TEST_F(KeyInputTest, AxesGoToTheirBindingsWithoutTheTextTest)
{
    Router.SetTextFieldFocused(true);
    FAnalogInputEvent Axis;
    Axis.Key = FKey("Gamepad_LeftX");
    Axis.AnalogValue = -1.f;
    // A stick at -1 ends as SpinY 0, while the trigger's 0.3 arrives unchanged.
    EXPECT_TRUE(Processor->HandleAnalogInputEvent(Router, Axis));
    EXPECT_FLOAT_EQ(Actor->SpinY, 0.f);
    Axis.Key = FKey("Gamepad_LeftTriggerAxis");
    Axis.AnalogValue = 0.3f;
    EXPECT_TRUE(Processor->HandleAnalogInputEvent(Router, Axis));
    EXPECT_FLOAT_EQ(Actor->Explode, 0.3f);
    Axis.Key = FKey("Gamepad_Unbound");
    EXPECT_FALSE(Processor->HandleAnalogInputEvent(Router, Axis));
}

TEST_F(KeyInputTest, NothingHappensOnceTheActorIsGone)
{
    // The processor stays registered with the router, so its weak handle has to be checked on each
    // event; keys then pass through as if unbound.
    Actor.reset();
    EXPECT_TRUE(Press(SDL_SCANCODE_2, SDLK_2));
    EXPECT_TRUE(Release(SDL_SCANCODE_2, SDLK_2));
    FAnalogInputEvent Axis;
    Axis.Key = FKey("Gamepad_LeftX");
    EXPECT_FALSE(Processor->HandleAnalogInputEvent(Router, Axis));
}

} // namespace
