// SDL events through the pre-processor chain to the UI.
#include "Engine/Core/Log.h"
#include "Engine/Input/Input.h"

#include <algorithm>

namespace {

constexpr Engine::FLogCategory LogInput{"LogInput"};

// A trigger counts as a pressed button past this much of its travel (the usual 30 of 255).
constexpr float TriggerButtonThreshold = 30.0f / 255.0f;

// Gives the character a keycode stands for, or 0 when it has none. SDL sets SDLK_SCANCODE_MASK on
// keys without a character, such as arrows and F1; the other two tests drop control codes, so
// Escape (0x1B) and Delete (0x7F) give 0 while SDLK_a gives 97.
uint32_t CharacterOf(SDL_Keycode Keycode)
{
    if ((Keycode & SDLK_SCANCODE_MASK) != 0 || Keycode < 0x20 || Keycode == 0x7F) {
        return 0;
    }
    return uint32_t(Keycode);
}

} // namespace

FInputRouter::~FInputRouter() { Shutdown(); }

bool FInputRouter::Initialize(std::string& OutError)
{
    // A repeated call must not start the subsystems again: SDL counts each start, and Shutdown
    // gives back only one.
    if (StartedSubsystems != 0) {
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        OutError = std::string("SDL events unavailable: ") + SDL_GetError();
        return false;
    }
    // Only what really started is recorded, so Shutdown stays balanced. Failing gamepads cost a
    // warning, not the keyboard.
    StartedSubsystems = SDL_INIT_EVENTS;
    // The controller subsystem brings the joystick one with it, and announces the controllers
    // already plugged in as arrivals.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        ENGINE_LOG(LogInput, Warning, "Gamepads unavailable: %s", SDL_GetError());
    } else {
        StartedSubsystems |= SDL_INIT_GAMECONTROLLER;
    }
    return true;
}

void FInputRouter::Shutdown()
{
    // Handles are closed while the controller subsystem still runs; after SDL_QuitSubSystem they
    // would be stale.
    for (auto& [Instance, Controller] : Controllers) {
        SDL_GameControllerClose(Controller.Handle);
    }
    Controllers.clear();
    if (StartedSubsystems != 0) {
        SDL_QuitSubSystem(StartedSubsystems);
        // Zero makes a second Shutdown, such as the destructor's, do nothing and lets Initialize
        // start afresh.
        StartedSubsystems = 0;
    }
}

bool FInputRouter::RegisterInputPreProcessor(std::shared_ptr<IInputProcessor> Processor)
{
    if (!Processor || std::find(PreProcessors.begin(), PreProcessors.end(), Processor) != PreProcessors.end()) {
        return false;
    }
    // Registration order is the order of offering: earlier processors see an event first and can
    // keep it from later ones.
    PreProcessors.push_back(std::move(Processor));
    return true;
}

void FInputRouter::UnregisterInputPreProcessor(const std::shared_ptr<IInputProcessor>& Processor)
{
    std::erase(PreProcessors, Processor);
}

void FInputRouter::PumpEvents()
{
    SDL_Event Event;
    while (SDL_PollEvent(&Event)) {
        ProcessEvent(Event);
        // The UI sees each mouse press and release in a frame of its own: a click lands where it
        // was made, and keys typed right after it are offered once the UI has taken the click
        // (after a click into a text field they go to the field).
        if (Event.type == SDL_MOUSEBUTTONDOWN || Event.type == SDL_MOUSEBUTTONUP) {
            break;
        }
    }
}

void FInputRouter::Tick(float DeltaSeconds)
{
    // Returning false keeps the walk going, so no processor can stop the others from ticking.
    ForEachRegistered([&](IInputProcessor& Processor) {
        Processor.Tick(DeltaSeconds, *this);
        return false;
    });
}

// Translates one SDL event, offers it to the chain, and passes the raw event to UiHandler unless a
// processor consumed it. Events without a case here, such as mouse and text, go straight to the
// UI, as do controller arrivals and removals.
void FInputRouter::ProcessEvent(const SDL_Event& Event)
{
    bool bConsumed = false;
    switch (Event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const SDL_Keysym& Sym = Event.key.keysym;
        FKeyEvent Key;
        Key.Key = FKey(Engine::Input::KeyNameFromSdl(Sym.scancode, Sym.sym));
        Key.Character = CharacterOf(Sym.sym);
        Key.bRepeat = Event.key.repeat != 0;
        Key.Modifiers = FModifierKeysState::FromSdl(Sym.mod);
        // A key that is not valid skips the chain and goes on to the UI.
        bConsumed = Key.Key.IsValid() && OfferKey(Key, Event.type == SDL_KEYDOWN);
        break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        FKeyEvent Key;
        Key.Key = FKey(Engine::Input::ButtonNameFromSdl(SDL_GameControllerButton(Event.cbutton.button)));
        // SDL's controller events carry no modifiers, so the keyboard's current state is used.
        Key.Modifiers = FModifierKeysState::FromSdl(uint16_t(SDL_GetModState()));
        bConsumed = Key.Key.IsValid() && OfferKey(Key, Event.type == SDL_CONTROLLERBUTTONDOWN);
        break;
    }
    case SDL_CONTROLLERAXISMOTION:
        bConsumed = HandleControllerAxis(Event.caxis);
        break;
    case SDL_CONTROLLERDEVICEADDED:
        // For an arrival, SDL puts a device index in this field; for a removal, the same field
        // holds the instance id.
        OpenController(Event.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        CloseController(SDL_JoystickID(Event.cdevice.which));
        break;
    default:
        break;
    }
    if (!bConsumed && UiHandler) {
        UiHandler(Event);
    }
}

// Offers the axis as an analog event first, then a trigger's button event if its state changed.
// The result speaks for the analog event only; what processors answer to the button is not passed
// on.
bool FInputRouter::HandleControllerAxis(const SDL_ControllerAxisEvent& Axis)
{
    const auto AxisId = SDL_GameControllerAxis(Axis.axis);
    FAnalogInputEvent Analog;
    Analog.Key = FKey(Engine::Input::AxisNameFromSdl(AxisId));
    if (!Analog.Key.IsValid()) {
        return false;
    }
    Analog.Modifiers = FModifierKeysState::FromSdl(uint16_t(SDL_GetModState()));
    Analog.AnalogValue = Engine::Input::AxisValueFromSdl(AxisId, Axis.value);
    const bool bConsumed = OfferAnalog(Analog);

    // Triggers also act as buttons, pressed past a small part of their travel.
    const bool bLeft = AxisId == SDL_CONTROLLER_AXIS_TRIGGERLEFT;
    const auto Found = Controllers.find(Axis.which);
    if ((bLeft || AxisId == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) && Found != Controllers.end()) {
        // The state is kept per controller, left at 0 and right at 1, so two gamepads don't
        // disturb each other. Only a crossing sends a key: raw 3854 (0.11762) is still up, 3855
        // (0.11765) sends one key down, and further travel sends nothing until it falls back.
        bool& bDown = Found->second.bTriggerDown[bLeft ? 0 : 1];
        const bool bNowDown = Analog.AnalogValue > TriggerButtonThreshold;
        if (bNowDown != bDown) {
            bDown = bNowDown;
            FKeyEvent Button;
            Button.Key = FKey(bLeft ? "Gamepad_LeftTrigger" : "Gamepad_RightTrigger");
            Button.Modifiers = Analog.Modifiers;
            OfferKey(Button, bNowDown);
        }
    }
    return bConsumed;
}

bool FInputRouter::OfferKey(const FKeyEvent& Event, bool bDown)
{
    return ForEachRegistered([&](IInputProcessor& Processor) {
        return bDown ? Processor.HandleKeyDownEvent(*this, Event) : Processor.HandleKeyUpEvent(*this, Event);
    });
}

bool FInputRouter::OfferAnalog(const FAnalogInputEvent& Event)
{
    return ForEachRegistered(
        [&](IInputProcessor& Processor) { return Processor.HandleAnalogInputEvent(*this, Event); });
}

// Calls the processors in order until one returns true, and reports whether one did. The copied
// pointers also keep a processor alive while it unregisters itself. One registered during the walk
// is first called on the next walk.
bool FInputRouter::ForEachRegistered(const std::function<bool(IInputProcessor&)>& Call)
{
    // A processor may register or unregister others (or itself) while it runs: walk a copy, and
    // skip any that left the chain meanwhile.
    const std::vector<std::shared_ptr<IInputProcessor>> Snapshot = PreProcessors;
    for (const std::shared_ptr<IInputProcessor>& Processor : Snapshot) {
        if (std::find(PreProcessors.begin(), PreProcessors.end(), Processor) == PreProcessors.end()) {
            continue;
        }
        if (Call(*Processor)) {
            return true;
        }
    }
    return false;
}

void FInputRouter::OpenController(int DeviceIndex)
{
    SDL_GameController* Handle = SDL_GameControllerOpen(DeviceIndex);
    if (!Handle) {
        ENGINE_LOG(LogInput, Warning, "Could not open gamepad %d: %s", DeviceIndex, SDL_GetError());
        return;
    }
    // Device indexes shift as gamepads come and go, so the map is keyed by the instance id, which
    // later axis and removal events carry.
    const SDL_JoystickID Instance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(Handle));
    if (Controllers.contains(Instance)) {
        SDL_GameControllerClose(Handle);   // already open; drop the extra reference
        return;
    }
    Controllers[Instance].Handle = Handle;
    const char* Name = SDL_GameControllerName(Handle);
    ENGINE_LOG(LogInput, Display, "Gamepad connected: %s", Name ? Name : "(unnamed)");
}

void FInputRouter::CloseController(SDL_JoystickID Instance)
{
    const auto Found = Controllers.find(Instance);
    if (Found == Controllers.end()) {
        return;
    }
    // The name belongs to the open controller, so it is read and logged before the close.
    const char* Name = SDL_GameControllerName(Found->second.Handle);
    ENGINE_LOG(LogInput, Display, "Gamepad disconnected: %s", Name ? Name : "(unnamed)");
    SDL_GameControllerClose(Found->second.Handle);
    Controllers.erase(Found);
}
