#include "Fakes/FakeMixer.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace QivTest {

namespace {

using namespace std::chrono_literals;
using FJson = FFakeMixer::FJson;

constexpr const char* ApiPrefix = "/api/v1";

std::string Lower(std::string Text)
{
    for (char& C : Text)
        C = (C >= 'A' && C <= 'Z') ? char(C - 'A' + 'a') : C;
    return Text;
}

// Ignores ASCII case only; other bytes must match exactly. An empty fragment is found in every
// text.
bool Contains(const std::string& Text, const std::string& Fragment)
{
    return Lower(Text).find(Lower(Fragment)) != std::string::npos;
}

// Turns percent escapes into bytes, so "My%20Clip" becomes "My Clip". A '%' with fewer than two
// characters after it is copied as it stands, and '+' is not treated as a space.
std::string Decode(const std::string& Text)
{
    std::string Out;
    for (size_t I = 0; I < Text.size(); ++I) {
        if (Text[I] == '%' && I + 2 < Text.size()) {
            Out += char(std::stoi(Text.substr(I + 1, 2), nullptr, 16));
            I += 2;
        } else {
            Out += Text[I];
        }
    }
    return Out;
}

// Keys the object by parameter name, so of two parameters with the same name only the later one
// shows.
FJson ParamsJson(const std::vector<FFakeMixer::FParam>& Params)
{
    // Starting from object() makes an empty list come out as {} rather than null.
    FJson Object = FJson::object();
    for (const FFakeMixer::FParam& P : Params)
        Object[P.Name] = FJson{{"id", P.Id}, {"value", P.Value}};
    return Object;
}

// The pointer refers into the vector and is good only until the vector changes.
FFakeMixer::FParam* FindParam(std::vector<FFakeMixer::FParam>& Params, int64_t Id)
{
    for (FFakeMixer::FParam& P : Params)
        if (P.Id == Id)
            return &P;
    return nullptr;
}

} // namespace

// SlowMutex guards bSlowReleased and is separate from the mixer's Mutex, so a held-back answer
// blocks neither other requests nor the test's own calls.
struct FFakeMixer::FServer {
    httplib::Server Http;
    std::thread Thread;
    std::mutex SlowMutex;
    std::condition_variable SlowReleased;
    bool bSlowReleased = false;
};

FFakeMixer::FFakeMixer() : Server(std::make_unique<FServer>())
{
    const auto Handler = [this](const httplib::Request& Req, httplib::Response& Res) {
        FRequest Record{Req.method, Req.path, Req.body, Req.get_header_value("Content-Type"), false};
        if (Record.Path.rfind(ApiPrefix, 0) == 0)
            Record.Path.erase(0, std::char_traits<char>::length(ApiPrefix));
        // An empty body counts as invalid JSON, so this is false for a plain GET as well.
        Record.bValidJson = FJson::accept(Req.body);
        // Recording the request and using up a rule happen under one lock, so the order in Seen is
        // also the order in which rules are spent.
        EAnswer Mode;
        {
            std::lock_guard Lock(Mutex);
            Seen.push_back(Record);
            Mode = TakeAnswer(Record.Verb, Record.Path);
        }
        FAnswer Answer;
        // Only Normal and Slow reach Handle; the other modes leave the composition untouched. For
        // Slow the change is made before the wait, so the test can already see its effect while
        // the client is still waiting for the reply.
        if (Mode == EAnswer::Normal || Mode == EAnswer::Slow) {
            std::lock_guard Lock(Mutex);
            // Handle gets the path without the prefix: "/api/v1/product" arrives as "/product". A
            // path lacking the prefix gets a default FAnswer and never reaches Handle.
            Answer = Req.path.rfind(ApiPrefix, 0) == 0 ? Handle(Req.method, Record.Path, Req.body) : FAnswer{};
        }
        switch (Mode) {
        case EAnswer::Slow: {
            // Waits without holding Mutex, until ReleaseSlow is called or 60 seconds have passed;
            // after that the answer goes out either way.
            std::unique_lock Lock(Server->SlowMutex);
            Server->SlowReleased.wait_for(Lock, 60s, [this] { return Server->bSlowReleased; });
            break;
        }
        case EAnswer::Error500: Answer = {500, "{\"error\":\"internal\"}"}; break;
        case EAnswer::NotJson: Answer = {200, "<html><body>Webserver</body></html>"}; break;
        case EAnswer::NotFound: Answer = {404, ""}; break;
        case EAnswer::Drop:
            // The headers go out, the connection ends before the announced body.
            Res.set_content_provider(64, "application/json", [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        case EAnswer::Normal: break;
        }
        Res.status = Answer.Status;
        if (Answer.Status != 204 && !Answer.Body.empty())
            Res.set_content(Answer.Body, "application/json");
    };
    Server->Http.Get(".*", Handler);
    Server->Http.Post(".*", Handler);
    Server->Http.Put(".*", Handler);
    Server->Http.set_keep_alive_max_count(1);   // no idle connection holds up the stop
    // The system picks a free port, so several fakes can run side by side. Binding comes before
    // the thread starts, so ServerPort is set before any request can arrive.
    ServerPort = Server->Http.bind_to_any_port("127.0.0.1");
    Server->Thread = std::thread([this] { Server->Http.listen_after_bind(); });
    // Holds the constructor until the listening loop runs, or for 60 seconds at most, so a test
    // can connect straight away.
    const auto Until = std::chrono::steady_clock::now() + 60s;
    while (!Server->Http.is_running() && std::chrono::steady_clock::now() < Until)
        std::this_thread::sleep_for(1ms);
}

FFakeMixer::~FFakeMixer()
{
    // Must come first: a handler still waiting on a Slow answer would keep its server thread busy,
    // and the join below would wait for it.
    ReleaseSlow();
    Server->Http.stop();
    Server->Thread.join();
}

// Keeps the grid rectangular: the column count only grows, and every layer is padded to it. With
// one layer of 2 clips and LastId at 10, adding a layer with 3 clips gives the new layer id 11,
// the old layer's third clip 12 and the new clips 13 to 15. The returned index counts from 0,
// while PutSceneEffect and ConnectClip count from 1.
size_t FFakeMixer::AddLayer(const std::string& Name, int ClipCount)
{
    std::lock_guard Lock(Mutex);
    Composition.Columns = std::max(Composition.Columns, ClipCount);
    FLayer Layer;
    Layer.Id = ++LastId;
    Layer.Name = Name;
    for (FLayer& Other : Composition.Layers)
        while (int(Other.Clips.size()) < Composition.Columns)
            Other.Clips.push_back({++LastId});
    while (int(Layer.Clips.size()) < Composition.Columns)
        Layer.Clips.push_back({++LastId});
    Composition.Layers.push_back(std::move(Layer));
    return Composition.Layers.size() - 1;
}

// Layer and Clip count from 1; at() throws std::out_of_range for 0 or for a position past the end.
// The two parameters take consecutive ids, SceneID first.
void FFakeMixer::PutSceneEffect(size_t Layer, size_t Clip, const std::string& EffectName, int SceneId)
{
    std::lock_guard Lock(Mutex);
    FEffect Effect{EffectName, {{"SceneID", ++LastId, SceneId}}, {{"Opacity", ++LastId, 1.0}}};
    Composition.Layers.at(Layer - 1).Clips.at(Clip - 1).Effects.push_back(std::move(Effect));
}

// Leaves at most one clip of the layer connected. A Clip of 0 or past the end matches none and so
// disconnects them all; other layers keep their state.
void FFakeMixer::ConnectClip(size_t Layer, size_t Clip)
{
    std::lock_guard Lock(Mutex);
    std::vector<FClip>& Clips = Composition.Layers.at(Layer - 1).Clips;
    for (size_t I = 0; I < Clips.size(); ++I)
        Clips[I].Connected = I + 1 == Clip ? "Connected" : "Disconnected";
}

// Takes an id from the shared counter without creating an object for it, so no later layer, clip
// or parameter will get the same one.
int64_t FFakeMixer::NewId()
{
    std::lock_guard Lock(Mutex);
    return ++LastId;
}

// Rules add up and are tried in the order they were set. A positive Times is the number of
// requests the rule answers, a negative one never runs out, and 0 never applies. An empty Verb
// matches every verb.
void FFakeMixer::SetAnswer(std::string Fragment, EAnswer Answer, int Times, std::string Verb)
{
    std::lock_guard Lock(Mutex);
    Rules.push_back({std::move(Fragment), Answer, Times, std::move(Verb)});
}

// The flag stays set, so Slow answers requested after this call go out without waiting.
void FFakeMixer::ReleaseSlow()
{
    std::lock_guard Lock(Server->SlowMutex);
    Server->bSlowReleased = true;
    Server->SlowReleased.notify_all();
}

std::vector<FFakeMixer::FRequest> FFakeMixer::Requests() const
{
    std::lock_guard Lock(Mutex);
    return Seen;
}

// Verb must match exactly, while Fragment is looked for in the path without regard to case and
// after the API prefix was removed. Requests answered by a rule count too.
size_t FFakeMixer::Count(const std::string& Verb, const std::string& Fragment) const
{
    std::lock_guard Lock(Mutex);
    return size_t(std::count_if(Seen.begin(), Seen.end(),
                                [&](const FRequest& R) { return R.Verb == Verb && Contains(R.Path, Fragment); }));
}

void FFakeMixer::ClearRequests()
{
    std::lock_guard Lock(Mutex);
    Seen.clear();
}

// The first rule that matches and has uses left wins. With a one-time Error500 set before an
// endless NotFound for the same path, the first request gets 500 and all later ones 404.
FFakeMixer::EAnswer FFakeMixer::TakeAnswer(const std::string& Verb, const std::string& Path)
{
    for (FRule& Rule : Rules) {
        if (Rule.Times != 0 && Contains(Path, Rule.Fragment) && (Rule.Verb.empty() || Rule.Verb == Verb)) {
            if (Rule.Times > 0)
                --Rule.Times;
            return Rule.Answer;
        }
    }
    return EAnswer::Normal;
}

FJson FFakeMixer::ClipJson(const FClip& Clip) const
{
    FJson Effects = FJson::array();
    for (const FEffect& E : Clip.Effects)
        Effects.push_back({{"name", E.Name}, {"params", ParamsJson(E.Params)}, {"mixer", ParamsJson(E.Mixer)}});
    return {{"id", Clip.Id},
            {"name", {{"value", Clip.Name}}},
            {"connected", {{"value", Clip.Connected}}},
            {"video", {{"sourceparams", FJson::object()}, {"effects", Effects}}}};
}

FJson FFakeMixer::LayerJson(const FLayer& Layer) const
{
    FJson Clips = FJson::array();
    for (const FClip& C : Layer.Clips)
        Clips.push_back(ClipJson(C));
    return {{"id", Layer.Id},
            {"name", {{"value", Layer.Name}}},
            {"video", {{"opacity", {{"value", Layer.Opacity}}}, {"mixer", {{"Blend Mode", {{"value", Layer.BlendMode}}}}}}},
            {"clips", Clips}};
}

// Changes state: each call raises EffectListsAnswered, even with no patch folder set. With
// PatchesListedAfter at 2, the first two lists leave the patches out and the third includes them,
// like a mixer that notices new files late.
FJson FFakeMixer::EffectList()
{
    FJson Video = FJson::array();
    for (const FListed& E : Effects)
        Video.push_back({{"idstring", E.IdString}, {"name", E.Name}});
    std::error_code Error;
    if (++EffectListsAnswered > PatchesListedAfter && !PatchFolder.empty() &&
        std::filesystem::is_directory(PatchFolder, Error)) {
        std::vector<std::filesystem::path> Folders;
        for (const auto& Entry : std::filesystem::directory_iterator(PatchFolder, Error))
            Folders.push_back(Entry.path());
        // Directory iteration has no fixed order; sorting makes the list the same on every run.
        std::sort(Folders.begin(), Folders.end());
        for (const auto& Folder : Folders) {
            // A folder "Glow" must hold "Glow/Glow.wire". If the file is missing or incomplete,
            // the text fails to parse and the patch is skipped without an exception.
            std::ifstream In(Folder / (Folder.filename().string() + ".wire"));
            std::stringstream Text;
            Text << In.rdbuf();
            const FJson Patch = FJson::parse(Text.str(), nullptr, false);
            if (Patch.is_discarded() || !Patch.contains("patch") || !Patch["patch"].contains("meta"))
                continue;
            const FJson& Meta = Patch["patch"]["meta"];
            Video.push_back({{"idstring", Meta.value("identifier", "")}, {"name", Meta.value("displayName", "")}});
        }
    }
    return {{"video", Video}};
}

// Positions count from 1: "/composition/layers/2/clips/3/clear" gives Layers[1].Clips[2] and a
// rest of "/clear". The outputs are set only on success. The pointer goes stale once a layer or
// column is added, so it must not outlive the current request.
FFakeMixer::FClip* FFakeMixer::FindClip(const std::string& Path, size_t& OutLayer, std::string& OutRest)
{
    static const std::regex ClipPath(R"(^/composition/layers/(\d+)/clips/(\d+)(/.*)?$)");
    std::smatch M;
    if (!std::regex_match(Path, M, ClipPath))
        return nullptr;
    const size_t L = std::stoul(M[1]);
    const size_t C = std::stoul(M[2]);
    if (L < 1 || L > Composition.Layers.size() || C < 1 || C > Composition.Layers[L - 1].Clips.size())
        return nullptr;
    OutLayer = L;
    OutRest = M[3];
    return &Composition.Layers[L - 1].Clips[C - 1];
}

FFakeMixer::FAnswer FFakeMixer::Handle(const std::string& Verb, const std::string& Path, const std::string& Body)
{
    static const std::regex LayerById(R"(^/composition/layers/by-id/(\d+)$)");
    static const std::regex LayerByIndex(R"(^/composition/layers/(\d+)$)");
    static const std::regex ParamById(R"(^/parameter/by-id/(\d+)$)");
    const FJson Json = FJson::parse(Body, nullptr, false);
    std::smatch M;

    if (Verb == "GET") {
        if (Path == "/product")
            return {200, FJson{{"name", ProductName}, {"major", 7}}.dump()};
        if (Path == "/effects")
            return {200, EffectList().dump()};
        if (Path == "/sources") {
            FJson Video = FJson::array();
            for (const FListed& S : Sources)
                Video.push_back({{"idstring", S.IdString}, {"name", S.Name}});
            return {200, FJson{{"video", Video}}.dump()};
        }
        if (Path == "/composition") {
            FJson Layers = FJson::array();
            for (const FLayer& L : Composition.Layers)
                Layers.push_back(LayerJson(L));
            FJson Columns = FJson::array();
            for (int I = 0; I < Composition.Columns; ++I)
                Columns.push_back({{"id", I + 1}});
            return {200, FJson{{"layers", Layers}, {"columns", Columns}}.dump()};
        }
        // Comparing ids as text avoids converting a digit string that may be too long for a
        // number.
        if (std::regex_match(Path, M, LayerById)) {
            for (const FLayer& L : Composition.Layers)
                if (std::to_string(L.Id) == M[1].str())
                    return {200, LayerJson(L).dump()};
            return {404, ""};
        }
    }
    if (Verb == "POST" && Path == "/composition/layers/add") {
        FLayer Layer;
        Layer.Id = ++LastId;
        for (int I = 0; I < Composition.Columns; ++I)
            Layer.Clips.push_back({++LastId});
        Composition.Layers.push_back(std::move(Layer));
        return {204, ""};
    }
    // A column is one more clip in every layer, which keeps the grid rectangular.
    if (Verb == "POST" && Path == "/composition/columns/add") {
        ++Composition.Columns;
        for (FLayer& L : Composition.Layers)
            L.Clips.push_back({++LastId});
        return {204, ""};
    }
    if (Verb == "PUT" && std::regex_match(Path, M, LayerByIndex)) {
        const size_t L = std::stoul(M[1]);
        if (L < 1 || L > Composition.Layers.size() || Json.is_discarded())
            return {400, ""};
        FLayer& Layer = Composition.Layers[L - 1];
        // Fields absent from the body keep their value, so {"name":{"value":"A"}} renames the
        // layer and leaves opacity and blend mode alone. The pointers follow the same nesting that
        // LayerJson writes.
        Layer.Name = Json.value("/name/value"_json_pointer, Layer.Name);
        Layer.Opacity = Json.value("/video/opacity/value"_json_pointer, Layer.Opacity);
        Layer.BlendMode = Json.value("/video/mixer/Blend Mode/value"_json_pointer, Layer.BlendMode);
        return {204, ""};
    }
    if (Verb == "PUT" && std::regex_match(Path, M, ParamById)) {
        if (Json.is_discarded() || !Json.contains("value"))
            return {400, ""};
        // Ids are unique across the composition, so the first hit among the effect and mixer
        // parameters is the only one.
        const int64_t Id = std::stoll(M[1]);
        for (FLayer& L : Composition.Layers)
            for (FClip& C : L.Clips)
                for (FEffect& E : C.Effects)
                    for (auto* List : {&E.Params, &E.Mixer})
                        if (FParam* P = FindParam(*List, Id)) {
                            P->Value = Json["value"];
                            return {204, ""};
                        }
        return {404, ""};
    }

    // Whatever is left must address a clip; unmatched paths of any verb end in the 404 below.
    size_t Layer = 0;
    std::string Rest;
    FClip* Clip = FindClip(Path, Layer, Rest);
    if (!Clip)
        return {404, ""};
    if (Verb == "GET" && Rest.empty())
        return {200, ClipJson(*Clip).dump()};
    if (Verb == "PUT" && Rest.empty()) {
        if (Json.is_discarded())
            return {400, ""};
        Clip->Name = Json.value("/name/value"_json_pointer, Clip->Name);
        return {204, ""};
    }
    if (Verb != "POST")
        return {404, ""};
    // Keeps the clip's id and resets everything else, so the parameter ids of its former effects
    // answer 404 from then on.
    if (Rest == "/clear") {
        *Clip = FClip{Clip->Id};
        return {204, ""};
    }
    if (Rest == "/open") {
        // The body is a URI, not JSON, with the name percent-encoded. The decoded name must equal
        // a listed source exactly, including case.
        const std::string Prefix = "source:///video/";
        const std::string Name = Body.rfind(Prefix, 0) == 0 ? Decode(Body.substr(Prefix.size())) : std::string();
        for (const FListed& S : Sources)
            if (S.Name == Name) {
                Clip->Source = Name;
                return {204, ""};
            }
        return {404, ""};
    }
    if (Rest == "/effects/video/add") {
        const std::string Prefix = "effect:///video/";
        const std::string Name = Body.rfind(Prefix, 0) == 0 ? Decode(Body.substr(Prefix.size())) : std::string();
        // Sees the list the next GET of "/effects" would return, patches included. Both ways out
        // must take the count back down, or lookups would make patches appear earlier.
        const FJson Listed = EffectList();
        for (const FJson& Effect : Listed["video"])
            if (Effect["name"] == Name) {
                --EffectListsAnswered;   // looking the effect up is no effect list answered
                // With bAddedEffectsLoad off, the client still gets 204 but the effect never shows
                // up in the clip.
                if (bAddedEffectsLoad)
                    Clip->Effects.push_back({Name, {{"SceneID", ++LastId, 1}}, {{"Opacity", ++LastId, 1.0}}});
                return {204, ""};
            }
        --EffectListsAnswered;
        return {404, ""};
    }
    if (Rest == "/thumbnail") {
        Clip->Thumbnail = Body;
        return {204, ""};
    }
    return {404, ""};
}

} // namespace QivTest
