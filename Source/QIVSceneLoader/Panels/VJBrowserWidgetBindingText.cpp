// Readable texts of input source ids and binding targets, for the learn banner, the MAP
// tooltips and the binding lists. Plain Spanish strings; callers pass them through the dictionary.
#include "Browser/VJBrowserWidget.h"

#include "Scene/RezIvirActor.h"

#include "Engine/Core/Strings.h"

namespace {

// Removes the prefix wherever it occurs, not only at the start, and ignores case:
// "gamepad_FaceButton_Bottom" becomes "FaceButton_Bottom". After an erase the search resumes at
// the same offset, because the remaining text has moved up to it.
std::string WithoutGamepadPrefix(std::string Text)
{
    constexpr std::string_view Prefix = "Gamepad_";
    for (size_t At = Engine::FindIgnoreCase(Text, Prefix); At != std::string::npos; At = Engine::FindIgnoreCase(Text, Prefix, At)) {
        Text.erase(At, Prefix.size());
    }
    return Text;
}

// The pieces of Text between ':' with the empty ones dropped.
std::vector<std::string> SplitPieces(const std::string& Text)
{
    std::vector<std::string> Pieces;
    size_t Start = 0;
    while (Start <= Text.size()) {
        // When no ':' is left, find returns npos and min turns it into the text's length, which
        // yields the last piece. Start then becomes length + 1 and ends the loop.
        const size_t End = std::min(Text.find(':', Start), Text.size());
        if (End > Start) {
            Pieces.push_back(Text.substr(Start, End - Start));
        }
        Start = End + 1;
    }
    return Pieces;
}

// The rest of Id after Prefix when Id starts with it (ignoring case).
bool AfterPrefix(const std::string& Id, std::string_view Prefix, std::string& Rest)
{
    if (!Engine::StartsWithIgnoreCase(Id, Prefix)) {
        return false;
    }
    // Rest is written only on a match and can be empty, as for the id "key:" alone.
    Rest = Id.substr(Prefix.size());
    return true;
}

} // namespace

std::string SQivVJBrowser::DescribeBindingSource(const std::string& SourceId)
{
    std::string Rest;
    if (AfterPrefix(SourceId, "key:", Rest)) {
        return "Tecla " + Rest;
    }
    if (AfterPrefix(SourceId, "osc:", Rest)) {
        return "OSC " + Rest;
    }
    if (AfterPrefix(SourceId, "pad:", Rest)) {
        return "Joystick " + WithoutGamepadPrefix(Rest);
    }
    if (AfterPrefix(SourceId, "axis:", Rest)) {
        return "Eje " + WithoutGamepadPrefix(Rest);
    }
    if (Engine::StartsWithIgnoreCase(SourceId, "midi:")) {
        const std::vector<std::string> Pieces = SplitPieces(SourceId);
        // The pieces are "midi", kind, channel and number, and the text names the number first:
        // "midi:cc:1:74" reads "MIDI CC 74 (canal 1)". A kind other than cc reads as a note, and
        // an id with fewer than four pieces is returned as it is.
        if (Pieces.size() >= 4) {
            const char* Format = Engine::EqualsIgnoreCase(Pieces[1], "cc") ? "MIDI CC %s (canal %s)" : "MIDI nota %s (canal %s)";
            return Engine::Format(Format, Pieces[3].c_str(), Pieces[2].c_str());
        }
    }
    return SourceId;
}

std::string SQivVJBrowser::DescribeBindingTarget(const std::string& TargetId) const
{
    std::string Rest;
    if (AfterPrefix(TargetId, "param:", Rest)) {
        // The table supplies the label and group for a known parameter. An id it lacks still gets
        // a text made from the id itself.
        for (const FParamInfo& Row : ARezIvirActor::GetFloatParamTable()) {
            if (Engine::EqualsIgnoreCase(Row.Id, Rest)) {
                return Engine::Format("Fader %s (%s)", Row.Label, Row.Group);
            }
        }
        return "Fader " + Rest;
    }
    if (AfterPrefix(TargetId, "ctrl:", Rest)) {
        return "Control del clip: " + Rest;
    }
    if (AfterPrefix(TargetId, "action:", Rest)) {
        // Action labels come from the actor, so without one, or for an unlisted action, the bare
        // id is shown without its prefix.
        if (const std::shared_ptr<ARezIvirActor> A = Actor()) {
            for (const auto& [Id, Label] : A->ListActions()) {
                if (Engine::EqualsIgnoreCase(Id, Rest)) {
                    return Label;
                }
            }
        }
        return Rest;
    }
    return TargetId;
}

std::string SQivVJBrowser::DescribeTargetBindings(const std::string& TargetId) const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A) {
        return {};
    }
    std::string Out;
    for (const std::string& Source : A->FindBindingSources(TargetId)) {
        if (!Out.empty()) {
            Out += ", ";
        }
        Out += DescribeBindingSource(Source);
    }
    // A dash means the actor has no source for this target, while the empty string returned above
    // means there is no actor to ask.
    return Out.empty() ? "-" : Out;
}
