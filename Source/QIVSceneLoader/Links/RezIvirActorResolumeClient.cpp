// Scene actor: the request client of the video mixer's REST API, the address and sync setters
// and the connection probe.
#include "Scene/RezIvirActor.h"

#include "Links/QivResolume.h"
#include "Scene/QivLog.h"
#include "Scene/QivTextDictionary.h"

#include "Engine/Core/Strings.h"
#include "Engine/Core/Threads.h"
#include "Engine/Json/Json.h"

namespace {

constexpr const char* ProductPath = "/product";
constexpr std::string_view AddEffectPath = "/effects/video/add";
constexpr double AddEffectTimeoutSeconds = 4.0;   // no answer by then: the mixer is still loading the effect
constexpr double TimeoutSeconds = 8.0;
constexpr float RetrySeconds = 1.f;

} // namespace

std::string ARezIvirActor::GetResolumeBaseUrl() const
{
    return Engine::Format("http://%s:%d/api/v1", ResolumeHost.c_str(), ResolumePort);
}

Engine::Http::FRequest ARezIvirActor::MakeResolumeRequest(const std::string& Verb, const std::string& Path,
                                                          const std::string& Body,
                                                          const std::string& ContentType) const
{
    const bool bAddsEffect = Engine::FindIgnoreCase(Path, AddEffectPath) != std::string::npos;
    return {Verb, GetResolumeBaseUrl() + Path, Body, ContentType, bAddsEffect ? AddEffectTimeoutSeconds : TimeoutSeconds};
}

void ARezIvirActor::SendResolumeRequest(const std::string& Verb, const std::string& Path, const std::string& Body,
                                        const std::string& ContentType, FResolumeCompletion OnComplete)
{
    if (!QivResolume::IsValidHost(ResolumeHost)) {
        // Answered like a mixer that does not answer, and as late, so every chain goes on as usual.
        ENGINE_LOG(LogRezIvir, Warning, "Resolume: host \"%s\" cannot be used in an address", ResolumeHost.c_str());
        if (OnComplete) {
            Engine::GameThreadTasks().Post([Weak = GetWeakSelf(), OnComplete = std::move(OnComplete)] {
                if (!Weak.expired())
                    OnComplete(0, {});
            });
        }
        return;
    }
    Engine::Http::Send(MakeResolumeRequest(Verb, Path, Body, ContentType), GetWeakSelf(), std::move(OnComplete));
}

void ARezIvirActor::SetResolumeAddress(const std::string& Host, int32_t Port)
{
    const std::string Trimmed = Engine::Trim(Host);
    const bool bRefused = !Trimmed.empty() && !QivResolume::IsValidHost(Trimmed);
    if (!Trimmed.empty() && !bRefused)
        ResolumeHost = Trimmed;
    if (Port >= 1 && Port <= 65535)
        ResolumePort = Port;
    LastClipId.clear();
    SaveSettings();
    if (bRefused) {
        SetStatus(Engine::Format(Translate("Host de Resolume inválido (sin /, ?, #, @ ni espacios): %s").c_str(),
                                 Trimmed.c_str()));
        return;
    }
    SendResolumeRequest("GET", ProductPath, {}, {},
                        [this](int32_t Code, std::string Body) { OnResolumeProductResponse(Code, Body); });
}

void ARezIvirActor::SetResolumeSync(bool bEnabled)
{
    bSyncResolume = bEnabled;
    SyncResolumeOverride.reset();   // the performer's choice is saved, even over QivNoResolume
    LastClipId.clear();
    SaveSettings();
}

void ARezIvirActor::OnResolumeProductResponse(int32_t Code, const std::string& Body)
{
    FJsonObject Root;
    std::string Error;
    std::string Name;
    if (Engine::Json::ParseObject(Body, Root, Error))
        Root.TryGetString("name", Name);
    if (Name.empty())
        Name = "Arena";   // the product's name, never translated
    if (Code == 200) {
        SetStatus(Engine::Format(Translate("Resolume conectado: %s en %s").c_str(), Name.c_str(),
                                 GetResolumeBaseUrl().c_str()));
    } else {
        SetStatus(Engine::Format(
            Translate("Resolume no responde en %s (activá el Webserver en las preferencias de Arena)").c_str(),
            GetResolumeBaseUrl().c_str()));
    }
}

void ARezIvirActor::SetResolumeTimer(Engine::FTimerHandle& Handle, std::function<void()> Callback)
{
    UWorld* World = GetWorld();
    if (!World) {
        ENGINE_LOG(LogRezIvir, Warning, "Resolume: no world to wait in");
        return;
    }
    World->GetTimerManager().SetTimer(
        Handle,
        [Weak = GetWeakSelf(), Callback = std::move(Callback)] {
            if (!Weak.expired())
                Callback();
        },
        RetrySeconds, false);
}

void ARezIvirActor::ClearResolumeTimers()
{
    for (Engine::FTimerHandle* Handle : {&ResolumeRetryTimer, &EffectPollTimer}) {
        if (UWorld* World = GetWorld())
            World->GetTimerManager().ClearTimer(*Handle);
        Handle->Invalidate();
    }
    PendingEffectPoll.reset();
}
