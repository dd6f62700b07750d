// Scene actor: the scene layer import into the video mixer, one chain of requests: the source
// wait, the layer, its columns, then per scene clip: clear, open the output, add the scene
// effect, wait for it, set its scene number, name and thumbnail; last the surplus clips.
#include "Scene/RezIvirActor.h"

#include "Links/QivResolume.h"
#include "Scene/QivLog.h"
#include "Scene/QivTextDictionary.h"

#include "Engine/Core/Paths.h"
#include "Engine/Core/Strings.h"
#include "Engine/Http/Http.h"
#include "Engine/Json/Json.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr const char* TextPlain = "text/plain";
constexpr const char* ApplicationJson = "application/json";
constexpr std::string_view SpoutIdPrefix = "SPOUT_";
constexpr std::string_view SourceUriPrefix = "source:///video/";
constexpr std::string_view EffectUriPrefix = "effect:///video/";
// Counted from 0 like the effect attempts: up to 16 requests for the source list.
constexpr int32_t LastSourceAttempt = 15;
// Attempt 90 is the last, so a clip that keeps answering without showing the effect is read at
// most 91 times.
constexpr int32_t LastEffectPollAttempt = 90;
// Polls of the clip that nobody answers, in a row, before the import gives up on the mixer.
constexpr int32_t MaxUnansweredEffectPolls = 3;

// Code 0, which stands for no answer, is not done either; WaitForSceneEffect therefore tests for 0
// before it calls this.
bool IsDone(int32_t Code)
{
    return Code == 200 || Code == 204;
}

// {"value": Value} for a parameter.
std::string ValueBody(FJsonValue Value)
{
    FJsonObject Body;
    Body.Set("value", std::move(Value));
    return Engine::Json::Write(Body, EJsonLayout::Condensed);
}

// {"name": {"value": Name}}, escaped as JSON requires.
FJsonObject NameObject(const std::string& Name)
{
    FJsonObject Value;
    Value.Set("value", Name);
    FJsonObject Body;
    Body.Set("name", std::move(Value));
    return Body;
}

// {"name":{"value":Name},"video":{"opacity":{"value":1.0},"mixer":{"Blend Mode":{"value":"Alpha"}}}}
std::string LayerBody(const std::string& Name)
{
    FJsonObject Opacity;
    Opacity.Set("value", 1.0);
    FJsonObject Blend;
    Blend.Set("value", "Alpha");
    FJsonObject Mixer;
    Mixer.Set("Blend Mode", std::move(Blend));
    FJsonObject Video;
    Video.Set("opacity", std::move(Opacity));
    Video.Set("mixer", std::move(Mixer));
    FJsonObject Body = NameObject(Name);
    Body.Set("video", std::move(Video));
    return Engine::Json::Write(Body, EJsonLayout::Condensed);
}

} // namespace

void ARezIvirActor::RequestSourceList(int32_t Attempt)
{
    SendResolumeRequest("GET", "/sources", {}, {},
                        [this, Attempt](int32_t Code, std::string Body) { FindSpoutSource(Attempt, Code, Body); });
}

void ARezIvirActor::FindSpoutSource(int32_t Attempt, int32_t Code, const std::string& Body)
{
    FJsonObject Root;
    std::string Error;
    // A failed request or unreadable body leaves no list, so it is retried like a list without the
    // source.
    const FJsonArray* Video =
        Code == 200 && Engine::Json::ParseObject(Body, Root, Error) ? Root.TryGetArray("video") : nullptr;
    // The source is accepted by identifier, "SPOUT_" plus the output name, or by its shown name
    // alone; letter case does not matter in either.
    const std::string SpoutId = std::string(SpoutIdPrefix) + SpoutOutName;
    for (const FJsonValue& Item : Video ? *Video : FJsonArray{}) {
        const FJsonObject* Source = Item.TryGetObject();
        if (Source && (Engine::EqualsIgnoreCase(Source->GetString("idstring"), SpoutId) ||
                       Engine::EqualsIgnoreCase(Source->GetString("name"), SpoutOutName))) {
            RequestCompositionForImport(false);
            return;
        }
    }
    if (Attempt < LastSourceAttempt) {
        SetStatus(Engine::Format(Translate("Resolume: esperando que Arena detecte el Spout \"%s\"...").c_str(),
                                 SpoutOutName.c_str()));
        SetResolumeTimer(ResolumeRetryTimer, [this, Attempt] { RequestSourceList(Attempt + 1); });
        return;
    }
    SetResolumeStatus(Engine::Format(
        Translate("Arena no ve la salida Spout \"%s\". Revisá que Spout esté activo en Arena (Preferences > Video).").c_str(),
        SpoutOutName.c_str()));
}

// bJustAdded tells CreateSceneLayer that the layer was created a moment ago, so it takes the last
// one and gives it its name and blend settings.
void ARezIvirActor::RequestCompositionForImport(bool bJustAdded)
{
    SendResolumeRequest("GET", "/composition", {}, {}, [this, bJustAdded](int32_t Code, std::string Body) {
        CreateSceneLayer(bJustAdded, Code, Body);
    });
}

// Finds the scene layer, or adds one and comes back here through
// RequestCompositionForImport(true). It then records the id, position and column count that the
// later clip requests depend on.
void ARezIvirActor::CreateSceneLayer(bool bJustAdded, int32_t Code, const std::string& Body)
{
    FJsonObject Root;
    std::string Error;
    const bool bRead = Code == 200 && Engine::Json::ParseObject(Body, Root, Error);
    const FJsonArray* Layers = bRead ? Root.TryGetArray("layers") : nullptr;
    const FJsonArray* Columns = bRead ? Root.TryGetArray("columns") : nullptr;
    if (!Layers || !Columns) {
        SetResolumeStatus(Translate("no pude leer la composición"));
        return;
    }

    int32_t Chosen = -1;
    if (bJustAdded) {
        // A new layer has neither the stored id nor the name yet, so it can only be told by its
        // place: the import counts on the mixer adding layers at the end.
        Chosen = int32_t(Layers->size()) - 1;
    } else {
        // The first layer that matches by id or by name wins. The empty test keeps an unset id
        // from matching a layer whose id text is empty too.
        for (size_t I = 0; I < Layers->size() && Chosen < 0; ++I) {
            const FJsonObject* Layer = (*Layers)[I].TryGetObject();
            const FJsonObject* Name = Layer ? Layer->TryGetObject("name") : nullptr;
            if ((Layer && !ResolumeLayerId.empty() && QivResolume::IdText(Layer->Find("id")) == ResolumeLayerId) ||
                (Name && Engine::EqualsIgnoreCase(Name->GetString("value"), ResolumeLayerName)))
                Chosen = int32_t(I);
        }
    }
    const FJsonObject* Layer = Chosen >= 0 ? (*Layers)[size_t(Chosen)].TryGetObject() : nullptr;
    if (!Layer) {
        // The add request's answer is used only for its code; the id and position of the new layer
        // come from reading the composition again.
        SendResolumeRequest("POST", "/composition/layers/add", {}, TextPlain, [this](int32_t AddCode, std::string) {
            if (IsDone(AddCode))
                RequestCompositionForImport(true);
            else
                SetResolumeStatus(Engine::Format(Translate("no pude crear la capa (HTTP %d)").c_str(), AddCode));
        });
        return;
    }

    // The id is what PollSceneLayer asks for later, while the import's own requests address the
    // layer by position.
    ResolumeLayerId = QivResolume::IdText(Layer->Find("id"));
    // Positions in the request paths start at 1, array positions at 0: the layer found at 2 is
    // addressed as layer 3.
    ResolumeLayerIndex = Chosen + 1;
    ResolumeColumnCount = int32_t(std::min<size_t>(Columns->size(), INT32_MAX));
    const int32_t Scenes = int32_t(Presets.size());
    SurplusClipIndices.clear();
    if (const FJsonArray* Clips = Layer->TryGetArray("clips")) {
        // Clips beyond the last scene are listed for clearing only if they carry a scene effect,
        // so other clips in the layer are kept. With 10 scenes and 12 clips, array positions 10
        // and 11 are tested and listed as clips 11 and 12.
        for (size_t I = size_t(Scenes); I < Clips->size(); ++I) {
            const FJsonObject* Clip = (*Clips)[I].TryGetObject();
            std::string SceneIdParam, OpacityParam;
            int32_t SceneId = -1;
            if (Clip && ParseClipEffectParams(*Clip, SceneIdParam, OpacityParam, SceneId, nullptr))
                SurplusClipIndices.push_back(int32_t(I + 1));
        }
    }
    // Zero or negative when the composition already has enough columns; AddResolumeColumns then
    // goes straight on to the clips.
    const int32_t Missing = Scenes - ResolumeColumnCount;
    if (!bJustAdded) {
        // A layer that exists keeps its name, opacity and blend mode.
        AddResolumeColumns(Missing);
        return;
    }
    // The answer's code is ignored: a layer that could not be named or styled does not stop the
    // import.
    SendResolumeRequest("PUT", Engine::Format("/composition/layers/%d", ResolumeLayerIndex),
                        LayerBody(ResolumeLayerName), ApplicationJson,
                        [this, Missing](int32_t, std::string) { AddResolumeColumns(Missing); });
}

// Adds one column per request and calls itself with one less after each success, so Missing 3
// sends three requests one after another before the first clip is touched.
void ARezIvirActor::AddResolumeColumns(int32_t Missing)
{
    if (Missing < 1) {
        ConfigureNextSceneClip(0);
        return;
    }
    SetStatus(Engine::Format(Translate("Resolume: agregando columnas (faltan %d)...").c_str(), Missing));
    SendResolumeRequest("POST", "/composition/columns/add", {}, TextPlain, [this, Missing](int32_t Code, std::string) {
        if (IsDone(Code))
            AddResolumeColumns(Missing - 1);
        else
            SetResolumeStatus(Engine::Format(Translate("no pude agregar columnas (HTTP %d)").c_str(), Code));
    });
}

namespace {

std::string ClipPath(int32_t Layer, int32_t Clip)
{
    return Engine::Format("/composition/layers/%d/clips/%d", Layer, Clip);
}

} // namespace

// Index is the zero-based preset, and its clip is always Index + 1. Each clip's chain ends by
// calling this with the next Index, so clips are set up strictly one at a time.
void ARezIvirActor::ConfigureNextSceneClip(int32_t Index)
{
    // Past the last preset the chain turns to the surplus clips, which also covers an empty preset
    // list.
    if (Index >= int32_t(Presets.size())) {
        ClearSurplusClips(0);
        return;
    }
    SetStatus(Engine::Format(Translate("Resolume: clip %d/%d  %s").c_str(), Index + 1, int32_t(Presets.size()),
                             Presets[size_t(Index)].Name.c_str()));
    // The clip is emptied first, so an effect left by an earlier import is not there when the new
    // one is added. The answer is not examined; a real problem shows up at the open request.
    SendResolumeRequest("POST", ClipPath(ResolumeLayerIndex, Index + 1) + "/clear", {}, TextPlain,
                        [this, Index](int32_t, std::string) { PostClipOpen(Index); });
}

void ARezIvirActor::PostClipOpen(int32_t Index)
{
    // The output name is encoded because it becomes part of a URI and may hold spaces or slashes.
    const std::string Source = std::string(SourceUriPrefix) + Engine::Http::UrlEncode(SpoutOutName);
    SendResolumeRequest("POST", ClipPath(ResolumeLayerIndex, Index + 1) + "/open", Source, TextPlain,
                        [this, Index](int32_t Code, std::string) { AddSceneEffectToClip(Index, Code); });
}

// Code is the answer to the open request. The effect is added only once the clip has its source,
// and a refusal here ends the whole import.
void ARezIvirActor::AddSceneEffectToClip(int32_t Index, int32_t Code)
{
    if (!IsDone(Code)) {
        SetResolumeStatus(Engine::Format(
            Translate("Arena no encontró la fuente Spout \"%s\" (HTTP %d). Revisá que la salida esté activa.").c_str(),
            SpoutOutName.c_str(), Code));
        return;
    }
    // The scene's own effect is used if the mixer lists it, else the shared one, so neighbouring
    // clips can carry different effects.
    const std::string Effect = std::string(EffectUriPrefix) + Engine::Http::UrlEncode(GetSceneEffectName(Index));
    SendResolumeRequest("POST", ClipPath(ResolumeLayerIndex, Index + 1) + "/effects/video/add", Effect, TextPlain,
                        [this, Index](int32_t AddCode, std::string) { WaitForSceneEffect(Index, AddCode); });
}

// Code is the answer to the add request and picks one of three ways: 0 starts polling, another
// failure ends the import, success reads the clip once and configures it.
void ARezIvirActor::WaitForSceneEffect(int32_t Index, int32_t Code)
{
    const std::string Effect = std::string(EffectUriPrefix) + Engine::Http::UrlEncode(GetSceneEffectName(Index));
    if (Code == 0) {
        // No answer in time: the mixer is still loading the effect; the clip is watched until it shows.
        SetStatus(Engine::Format(Translate("Resolume: esperando el efecto %s...").c_str(),
                                 Engine::Http::UrlDecode(Effect).c_str()));
        // The count runs across the polls of one clip, so it starts again from 0 for each clip
        // that has to be watched.
        UnansweredEffectPolls = 0;
        // The shared pointer marks the wait as current. The timer holds only a weak pointer to it,
        // so a timer that fires after the reset does nothing.
        PendingEffectPoll = std::make_shared<std::function<void(int32_t)>>(
            [this, Index](int32_t Attempt) { PollClipEffect(Index, Attempt); });
        PollClipEffect(Index, 0);
        return;
    }
    if (!IsDone(Code)) {
        SetResolumeStatus(
            Engine::Format(Translate("no pude agregar el efecto %s (HTTP %d)").c_str(), Effect.c_str(), Code));
        return;
    }
    // The clip has to be read back because the ids of the effect's parameters are needed to set
    // them.
    SendResolumeRequest("GET", ClipPath(ResolumeLayerIndex, Index + 1), {}, {},
                        [this, Index](int32_t, std::string Body) {
                            FJsonObject Clip;
                            std::string Error;
                            Engine::Json::ParseObject(Body, Clip, Error);
                            ConfigureClipForScene(Index, Clip);
                        });
}

// One read of the clip; OnClipEffectPoll decides whether another follows.
void ARezIvirActor::PollClipEffect(int32_t Index, int32_t Attempt)
{
    SendResolumeRequest("GET", ClipPath(ResolumeLayerIndex, Index + 1), {}, {},
                        [this, Index, Attempt](int32_t Code, std::string Body) {
                            OnClipEffectPoll(Index, Attempt, Code, Body);
                        });
}

void ARezIvirActor::OnClipEffectPoll(int32_t Index, int32_t Attempt, int32_t Code, const std::string& Body)
{
    FJsonObject Clip;
    std::string Error;
    std::string SceneIdParam, OpacityParam;
    int32_t SceneId = -1;
    // The effect counts as loaded once it appears in the clip's own effect list, whatever the
    // answer code was.
    if (Engine::Json::ParseObject(Body, Clip, Error) &&
        ParseClipEffectParams(Clip, SceneIdParam, OpacityParam, SceneId, nullptr)) {
        // The wait is closed before the clip is configured, so no later timer can configure the
        // same clip again.
        PendingEffectPoll.reset();
        ConfigureClipForScene(Index, Clip);
        return;
    }
    // Only silence in a row counts: none, none, an answer, none leaves the count at 1, so a mixer
    // that stalls now and then is still waited for.
    UnansweredEffectPolls = Code == 0 ? UnansweredEffectPolls + 1 : 0;
    const std::string Effect = std::string(EffectUriPrefix) + Engine::Http::UrlEncode(GetSceneEffectName(Index));
    if (Attempt < LastEffectPollAttempt && PendingEffectPoll && UnansweredEffectPolls < MaxUnansweredEffectPolls) {
        SetResolumeTimer(EffectPollTimer, [this, Weak = std::weak_ptr(PendingEffectPoll), Attempt] {
            // The locked pointer also keeps the function alive while it runs, even if the member
            // is reset meanwhile.
            if (const auto Poll = Weak.lock())
                (*Poll)(Attempt + 1);
        });
        return;
    }
    PendingEffectPoll.reset();
    SetResolumeStatus(Engine::Format(Translate("no pude agregar el efecto %s").c_str(), Effect.c_str()));
}

// Sends the clip's scene number, opacity, name and thumbnail side by side, then moves on to the
// next clip once all have been answered.
void ARezIvirActor::ConfigureClipForScene(int32_t Index, const FJsonObject& Clip)
{
    std::string SceneIdParam, OpacityParam;
    int32_t SceneId = -1;
    // The return value is not needed: without a scene effect both ids stay empty, the two
    // parameter requests are left out, and the clip still gets its name.
    ParseClipEffectParams(Clip, SceneIdParam, OpacityParam, SceneId, nullptr);
    struct FRequest {
        std::string Verb, Path, Body, ContentType;
    };
    std::vector<FRequest> Requests;
    // The scene number starts at 1 like the clip number: preset 4 gets SceneID 5 in clip 5, with
    // the thumbnail scene_005.png. FindConnectedClip reads this number back while syncing.
    if (!SceneIdParam.empty())
        Requests.push_back({"PUT", "/parameter/by-id/" + SceneIdParam, ValueBody(Index + 1), ApplicationJson});
    // The scene effect carries the scene number without changing the picture.
    if (!OpacityParam.empty())
        Requests.push_back({"PUT", "/parameter/by-id/" + OpacityParam, ValueBody(0.0), ApplicationJson});
    const std::string Path = ClipPath(ResolumeLayerIndex, Index + 1);
    // This request is always in the list, so at least one callback runs. With an empty list the
    // countdown below would never reach 0 and the import would stop here.
    Requests.push_back(
        {"PUT", Path, Engine::Json::Write(NameObject(Presets[size_t(Index)].Name), EJsonLayout::Condensed), ApplicationJson});
    const std::string Thumbnail =
        (std::filesystem::path(GetDataRoot()) / "Thumbs" / Engine::Format("scene_%03d.png", Index + 1)).string();
    // The thumbnail is posted only if its file was written, since the mixer receives just a URI to
    // it.
    if (SaveThumbnailPng(Index, Thumbnail))
        Requests.push_back({"POST", Path + "/thumbnail", PathToFileUri(Thumbnail), TextPlain});

    // Requests run side by side, so the next clip waits for every answer of this one; only then
    // does the product request pace the chain, and "done" never comes before a clip is named.
    auto Unanswered = std::make_shared<size_t>(Requests.size());
    for (FRequest& Request : Requests) {
        SendResolumeRequest(Request.Verb, Request.Path, Request.Body, Request.ContentType,
                            [this, Index, Unanswered](int32_t, std::string) {
                                // The count was set to the full number before the first request
                                // went out, so an early answer cannot bring it to 0 too soon. It
                                // is a plain number, so these callbacks must not run at the same
                                // time.
                                if (--*Unanswered == 0) {
                                    SendResolumeRequest("GET", "/product", {}, {}, [this, Index](int32_t, std::string) {
                                        ConfigureNextSceneClip(Index + 1);
                                    });
                                }
                            });
    }
}

// K is a position in SurplusClipIndices, whose entries are already clip numbers from 1, so nothing
// is added to them. The answers are ignored: a clip that fails to clear does not undo a finished
// import.
void ARezIvirActor::ClearSurplusClips(int32_t K)
{
    if (K < 0 || size_t(K) >= SurplusClipIndices.size()) {
        FinishResolumeImport();
        return;
    }
    SendResolumeRequest("POST", ClipPath(ResolumeLayerIndex, SurplusClipIndices[size_t(K)]) + "/clear", {}, TextPlain,
                        [this, K](int32_t, std::string) { ClearSurplusClips(K + 1); });
}

void ARezIvirActor::FinishResolumeImport()
{
    // Lowering the flag lets PollSceneLayer run again, now with the layer id this import has
    // stored.
    bResolumeImportRunning = false;
    LastClipId.clear();
    SaveSettings();
    SetStatus(Engine::Format(
        Translate("Listo: %d escenas en la capa \"%s\" (capa %d) de Resolume, cada clip con su efecto VYOScene").c_str(),
        int32_t(Presets.size()), ResolumeLayerName.c_str(), ResolumeLayerIndex));
}

std::string ARezIvirActor::PathToFileUri(const std::string& Path)
{
    // Made absolute because a file URI has no working directory to be relative to.
    std::string Text = Engine::Paths::MakeAbsolute(Path).string();
    std::replace(Text.begin(), Text.end(), '\\', '/');
    std::string Uri = "file://";
    bool bFirst = true;
    for (size_t Begin = 0; Begin <= Text.size();) {
        // Without a further slash, find gives its largest value, and the minimum turns that into
        // the end of the text. Begin then passes the size and the loop ends.
        const size_t End = std::min(Text.find('/', Begin), Text.size());
        const std::string_view Piece = std::string_view(Text).substr(Begin, End - Begin);
        if (!Piece.empty()) {
            Uri += '/';
            // Only a first piece ending in a colon, a drive such as C:, stays as it is, because an
            // encoded colon would no longer read as a drive.
            Uri += bFirst && Piece.back() == ':' ? std::string(Piece) : Engine::Http::UrlEncode(Piece);
            bFirst = false;
        }
        Begin = End + 1;
    }
    return Uri;
}
