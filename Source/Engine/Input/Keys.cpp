// The engine's key names for SDL's keys, buttons and axes.
#include "Engine/Input/Input.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// Button and axis names in the tables below all start with this, as do the trigger button names
// the router makes; IsGamepadKey relies on it.
constexpr std::string_view GamepadPrefix = "Gamepad_";

// Pairs a physical key position with a name. Several positions may share one name, as Return and
// keypad Enter do, so a name does not lead back to a single key.
struct FScancodeName {
    SDL_Scancode Scancode;
    const char* Name;
};

// Keys named by position. Letters are named from the layout first (see KeyNameFromSdl).
constexpr FScancodeName ScancodeNames[] = {
    {SDL_SCANCODE_A, "A"}, {SDL_SCANCODE_B, "B"}, {SDL_SCANCODE_C, "C"}, {SDL_SCANCODE_D, "D"},
    {SDL_SCANCODE_E, "E"}, {SDL_SCANCODE_F, "F"}, {SDL_SCANCODE_G, "G"}, {SDL_SCANCODE_H, "H"},
    {SDL_SCANCODE_I, "I"}, {SDL_SCANCODE_J, "J"}, {SDL_SCANCODE_K, "K"}, {SDL_SCANCODE_L, "L"},
    {SDL_SCANCODE_M, "M"}, {SDL_SCANCODE_N, "N"}, {SDL_SCANCODE_O, "O"}, {SDL_SCANCODE_P, "P"},
    {SDL_SCANCODE_Q, "Q"}, {SDL_SCANCODE_R, "R"}, {SDL_SCANCODE_S, "S"}, {SDL_SCANCODE_T, "T"},
    {SDL_SCANCODE_U, "U"}, {SDL_SCANCODE_V, "V"}, {SDL_SCANCODE_W, "W"}, {SDL_SCANCODE_X, "X"},
    {SDL_SCANCODE_Y, "Y"}, {SDL_SCANCODE_Z, "Z"},
    {SDL_SCANCODE_1, "One"}, {SDL_SCANCODE_2, "Two"}, {SDL_SCANCODE_3, "Three"},
    {SDL_SCANCODE_4, "Four"}, {SDL_SCANCODE_5, "Five"}, {SDL_SCANCODE_6, "Six"},
    {SDL_SCANCODE_7, "Seven"}, {SDL_SCANCODE_8, "Eight"}, {SDL_SCANCODE_9, "Nine"},
    {SDL_SCANCODE_0, "Zero"},
    {SDL_SCANCODE_RETURN, "Enter"}, {SDL_SCANCODE_KP_ENTER, "Enter"}, {SDL_SCANCODE_ESCAPE, "Escape"},
    {SDL_SCANCODE_BACKSPACE, "BackSpace"}, {SDL_SCANCODE_TAB, "Tab"}, {SDL_SCANCODE_SPACE, "SpaceBar"},
    {SDL_SCANCODE_MINUS, "Hyphen"}, {SDL_SCANCODE_EQUALS, "Equals"},
    {SDL_SCANCODE_LEFTBRACKET, "LeftBracket"}, {SDL_SCANCODE_RIGHTBRACKET, "RightBracket"},
    {SDL_SCANCODE_BACKSLASH, "Backslash"}, {SDL_SCANCODE_NONUSBACKSLASH, "Backslash"},
    {SDL_SCANCODE_SEMICOLON, "Semicolon"}, {SDL_SCANCODE_APOSTROPHE, "Apostrophe"},
    {SDL_SCANCODE_GRAVE, "Tilde"}, {SDL_SCANCODE_COMMA, "Comma"}, {SDL_SCANCODE_PERIOD, "Period"},
    {SDL_SCANCODE_SLASH, "Slash"}, {SDL_SCANCODE_CAPSLOCK, "CapsLock"},
    {SDL_SCANCODE_F1, "F1"}, {SDL_SCANCODE_F2, "F2"}, {SDL_SCANCODE_F3, "F3"}, {SDL_SCANCODE_F4, "F4"},
    {SDL_SCANCODE_F5, "F5"}, {SDL_SCANCODE_F6, "F6"}, {SDL_SCANCODE_F7, "F7"}, {SDL_SCANCODE_F8, "F8"},
    {SDL_SCANCODE_F9, "F9"}, {SDL_SCANCODE_F10, "F10"}, {SDL_SCANCODE_F11, "F11"},
    {SDL_SCANCODE_F12, "F12"},
    {SDL_SCANCODE_SCROLLLOCK, "ScrollLock"}, {SDL_SCANCODE_PAUSE, "Pause"},
    {SDL_SCANCODE_INSERT, "Insert"}, {SDL_SCANCODE_HOME, "Home"}, {SDL_SCANCODE_PAGEUP, "PageUp"},
    {SDL_SCANCODE_DELETE, "Delete"}, {SDL_SCANCODE_END, "End"}, {SDL_SCANCODE_PAGEDOWN, "PageDown"},
    {SDL_SCANCODE_RIGHT, "Right"}, {SDL_SCANCODE_LEFT, "Left"}, {SDL_SCANCODE_DOWN, "Down"},
    {SDL_SCANCODE_UP, "Up"},
    {SDL_SCANCODE_NUMLOCKCLEAR, "NumLock"}, {SDL_SCANCODE_KP_DIVIDE, "Divide"},
    {SDL_SCANCODE_KP_MULTIPLY, "Multiply"}, {SDL_SCANCODE_KP_MINUS, "Subtract"},
    {SDL_SCANCODE_KP_PLUS, "Add"}, {SDL_SCANCODE_KP_PERIOD, "Decimal"},
    {SDL_SCANCODE_KP_1, "NumPadOne"}, {SDL_SCANCODE_KP_2, "NumPadTwo"},
    {SDL_SCANCODE_KP_3, "NumPadThree"}, {SDL_SCANCODE_KP_4, "NumPadFour"},
    {SDL_SCANCODE_KP_5, "NumPadFive"}, {SDL_SCANCODE_KP_6, "NumPadSix"},
    {SDL_SCANCODE_KP_7, "NumPadSeven"}, {SDL_SCANCODE_KP_8, "NumPadEight"},
    {SDL_SCANCODE_KP_9, "NumPadNine"}, {SDL_SCANCODE_KP_0, "NumPadZero"},
    {SDL_SCANCODE_LCTRL, "LeftControl"}, {SDL_SCANCODE_LSHIFT, "LeftShift"},
    {SDL_SCANCODE_LALT, "LeftAlt"}, {SDL_SCANCODE_LGUI, "LeftCommand"},
    {SDL_SCANCODE_RCTRL, "RightControl"}, {SDL_SCANCODE_RSHIFT, "RightShift"},
    {SDL_SCANCODE_RALT, "RightAlt"}, {SDL_SCANCODE_RGUI, "RightCommand"},
};

// Spelled exactly as in ScancodeNames, because IsModifierKey compares text. CapsLock is not among
// them, although FModifierKeysState does track it.
constexpr const char* ModifierKeyNames[] = {"LeftShift",   "RightShift", "LeftControl", "RightControl",
                                            "LeftAlt",     "RightAlt",   "LeftCommand", "RightCommand"};

// Found by comparing Button, so the order of the entries is free, unlike in AxisNames.
struct FButtonName {
    SDL_GameControllerButton Button;
    const char* Name;
};

// A button without an entry, such as the guide button, gets an empty name.
constexpr FButtonName ButtonNames[] = {
    {SDL_CONTROLLER_BUTTON_A, "Gamepad_FaceButton_Bottom"},
    {SDL_CONTROLLER_BUTTON_B, "Gamepad_FaceButton_Right"},
    {SDL_CONTROLLER_BUTTON_X, "Gamepad_FaceButton_Left"},
    {SDL_CONTROLLER_BUTTON_Y, "Gamepad_FaceButton_Top"},
    {SDL_CONTROLLER_BUTTON_BACK, "Gamepad_Special_Left"},
    {SDL_CONTROLLER_BUTTON_START, "Gamepad_Special_Right"},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, "Gamepad_LeftThumbstick"},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, "Gamepad_RightThumbstick"},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "Gamepad_LeftShoulder"},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "Gamepad_RightShoulder"},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, "Gamepad_DPad_Up"},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, "Gamepad_DPad_Down"},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, "Gamepad_DPad_Left"},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "Gamepad_DPad_Right"},
};

// Indexed directly by SDL's axis number, so the order must follow SDL's enum: left X is 0, left
// trigger is 4. Each slot needs a name, since a null one would break the comparison in IsAnalog
// and the string built in AxisNameFromSdl.
constexpr const char* AxisNames[SDL_CONTROLLER_AXIS_MAX] = {
    "Gamepad_LeftX",  "Gamepad_LeftY",           "Gamepad_RightX",
    "Gamepad_RightY", "Gamepad_LeftTriggerAxis", "Gamepad_RightTriggerAxis",
};

} // namespace

// Takes any text, even an empty one, without checking it against the tables.
FKey::FKey(std::string InName) : Name(std::move(InName)) {}

// Tests the prefix only, so axes count as gamepad keys as well as buttons.
bool FKey::IsGamepadKey() const { return std::string_view(Name).starts_with(GamepadPrefix); }

bool FKey::IsModifierKey() const
{
    return std::any_of(std::begin(ModifierKeyNames), std::end(ModifierKeyNames),
                       [this](const char* Modifier) { return Name == Modifier; });
}

// True for the axis names alone. "Gamepad_LeftTriggerAxis" is analog, while "Gamepad_LeftTrigger",
// the button made from the same trigger, is not.
bool FKey::IsAnalog() const
{
    return std::any_of(std::begin(AxisNames), std::end(AxisNames),
                       [this](const char* Axis) { return Name == Axis; });
}

// Splits SDL's modifier mask into separate flags for the left and right keys. With KMOD_LSHIFT and
// KMOD_CAPS set, only bLeftShift and bCapsLocked come out true; bits not listed here, such as num
// lock, are ignored.
FModifierKeysState FModifierKeysState::FromSdl(uint16_t KeyMod)
{
    FModifierKeysState State;
    State.bLeftShift = KeyMod & KMOD_LSHIFT;
    State.bRightShift = KeyMod & KMOD_RSHIFT;
    State.bLeftControl = KeyMod & KMOD_LCTRL;
    State.bRightControl = KeyMod & KMOD_RCTRL;
    State.bLeftAlt = KeyMod & KMOD_LALT;
    State.bRightAlt = KeyMod & KMOD_RALT;
    State.bLeftCommand = KeyMod & KMOD_LGUI;
    State.bRightCommand = KeyMod & KMOD_RGUI;
    State.bCapsLocked = KeyMod & KMOD_CAPS;
    return State;
}

namespace Engine::Input {

// Letters follow the active layout, everything else the key's position. On a French AZERTY
// keyboard the key at SDL_SCANCODE_Q types a and is named "A", while the unshifted digit row gives
// no digits but is still named "One", "Two" and so on. Where the layout gives no Latin letter, as
// on a Cyrillic one, the letter entries of ScancodeNames apply.
std::string KeyNameFromSdl(SDL_Scancode Scancode, SDL_Keycode Keycode)
{
    // SDL's letter keycodes are the lowercase ASCII codes, in one unbroken run: SDLK_c is 2 past
    // SDLK_a, and 'A' + 2 is 'C'.
    if (Keycode >= SDLK_a && Keycode <= SDLK_z) {
        return std::string(1, char('A' + (Keycode - SDLK_a)));
    }
    for (const FScancodeName& Entry : ScancodeNames) {
        if (Entry.Scancode == Scancode) {
            return Entry.Name;
        }
    }
    // An empty name means the key is unknown to the engine.
    return {};
}

std::string ButtonNameFromSdl(SDL_GameControllerButton Button)
{
    for (const FButtonName& Entry : ButtonNames) {
        if (Entry.Button == Button) {
            return Entry.Name;
        }
    }
    return {};
}

std::string AxisNameFromSdl(SDL_GameControllerAxis Axis)
{
    // The range is checked before indexing, since SDL_CONTROLLER_AXIS_INVALID is -1 and would read
    // in front of the array.
    if (Axis < 0 || Axis >= SDL_CONTROLLER_AXIS_MAX) {
        return {};
    }
    return AxisNames[Axis];
}

// Scales a raw SDL axis reading to -1..1 for sticks and 0..1 for triggers. The router compares the
// trigger result with its button threshold, so a change of scale here moves the point where
// triggers press.
float AxisValueFromSdl(SDL_GameControllerAxis Axis, int16_t Raw)
{
    // The 16-bit range is lopsided: 32767 gives exactly 1, but -32768 gives about -1.00003 and
    // needs the clamp.
    const float Value = std::clamp(float(Raw) / 32767.0f, -1.0f, 1.0f);
    switch (Axis) {
    // A stick pushed fully up reads -32768, is clamped to -1 and comes out as 1, so up is
    // positive.
    case SDL_CONTROLLER_AXIS_LEFTY:
    case SDL_CONTROLLER_AXIS_RIGHTY:
        return -Value;   // SDL's Y grows downwards
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
        // A trigger rests at 0 and has no negative side, so a stray negative reading becomes 0.
        return std::max(Value, 0.0f);
    default:
        return Value;
    }
}

} // namespace Engine::Input
