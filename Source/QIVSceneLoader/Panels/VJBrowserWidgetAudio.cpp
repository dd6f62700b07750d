// The Audio tab: the capture device, the four level meters, the five routes of the current scene
// (band, target, amount), the beats per scene change and whether the capture runs. Every value
// is read from the actor each frame, so a route a scene switch loaded shows at once.
#include "Browser/VJBrowserWidget.h"

#include "Scene/QivTextDictionary.h"
#include "Scene/RezIvirActor.h"

#include "Engine/Core/Strings.h"

#include <algorithm>

using namespace Engine::Ui;

namespace {

// This count sizes both tables below and is the bound checked before the actor's AudioRouteSources
// and AudioRouteTargets are indexed, so those arrays need at least this many entries. Valid route
// numbers run from 0 to RouteCount - 1.
constexpr int32_t RouteCount = 5;
constexpr int32_t MinBeats = 1;
constexpr int32_t MaxBeats = 256;
// Stands in for the actor's own value while there is none, so the beats box still has a number
// within MinBeats..MaxBeats to show.
constexpr int32_t BeatsWithoutActor = 16;
constexpr float MeterLabelWidth = 110.f;

// The amount parameter of each route, in route order.
constexpr const char* RouteAmounts[RouteCount] = {"AudioBassExplode", "AudioBassScale", "AudioMidScreen", "AudioHighNeon",
                                                  "AudioBeatFlash"};
// Pointers to members, paired by index with RouteAmounts: entry 2 is the name "AudioMidScreen" and
// the field of that name. BuildAudioTab hands both to the same slider, so a change of order has to
// be made in both tables.
constexpr float ARezIvirActor::* RouteAmountFields[RouteCount] = {&ARezIvirActor::AudioBassExplode, &ARezIvirActor::AudioBassScale,
                                                                   &ARezIvirActor::AudioMidScreen, &ARezIvirActor::AudioHighNeon,
                                                                   &ARezIvirActor::AudioBeatFlash};
// The position in this list is the band number given to GetAudioLevel, and the order is the same
// as in AudioBandOptions.
constexpr const char* MeterLabels[4] = {"Graves", "Medios", "Agudos", "Beat"};

FFont Regular8() { return SQivVJBrowser::MakeFont(8, false); }
FFont Regular9() { return SQivVJBrowser::MakeFont(9, false); }

} // namespace

void SQivVJBrowser::BuildAudioTab()
{
    // Filled once and then kept. The index of an option is the band number stored in
    // AudioRouteSources, so reordering the texts would change what existing routes show.
    if (AudioBandOptions.empty()) {
        AudioBandOptions = {"Graves", "Medios", "Agudos", "Beat"};
    }
    RefreshAudioRouteOptions();
    // Emptied first so that building the tab again replaces the five rows instead of adding five
    // more.
    AudioRouteRows.clear();
    for (int32_t Route = 0; Route < RouteCount; ++Route) {
        FAudioRouteRowModel Row;
        Row.Route = Route;
        // Route is captured by value because the callbacks outlive the loop variable. They look up
        // the actor when they run, so no row holds a pointer to it.
        Row.Band = MakeComboRow(
            AudioBandOptions, [this, Route] { return GetAudioBandText(Route); },
            [this, Route](int32_t Index, const std::string&) { PickAudioBand(Route, Index); }, {});
        // The targets come from the actor and can change, so this combo also receives a callback
        // that refills the list. The band combo passes an empty one because its options are fixed.
        Row.Target = MakeComboRow(
            AudioTargetOptions, [this, Route] { return GetAudioTargetText(Route); },
            [this, Route](int32_t Index, const std::string&) { PickAudioTarget(Route, Index); },
            [this] { RefreshAudioRouteOptions(); });
        Row.Amount = MakeSliderRow(RouteAmounts[Route], "Cantidad", RouteAmountFields[Route]);
        AudioRouteRows.push_back(std::move(Row));
    }
}

// Keys and labels come from one call, so the same index means the same target in both lists, which
// PickAudioTarget relies on. Both are cleared first and stay empty when there is no actor.
void SQivVJBrowser::RefreshAudioRouteOptions()
{
    AudioTargetOptions.clear();
    AudioTargetKeys.clear();
    if (const std::shared_ptr<ARezIvirActor> A = Actor()) {
        std::vector<std::string> Labels;
        A->ListAudioTargets(AudioTargetKeys, Labels);
        AudioTargetOptions = std::move(Labels);
    }
}

std::string SQivVJBrowser::GetAudioBandText(int32_t Route) const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A || Route < 0 || Route >= RouteCount || AudioBandOptions.size() < 4) {
        return {};
    }
    // The clamp keeps a stored source outside the four bands from indexing past the list: 7 shows
    // as "Beat" and -1 as "Graves". Only the shown text is limited; the actor's value is not
    // changed.
    return AudioBandOptions[size_t(std::clamp(A->AudioRouteSources[size_t(Route)], 0, 3))];
}

void SQivVJBrowser::PickAudioBand(int32_t Route, int32_t Band)
{
    if (const std::shared_ptr<ARezIvirActor> A = Actor(); A && Route >= 0 && Route < RouteCount) {
        // SetAudioRoute takes band and target together, so the current target is passed back to
        // leave that half of the route as it was. PickAudioTarget does the reverse.
        A->SetAudioRoute(Route, Band, A->AudioRouteTargets[size_t(Route)]);
    }
}

std::string SQivVJBrowser::GetAudioTargetText(int32_t Route) const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A || Route < 0 || Route >= RouteCount) {
        return {};
    }
    return ARezIvirActor::GetAudioTargetLabel(A->AudioRouteTargets[size_t(Route)]);
}

void SQivVJBrowser::PickAudioTarget(int32_t Route, int32_t Index)
{
    // The list may have been refilled while the combo was open: a pick past it does nothing.
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A || Route < 0 || Route >= RouteCount || Index < 0 || Index >= int32_t(AudioTargetKeys.size())) {
        return;
    }
    // The combo gives a position in the list while the actor wants the key, so AudioTargetKeys
    // translates one to the other. The band goes back in unchanged.
    A->SetAudioRoute(Route, A->AudioRouteSources[size_t(Route)], AudioTargetKeys[size_t(Index)]);
}

// Gives a level from 0 to 1 that the meters can multiply by their width. A missing actor or a band
// beyond AudioLevels reads as silence.
float SQivVJBrowser::GetAudioLevel(int32_t Band) const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A || Band < 0 || Band >= int32_t(A->AudioLevels.size())) {
        return 0.f;
    }
    const float Level = A->AudioLevels[size_t(Band)];
    // A comparison with NaN is false, so testing for greater than zero first sends NaN to the 0
    // branch; min alone would not do that reliably. A level of 1.7 becomes 1 and -0.2 becomes 0.
    return Level > 0.f ? std::min(Level, 1.f) : 0.f;   // NaN reads 0
}

int32_t SQivVJBrowser::GetBeatsPerScene() const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    return A ? A->AudioBeatsPerScene : BeatsWithoutActor;
}

// Limits what is typed as well as what the arrows produce: 0 is stored as 1 and 300 as 256.
// Without an actor the edit is dropped.
void SQivVJBrowser::SetBeatsPerScene(int32_t Beats)
{
    if (const std::shared_ptr<ARezIvirActor> A = Actor()) {
        // The spin box's own bounds; the value is not saved (a performance choice, not a setting).
        A->AudioBeatsPerScene = std::clamp(Beats, MinBeats, MaxBeats);
    }
}

std::string SQivVJBrowser::GetAudioStatusText() const
{
    const std::shared_ptr<ARezIvirActor> A = Actor();
    if (!A) {
        return {};
    }
    // The choice depends on whether a capture stream exists at this moment, not on a switch being
    // set, so the text follows the actual capture.
    return TranslateTextLiteral(A->AudioCaptureStream ? "Capturando audio" : "Apagado: activá \"Audio-reactivo on\"");
}

void SQivVJBrowser::PaintAudioTab()
{
    const float Frame = ImGui::GetFrameHeight();
    PaintLabeledRow(Literal("Entrada de audio"), MeterLabelWidth, Frame, [&](float Width) {
        PaintCombo("##audio_device", SettingsRows.AudioInput, Width);
        NameItem("audio:device");
    });
    ImGui::Dummy(ImVec2(0, 4));

    for (int32_t Band = 0; Band < 4; ++Band) {
        FRow Row({FSlot::Fixed(MeterLabelWidth), FSlot::Fill(1)}, LineHeight(Regular9()) + 4);
        Row.Place(0, LineHeight(Regular9()));
        Text(Literal(MeterLabels[Band]), Regular9(), QivPalette::DimText);
        const float Width = Row.Place(1, 10);
        const ImVec2 At = ImGui::GetCursorScreenPos();
        // The full-width track goes first and the level is drawn over it from the same corner; in
        // the opposite order the track would hide the level. With a width of 200 and a level of
        // 0.25 the accent bar is 50 wide.
        FillRect(FRect{At.x, At.y, Width, 10}, QivPalette::Idle);
        FillRect(FRect{At.x, At.y, Width * GetAudioLevel(Band), 10}, QivPalette::Accent);
        NameRect("audio:meter:" + std::to_string(Band), FRect{At.x, At.y, Width, 10});
    }

    ImGui::Dummy(ImVec2(0, 6));
    Text(Literal("Qué mueve el audio (se guarda por escena)"), Regular9(), QivPalette::LightText);
    ImGui::Dummy(ImVec2(0, 2));
    for (const FAudioRouteRowModel& Route : AudioRouteRows) {
        // The combos of each route use the same "##band" and "##target" labels, so the route
        // number on the ID stack is what keeps their ImGui state apart. Each PushID needs the
        // PopID at the end of the loop body.
        ImGui::PushID(Route.Route);
        ImGui::Dummy(ImVec2(0, 2));
        {
            // The inner braces end this row's lifetime before the indented amount slider is laid
            // out below it.
            FRow Row({FSlot::Fixed(44, 0, 6), FSlot::Fixed(84, 0, 6), FSlot::Fill(1)}, Frame);
            Row.Place(0, LineHeight(Regular9()));
            // Routes are numbered from 1 on screen and from 0 everywhere else, so "Ruta 1" goes
            // with the item name "audio:band:0".
            Text(Engine::Format("Ruta %d", Route.Route + 1), Regular9(), QivPalette::DimText);
            Row.Place(1, Frame);
            PaintCombo("##band", Route.Band, 84);
            NameItem("audio:band:" + std::to_string(Route.Route));
            const float Width = Row.Place(2, Frame);
            PaintCombo("##target", Route.Target, Width);
            NameItem("audio:target:" + std::to_string(Route.Route));
        }
        ImGui::Indent(50);
        PaintParameterRow(Route.Amount);
        ImGui::Unindent(50);
        ImGui::Dummy(ImVec2(0, 2));
        ImGui::PopID();
    }

    ImGui::Dummy(ImVec2(0, 4));
    PaintLabeledRow(Literal("Beats por escena"), MeterLabelWidth, Frame, [&](float) {
        // InputInt edits a local copy. The actor is written only when the box reports a change,
        // and the next frame reads back the clamped value.
        int32_t Beats = GetBeatsPerScene();
        ImGui::SetNextItemWidth(90);
        if (ImGui::InputInt("##beats", &Beats, 1, 8)) {
            SetBeatsPerScene(Beats);
        }
        NameItem("audio:beats");
    });
    ImGui::Dummy(ImVec2(0, 6));
    Text(GetAudioStatusText(), Regular8(), QivPalette::DimText);
    NameItem("audio:status");
    ImGui::Dummy(ImVec2(0, 6));
}
