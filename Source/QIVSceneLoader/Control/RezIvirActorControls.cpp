// Values of the active scene's own controls: kept valid for their type and pushed to the
// parameters they map to.
#include "Scene/RezIvirActor.h"

#include "Engine/Math/MathUtility.h"

#include <algorithm>

// Brings the value into the form the control's type allows before storing it, then hands the
// control to ApplySceneControl. An index outside the list, or no current controls, changes
// nothing.
void ARezIvirActor::SetSceneControlValue(int32_t ControlIndex, float Value)
{
    std::vector<FSceneControl>* Controls = GetCurrentSceneControls();
    if (!Controls || ControlIndex < 0 || size_t(ControlIndex) >= Controls->size()) {
        return;
    }
    FSceneControl& Control = (*Controls)[size_t(ControlIndex)];
    switch (EControlType(Control.Type)) {
    case EControlType::Range:
        // The bounds are sorted first, so a control with Min 10 and Max 2 still clamps to 2..10.
        Control.Value = FMath::Clamp(Value, std::min(Control.Min, Control.Max), std::max(Control.Min, Control.Max));
        break;
    case EControlType::Bool:
        Control.Value = Value > 0.5f ? 1.f : 0.f;
        break;
    case EControlType::Choice: {
        // With three options Last is 2, so a value of 2.7 rounds to 3 and is stored as 2. An empty
        // list gives Last 0, not -1.
        const int32_t Last = std::max(int32_t(std::min<size_t>(Control.Options.size(), INT32_MAX)) - 1, 0);
        Control.Value = float(FMath::Clamp(FMath::RoundToInt(Value), 0, Last));
        break;
    }
    case EControlType::Color:
    default:
        break;
    }
    ApplySceneControl(Control);
}

// Stores the colour whatever the control's type is; Value stays as it was.
void ARezIvirActor::SetSceneControlColor(int32_t ControlIndex, const FLinearColor& Color)
{
    std::vector<FSceneControl>* Controls = GetCurrentSceneControls();
    if (!Controls || ControlIndex < 0 || size_t(ControlIndex) >= Controls->size()) {
        return;
    }
    FSceneControl& Control = (*Controls)[size_t(ControlIndex)];
    Control.Color = Color;
    ApplySceneControl(Control);
}

void ARezIvirActor::ResetSceneControls()
{
    std::vector<FSceneControl>* Controls = GetCurrentSceneControls();
    if (!Controls) {
        return;
    }
    // Every value first: a control's push may read the others (the texture switch does).
    for (FSceneControl& Control : *Controls) {
        Control.Value = Control.Default;
        Control.Color = Control.DefaultColor;
    }
    for (const FSceneControl& Control : *Controls)
        ApplySceneControl(Control);
    ++PresetChangeCount;
}

// Position of the value within its range as 0..1: Min 2, Max 10 and Value 4 give 0.25. A range
// whose Min is not below its Max gives 0, which also avoids dividing by zero.
float ARezIvirActor::GetSceneControlNormalized(const FSceneControl& Control)
{
    switch (EControlType(Control.Type)) {
    case EControlType::Range:
        return Control.Min < Control.Max
            ? FMath::Clamp((Control.Value - Control.Min) / (Control.Max - Control.Min), 0.f, 1.f) : 0.f;
    case EControlType::Choice:
        // Five options and Value 1 give 0.25. One option would divide by zero, and with none the
        // unsigned size minus one would wrap.
        return Control.Options.size() < 2
            ? 0.f : FMath::Clamp(Control.Value / float(Control.Options.size() - 1), 0.f, 1.f);
    default:
        return FMath::Clamp(Control.Value, 0.f, 1.f);
    }
}
