// Function keys of control rows: their kind, and the fx line under a row that shows the stored
// formula and its value of this frame.
#include "Browser/VJBrowserWidget.h"

#include "Scene/RezIvirActor.h"

#include "Engine/Core/Strings.h"

#include <cmath>

namespace {

std::string FormatFunctionValue(EFunctionKind Kind, double Value)
{
    switch (Kind) {
    case EFunctionKind::RotationDegrees:
        return Engine::Format("%+.0f°", Value);
    case EFunctionKind::SizeFactor:
        return Engine::Format("×%.2f", Value);
    default:
        return Engine::Format("%+.2f", Value);
    }
}

} // namespace

EFunctionKind SQivVJBrowser::GetFunctionKind(const std::string& Key, ARezIvirActor* Actor)
{
    const std::string Id = Key.size() >= 2 ? Key.substr(2) : std::string();
    if (Engine::StartsWithIgnoreCase(Key, "t:")) {
        return EFunctionKind::Checkbox;
    }
    if (Engine::StartsWithIgnoreCase(Key, "p:")) {
        switch (ARezIvirActor::FindObjectTransformParam(Id)) {
        case 0:
        case 1:
        case 2:
            return EFunctionKind::PositionHeights;
        case 3:
        case 4:
        case 5:
            return EFunctionKind::RotationDegrees;
        case 6:
            return EFunctionKind::SizeFactor;
        default:
            break;
        }
        const bool bHue = Engine::FindIgnoreCase(Id, "Hue") != std::string::npos && !Engine::EqualsIgnoreCase(Id, "HueSpeed");
        return bHue ? EFunctionKind::HueOffset : EFunctionKind::AddToSlider;
    }
    const std::vector<FSceneControl>* Controls = Actor ? Actor->GetCurrentSceneControls() : nullptr;
    if (Controls) {
        for (const FSceneControl& Control : *Controls) {
            if (!Engine::EqualsIgnoreCase(Control.Id, Id)) {
                continue;
            }
            switch (EControlType(Control.Type)) {
            case EControlType::Bool:
                return EFunctionKind::Checkbox;
            case EControlType::Choice:
                return EFunctionKind::OptionIndex;
            default:
                // A narrow range reads as a slider offset; the walk goes on to a later control of that id.
                if (std::fabs(double(Control.Max) - double(Control.Min)) > 5.0) {
                    return EFunctionKind::ControlUnits;
                }
                break;
            }
        }
    }
    return EFunctionKind::AddToSlider;
}

FFunctionStatusModel SQivVJBrowser::MakeFunctionStatusRow(const std::string& Key, const std::string& Label) const
{
    const std::shared_ptr<ARezIvirActor> A = OwnerActor.lock();
    return FFunctionStatusModel{Key, Label, GetFunctionKind(Key, A.get())};
}

bool SQivVJBrowser::IsFunctionLineVisible(const FFunctionStatusModel& Function) const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    return A && !A->GetSceneFunction(Function.Key).empty();
}

FLinearColor SQivVJBrowser::GetFunctionLineColor(const FFunctionStatusModel& Function) const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    return A && A->HasSceneFunctionError(Function.Key) ? QivPalette::ErrorRed : QivPalette::Accent;
}

std::string SQivVJBrowser::GetFunctionLineText(const FFunctionStatusModel& Function) const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A) {
        return {};
    }
    const std::string Expression = A->GetSceneFunction(Function.Key);
    if (A->HasSceneFunctionError(Function.Key)) {
        return Engine::Format("fx  %s   → resultado inválido (¿división por cero o raíz de negativo?)", Expression.c_str());
    }
    double Value = 0.0;
    if (A->GetSceneFunctionValue(Function.Key, Value)) {
        return Engine::Format("fx  %s   → %s", Expression.c_str(), FormatFunctionValue(Function.Kind, Value).c_str());
    }
    return "fx  " + Expression;
}
