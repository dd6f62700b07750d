// Engine/Input: keyboard and game-controller input, offered to pre-processors before the UI.
//
// - FKey: an engine key name ("A", "One", "SpaceBar", "Gamepad_FaceButton_Bottom",
//   "Gamepad_LeftX", ...) with its gamepad and modifier classification.
// - FKeyEvent / FAnalogInputEvent: one key press or release, or one axis value (sticks -1..1
//   with Y up positive, triggers 0..1).
// - IInputProcessor: sees every key and analog event before the UI and may consume it.
// - FInputRouter: turns SDL events into those events, runs the pre-processor chain, hands
//   everything not consumed to the UI, opens and closes game controllers as they come and go,
//   and knows whether a text field has the keyboard focus (the UI layer tells it).
//
// Game thread only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class FKey {
public:
    FKey() = default;
    explicit FKey(std::string InName);

    const std::string& GetName() const { return Name; }
    bool IsValid() const { return !Name.empty(); }
    bool IsGamepadKey() const;    // a "Gamepad_" button or axis
    bool IsModifierKey() const;   // a shift, control, alt or command key

    friend bool operator==(const FKey&, const FKey&) = default;

private:
    std::string Name;
};

// Which modifier keys are held.
struct FModifierKeysState {
    bool bLeftShift = false, bRightShift = false;
    bool bLeftControl = false, bRightControl = false;
    bool bLeftAlt = false, bRightAlt = false;
    bool bLeftCommand = false, bRightCommand = false;
    bool bCapsLocked = false;

    static FModifierKeysState FromSdl(uint16_t KeyMod);   // an SDL_Keymod mask

    bool IsShiftDown() const { return bLeftShift || bRightShift; }
    bool IsControlDown() const { return bLeftControl || bRightControl; }
    bool IsAltDown() const { return bLeftAlt || bRightAlt; }
    bool IsCommandDown() const { return bLeftCommand || bRightCommand; }
};

struct FKeyEvent {
    FKey Key;
    uint32_t Character = 0;        // the key's Unicode character in the current layout, 0 when none
    bool bRepeat = false;          // an auto-repeat of a held key
    FModifierKeysState Modifiers;

    const FKey& GetKey() const { return Key; }
    uint32_t GetCharacter() const { return Character; }
    bool IsRepeat() const { return bRepeat; }
    const FModifierKeysState& GetModifierKeys() const { return Modifiers; }
    bool IsShiftDown() const { return Modifiers.IsShiftDown(); }
    bool IsControlDown() const { return Modifiers.IsControlDown(); }
    bool IsAltDown() const { return Modifiers.IsAltDown(); }
    bool IsCommandDown() const { return Modifiers.IsCommandDown(); }
};

struct FAnalogInputEvent : FKeyEvent {
    float AnalogValue = 0.0f;

    float GetAnalogValue() const { return AnalogValue; }
};

class FInputRouter;

class IInputProcessor {
public:
    virtual ~IInputProcessor() = default;
    virtual void Tick(float DeltaSeconds, FInputRouter& Router) {}
    // True consumes the event: later pre-processors and the UI do not see it.
    virtual bool HandleKeyDownEvent(FInputRouter& Router, const FKeyEvent& Event) { return false; }
    virtual bool HandleKeyUpEvent(FInputRouter& Router, const FKeyEvent& Event) { return false; }
    virtual bool HandleAnalogInputEvent(FInputRouter& Router, const FAnalogInputEvent& Event) { return false; }
    virtual const char* GetDebugName() const = 0;
};

class FInputRouter {
public:
    // Called with every SDL event the pre-processors did not consume, key and non-key alike.
    using FUiEventHandler = std::function<void(const SDL_Event&)>;

    FInputRouter() = default;
    ~FInputRouter();   // Shutdown()
    FInputRouter(const FInputRouter&) = delete;
    FInputRouter& operator=(const FInputRouter&) = delete;

    // Starts SDL's event, joystick and game-controller subsystems. False with a message when
    // events are unavailable; without game controllers it still succeeds (keys work, one warning).
    bool Initialize(std::string& OutError);
    // Closes every open controller and stops the subsystems Initialize started. Idempotent.
    void Shutdown();

    // The chain runs in registration order. Registering twice or a null pointer is refused.
    bool RegisterInputPreProcessor(std::shared_ptr<IInputProcessor> Processor);
    void UnregisterInputPreProcessor(const std::shared_ptr<IInputProcessor>& Processor);
    size_t NumPreProcessors() const { return PreProcessors.size(); }

    void SetUiEventHandler(FUiEventHandler Handler) { UiHandler = std::move(Handler); }

    // The UI layer sets this while one of its text fields has the keyboard focus.
    void SetTextFieldFocused(bool bFocused) { bTextFieldFocused = bFocused; }
    bool IsTextFieldFocused() const { return bTextFieldFocused; }

    // Takes the waiting SDL events and processes them, up to and including the first mouse button
    // press or release (the rest wait for the next frame, after the UI has seen it).
    void PumpEvents();
    // Processes one SDL event: controller arrival and removal, key and controller events through
    // the chain, and whatever is left to the UI.
    void ProcessEvent(const SDL_Event& Event);
    // Ticks every pre-processor once.
    void Tick(float DeltaSeconds);

    size_t NumOpenControllers() const { return Controllers.size(); }

private:
    struct FController {
        SDL_GameController* Handle = nullptr;
        bool bTriggerDown[2] = {false, false};   // left, right, as buttons
    };

    void OpenController(int DeviceIndex);
    void CloseController(SDL_JoystickID Instance);
    bool OfferKey(const FKeyEvent& Event, bool bDown);
    bool OfferAnalog(const FAnalogInputEvent& Event);
    bool HandleControllerAxis(const SDL_ControllerAxisEvent& Axis);
    // Calls each registered processor in order until one returns true; true when one did.
    bool ForEachRegistered(const std::function<bool(IInputProcessor&)>& Call);

    std::vector<std::shared_ptr<IInputProcessor>> PreProcessors;
    std::map<SDL_JoystickID, FController> Controllers;
    FUiEventHandler UiHandler;
    uint32_t StartedSubsystems = 0;
    bool bTextFieldFocused = false;
};

namespace Engine::Input {

// The engine's name of a keyboard key, empty when it has none. Letters follow the layout (the
// key that types "a" is "A"); other keys, digits included, go by their position.
std::string KeyNameFromSdl(SDL_Scancode Scancode, SDL_Keycode Keycode);
// The engine's name of a controller button, empty when it has none.
std::string ButtonNameFromSdl(SDL_GameControllerButton Button);
// The engine's name of a controller axis, empty when it has none.
std::string AxisNameFromSdl(SDL_GameControllerAxis Axis);
// An SDL axis reading in the engine's range: sticks -1..1 with Y up positive, triggers 0..1.
float AxisValueFromSdl(SDL_GameControllerAxis Axis, int16_t Raw);

} // namespace Engine::Input
