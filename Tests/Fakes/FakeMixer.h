// A fake of the video mixer's REST API on loopback (an ephemeral port): a composition of layers,
// columns and clips held in memory, the effect and source lists, every request recorded, and
// answer modes (slow, 500, not JSON, dropped, 404) for chosen paths. Ids are 64-bit integers
// above 2^53, so an id that passes through a double no longer matches. Bodies sent as JSON are
// checked with a parser of its own.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace QivTest {

class FFakeMixer {
public:
    using FJson = nlohmann::ordered_json;

    struct FParam {
        std::string Name;
        int64_t Id = 0;
        FJson Value;
    };
    struct FEffect {
        std::string Name;
        std::vector<FParam> Params;   // "params"
        std::vector<FParam> Mixer;    // "mixer"
    };
    struct FClip {
        int64_t Id = 0;
        std::string Name;
        std::string Connected = "Empty";
        std::string Source;           // the source name opened in the clip
        std::vector<FEffect> Effects;
        std::string Thumbnail;        // the last thumbnail URI posted
    };
    struct FLayer {
        int64_t Id = 0;
        std::string Name;
        double Opacity = 0.5;
        std::string BlendMode = "Add";
        std::vector<FClip> Clips;
    };
    struct FComposition {
        std::vector<FLayer> Layers;
        int Columns = 0;
    };
    struct FRequest {
        std::string Verb;
        std::string Path;             // without "/api/v1"
        std::string Body;
        std::string ContentType;
        bool bValidJson = false;      // the body parses as JSON
    };
    enum class EAnswer { Normal, Slow, Error500, NotJson, Drop, NotFound };
    struct FListed {
        std::string Name;
        std::string IdString;
    };

    FFakeMixer();
    ~FFakeMixer();
    FFakeMixer(const FFakeMixer&) = delete;
    FFakeMixer& operator=(const FFakeMixer&) = delete;

    int Port() const { return ServerPort; }

    // Runs Fn on the composition under the fake's lock and returns what it returns.
    template <class F>
    auto With(F&& Fn)
    {
        std::lock_guard Lock(Mutex);
        return Fn(Composition);
    }

    // Appends a layer of Columns clips (extending the columns when needed); its index from 0.
    size_t AddLayer(const std::string& Name, int ClipCount);
    // A scene effect on a clip (1-based layer and clip), with "SceneID" in "params" and
    // "Opacity" in "mixer".
    void PutSceneEffect(size_t Layer, size_t Clip, const std::string& EffectName, int SceneId);
    // Clip (1-based) connected in its layer, every other clip of the layer disconnected.
    void ConnectClip(size_t Layer, size_t Clip);
    int64_t NewId();

    // Requests whose path contains Fragment (ignoring case), of that verb when one is given, get
    // Answer, Times times (-1: always). The first rule that fits wins.
    void SetAnswer(std::string Fragment, EAnswer Answer, int Times = -1, std::string Verb = {});
    // Lets every held slow answer go, and those that come later.
    void ReleaseSlow();

    std::vector<FRequest> Requests() const;
    // Requests of that verb whose path contains Fragment (ignoring case).
    size_t Count(const std::string& Verb, const std::string& Fragment) const;
    void ClearRequests();

    // Set before the first request, or under With's lock.
    std::string ProductName = "Arena";
    std::vector<FListed> Effects;        // listed by "/effects" beside the patches found
    std::vector<FListed> Sources;        // listed by "/sources"
    std::filesystem::path PatchFolder;   // Wire patches: <folder>/<name>/<name>.wire
    int PatchesListedAfter = 0;          // effect lists answered before the patches show
    bool bAddedEffectsLoad = true;       // an added effect shows on its clip; false: it never does

private:
    struct FRule {
        std::string Fragment;
        EAnswer Answer;
        int Times;
        std::string Verb;
    };
    struct FAnswer {
        int Status = 404;
        std::string Body;
    };

    FAnswer Handle(const std::string& Verb, const std::string& Path, const std::string& Body);
    FJson LayerJson(const FLayer& Layer) const;
    FJson ClipJson(const FClip& Clip) const;
    FJson EffectList();
    FClip* FindClip(const std::string& Path, size_t& OutLayer, std::string& OutRest);
    EAnswer TakeAnswer(const std::string& Verb, const std::string& Path);

    mutable std::mutex Mutex;
    FComposition Composition;
    std::vector<FRequest> Seen;
    std::vector<FRule> Rules;
    int64_t LastId = (int64_t(1) << 53);
    int EffectListsAnswered = 0;

    struct FServer;
    std::unique_ptr<FServer> Server;
    int ServerPort = 0;
};

} // namespace QivTest
