// Keys and gamepad to the binding table: an input pre-processor that sees every key and axis
// event before the interface, so bound shortcuts work whatever widget has the focus. Keyboard keys
// go to a focused text field instead. Holds the actor weakly and does nothing once it is gone.
#pragma once

#include "Engine/Input/Input.h"

#include <memory>
#include <string>

class ARezIvirActor;

class FBindingInputProcessor : public IInputProcessor {
public:
    explicit FBindingInputProcessor(std::weak_ptr<ARezIvirActor> InOwner) : Owner(std::move(InOwner)) {}

    void Tick(float, FInputRouter&) override {}
    bool HandleKeyDownEvent(FInputRouter& Router, const FKeyEvent& Event) override;
    bool HandleKeyUpEvent(FInputRouter& Router, const FKeyEvent& Event) override;   // always false
    bool HandleAnalogInputEvent(FInputRouter& Router, const FAnalogInputEvent& Event) override;
    const char* GetDebugName() const override { return "QivSceneLoaderInput"; }

    // "pad:" + name for a gamepad key, else "key:" with "Ctrl+", "Alt+", "Shift+" as held + name.
    static std::string MakeKeySourceId(const FKeyEvent& Event);
    static bool IsTextFieldFocused(const FInputRouter& Router);

private:
    std::weak_ptr<ARezIvirActor> Owner;
};
