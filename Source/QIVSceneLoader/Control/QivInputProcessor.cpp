/*
 * Turns key, gamepad and axis events into a source id plus a value for the actor's HandleInput: 1
 * on press, 0 on release, the analog reading for an axis. For presses and axes, its result decides
 * whether the event is consumed.
 */
#include "Control/QivInputProcessor.h"

#include "Scene/RezIvirActor.h"

std::string FBindingInputProcessor::MakeKeySourceId(const FKeyEvent& Event)
{
    if (Event.GetKey().IsGamepadKey()) {
        return "pad:" + Event.GetKey().GetName();
    }
    // The prefix order is fixed, so pressing Shift, then Ctrl, then K still gives
    // "key:Ctrl+Shift+K".
    std::string Id = "key:";
    if (Event.IsControlDown()) {
        Id += "Ctrl+";
    }
    if (Event.IsAltDown()) {
        Id += "Alt+";
    }
    if (Event.IsShiftDown()) {
        Id += "Shift+";
    }
    return Id + Event.GetKey().GetName();
}

bool FBindingInputProcessor::IsTextFieldFocused(const FInputRouter& Router)
{
    return Router.IsTextFieldFocused();
}

bool FBindingInputProcessor::HandleKeyDownEvent(FInputRouter& Router, const FKeyEvent& Event)
{
    const std::shared_ptr<ARezIvirActor> Actor = Owner.lock();
    if (!Actor) {
        return false;
    }
    const FKey& Key = Event.GetKey();
    // Tested before the text-field check, so Escape cancels learning even while a field has the
    // focus.
    if (Key.GetName() == "Escape" && !Actor->LearnTarget.empty()) {
        Actor->CancelLearn();
        return true;
    }
    // Auto-repeats are dropped, so holding a key sends 1 once.
    if ((Key.IsGamepadKey() || !IsTextFieldFocused(Router)) && !Event.IsRepeat() && !Key.IsModifierKey()) {
        return Actor->HandleInput(MakeKeySourceId(Event), 1.f, false, true);
    }
    return false;
}

bool FBindingInputProcessor::HandleKeyUpEvent(FInputRouter& Router, const FKeyEvent& Event)
{
    const std::shared_ptr<ARezIvirActor> Actor = Owner.lock();
    const FKey& Key = Event.GetKey();
    // While a target is being learned, releases are not forwarded.
    if (Actor && Actor->LearnTarget.empty() && !Key.IsModifierKey() &&
        (Key.IsGamepadKey() || !IsTextFieldFocused(Router))) {
        Actor->HandleInput(MakeKeySourceId(Event), 0.f, false, false);
    }
    return false;   // releases always reach the interface
}

bool FBindingInputProcessor::HandleAnalogInputEvent(FInputRouter&, const FAnalogInputEvent& Event)
{
    const std::shared_ptr<ARezIvirActor> Actor = Owner.lock();
    if (!Actor) {
        return false;
    }
    return Actor->HandleInput("axis:" + Event.GetKey().GetName(), Event.GetAnalogValue(), true, true);
}
