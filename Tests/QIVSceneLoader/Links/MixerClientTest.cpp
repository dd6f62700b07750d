// The request client of the video mixer link through real HTTP to the fake mixer: the address
// setter and its probe, the timeouts, hosts that cannot stand in a URL, and completions that
// come after the actor is gone.
#include "MixerFixture.h"

#include "Engine/Core/Log.h"
#include "Engine/Core/Strings.h"

#include <optional>

namespace {

using QivTest::FFakeMixer;
using QivTest::FMixerLink;

std::string Connected(const FMixerLink& L, const char* Name)
{
    return Engine::Format("Resolume conectado: %s en %s", Name, L.BaseUrl().c_str());
}

// Takes the address instead of a link, because the dead-port case probes a port that belongs to no
// living fake.
std::string NoAnswer(const std::string& BaseUrl)
{
    return "Resolume no responde en " + BaseUrl + " (activá el Webserver en las preferencias de Arena)";
}

TEST(MixerClient, ProbeShowsTheMixerOrThatItDoesNotAnswer)
{
    // The inner block starts a fake to get a port number and destroys it again, so the last probe
    // of this test goes to a port where that fake no longer listens.
    std::string DeadPort;
    {
        FFakeMixer Gone;
        DeadPort = std::to_string(Gone.Port());
    }
    // An answer without a usable name still counts as connected: an empty name and a body that is
    // not JSON both show the fallback "Arena". An HTTP 500 and a dropped connection both read as
    // no answer.
    const struct {
        const char* Name;
        std::function<void(FMixerLink&)> Prepare;
        std::function<std::string(const FMixerLink&)> Expected;
    } Cases[] = {
        {"named", [](FMixerLink& L) { L.Mixer.ProductName = "Arena 7.20"; },
         [](const FMixerLink& L) { return Connected(L, "Arena 7.20"); }},
        {"no name", [](FMixerLink& L) { L.Mixer.ProductName = ""; },
         [](const FMixerLink& L) { return Connected(L, "Arena"); }},
        {"not JSON", [](FMixerLink& L) { L.Mixer.SetAnswer("/product", FFakeMixer::EAnswer::NotJson); },
         [](const FMixerLink& L) { return Connected(L, "Arena"); }},
        {"error", [](FMixerLink& L) { L.Mixer.SetAnswer("/product", FFakeMixer::EAnswer::Error500); },
         [](const FMixerLink& L) { return NoAnswer(L.BaseUrl()); }},
        {"dropped", [](FMixerLink& L) { L.Mixer.SetAnswer("/product", FFakeMixer::EAnswer::Drop); },
         [](const FMixerLink& L) { return NoAnswer(L.BaseUrl()); }},
    };
    for (const auto& C : Cases) {
        FMixerLink L;
        C.Prepare(L);
        L.Actor->SetResolumeAddress("  127.0.0.1\t", L.Mixer.Port());
        const std::string Expected = C.Expected(L);
        EXPECT_TRUE(L.Run([&] { return L.Actor->StatusText == Expected; })) << C.Name << ": " << L.Actor->StatusText;
        // One call of the setter sends exactly one probe.
        EXPECT_EQ(L.Mixer.Count("GET", "/product"), 1u) << C.Name;
    }

    FMixerLink L;
    L.Actor->SetResolumeAddress("127.0.0.1", std::stoi(DeadPort));
    EXPECT_TRUE(L.Run([&] { return L.Actor->StatusText == NoAnswer("http://127.0.0.1:" + DeadPort + "/api/v1"); }))
        << L.Actor->StatusText;
}

TEST(MixerClient, AddressSetterKeepsWhatItCannotUseAndAlwaysForgetsTheClip)
{
    // The host and the port are judged separately. A blank host with port -1 changes neither and
    // still probes; 65535 is the highest port taken, and 65536 leaves the old port in place. A
    // host with a character that would change the URL's meaning is refused, and then no probe
    // follows.
    const struct {
        const char* Host;
        int32_t Port;
        const char* HostAfter;
        int32_t PortAfter;   // 0: the fake's port
        bool bProbe;
    } Cases[] = {
        {" 127.0.0.1 ", 0, "127.0.0.1", 0, true},
        {"   ", -1, "127.0.0.1", 0, true},
        {"localhost", 65535, "localhost", 65535, true},
        {"127.0.0.1", 65536, "127.0.0.1", 0, true},
        {"evil.example/x?y=", 0, "127.0.0.1", 0, false},
        {"user@host", 0, "127.0.0.1", 0, false},
        {"two words", 0, "127.0.0.1", 0, false},
        {"host#frag", 0, "127.0.0.1", 0, false},
    };
    for (const auto& C : Cases) {
        FMixerLink L;
        L.Actor->LastClipId = "77";
        // A 0 in the table is replaced by the fake's port, which is known only once the link
        // exists.
        L.Actor->SetResolumeAddress(C.Host, C.Port == 0 ? L.Mixer.Port() : C.Port);
        EXPECT_EQ(L.Actor->ResolumeHost, C.HostAfter) << C.Host;
        EXPECT_EQ(L.Actor->ResolumePort, C.PortAfter == 0 ? L.Mixer.Port() : C.PortAfter) << C.Host;
        // Holds for the refused hosts too: the clip is forgotten whatever the setter makes of its
        // arguments.
        EXPECT_EQ(L.Actor->LastClipId, "") << C.Host;
        // The settings file starts out missing, so finding the host here means the setter has
        // written it, also in the rows where the host was refused and the old one stays.
        EXPECT_NE(L.Settings().find(Engine::Format("\"ResolumeHost\": \"%s\"", C.HostAfter)), std::string::npos)
            << C.Host;
        if (C.bProbe) {
            // Only the start is compared, because "Resolume conectado" and "Resolume no responde"
            // are both results of a probe. The localhost:65535 row need not find a mixer there.
            EXPECT_TRUE(L.Run([&] { return Engine::StartsWithIgnoreCase(L.Actor->StatusText, "Resolume "); })) << C.Host;
        } else {
            // No frames are run first: the refusal is written inside the call, and it quotes the
            // trimmed host.
            EXPECT_EQ(L.Actor->StatusText,
                      "Host de Resolume inválido (sin /, ?, #, @ ni espacios): " + Engine::Trim(C.Host));
        }
    }
}

TEST(MixerClient, SyncSetterStoresForgetsTheClipAndSendsNothing)
{
    FMixerLink L;
    L.Actor->LastClipId = "5";
    // A run started with QivNoResolume: the performer switching sync off is a choice to keep.
    L.Actor->SyncResolumeOverride = FRunOverride<bool>{true, false};
    // The field already holds the value passed next. A setter that returned early when nothing
    // changes would leave the clip id at "5" and store nothing.
    L.Actor->bSyncResolume = false;
    L.Actor->SetResolumeSync(false);
    EXPECT_FALSE(L.Actor->bSyncResolume);
    EXPECT_EQ(L.Actor->LastClipId, "");
    EXPECT_NE(L.Settings().find("\"ResolumeSync\": false"), std::string::npos);
}

TEST(MixerClient, AddingAnEffectWaitsFourSecondsEverythingElseEight)
{
    FMixerLink L;
    // The longer path ends in /effects/video/add in both spellings, so the shorter timeout must be
    // chosen without regard to letter case.
    for (const char* Path : {"/composition/layers/1/clips/2/effects/video/add", "/composition/layers/1/clips/2/EFFECTS/Video/ADD"})
        EXPECT_EQ(L.Actor->MakeResolumeRequest("POST", Path, "effect:///video/X", "text/plain").TimeoutSeconds, 4.0) << Path;
    // A path that merely contains or ends in "effects" keeps the 8 seconds.
    for (const char* Path : {"/effects", "/composition/layers/1/clips/2/effects", "/composition/layers/by-id/9"})
        EXPECT_EQ(L.Actor->MakeResolumeRequest("GET", Path, "", "").TimeoutSeconds, 8.0) << Path;
    const Engine::Http::FRequest R = L.Actor->MakeResolumeRequest("PUT", "/parameter/by-id/3", "{\"value\":1}", "application/json");
    EXPECT_EQ(R.Url, L.BaseUrl() + "/parameter/by-id/3");
    EXPECT_EQ(R.Verb, "PUT");
    EXPECT_EQ(R.ContentType, "application/json");

    // Both held by the mixer: the effect add gives up first, the other still waits for its answer.
    L.Mixer.SetAnswer("/composition", FFakeMixer::EAnswer::Slow);
    // Empty means that the completion has not run yet, which a plain number could not tell apart
    // from the code 0 of a request without an answer.
    std::optional<int32_t> Add, Other;
    L.Actor->SendResolumeRequest("POST", "/composition/layers/1/clips/1/EFFECTS/VIDEO/ADD", "effect:///video/VYOScene",
                                 "text/plain", [&](int32_t Code, std::string) { Add = Code; });
    L.Actor->SendResolumeRequest("GET", "/composition", {}, {}, [&](int32_t Code, std::string) { Other = Code; });
    ASSERT_TRUE(L.Run([&] { return Add.has_value(); }));
    EXPECT_EQ(*Add, 0);
    // The add gives up at about 4 seconds and the GET has 8, so the GET must still be open here
    // and has time left to receive its answer after the release.
    EXPECT_FALSE(Other.has_value());
    L.Mixer.ReleaseSlow();
    ASSERT_TRUE(L.Run([&] { return Other.has_value(); }));
    EXPECT_EQ(*Other, 200);
}

TEST(MixerClient, RequestsGoOutAsGivenAndAHostThatIsNoHostSendsNothing)
{
    FMixerLink L;
    std::optional<int32_t> Code;
    L.Actor->SendResolumeRequest("POST", "/composition/columns/add", {}, "text/plain",
                                 [&](int32_t C, std::string) { Code = C; });
    ASSERT_TRUE(L.Run([&] { return Code.has_value(); }));
    EXPECT_EQ(*Code, 204);
    const FFakeMixer::FRequest Sent = L.Mixer.Requests().back();
    EXPECT_EQ(Sent.Path, "/composition/columns/add");
    // The content type goes out as given even though the body is empty.
    EXPECT_EQ(Sent.ContentType, "text/plain");
    EXPECT_EQ(Sent.Body, "");

    // Written straight into the field, past the setter's check, so sending has to check the host
    // again. Pasted into a URL, the first one would bring its own path and push the rest into the
    // query, giving a request to /composition/layers/add. In the second, the part before the @
    // would be read as user information.
    for (const char* Host : {"127.0.0.1/api/v1/composition/layers/add?", "127.0.0.1:1@127.0.0.1", ""}) {
        L.Mixer.ClearRequests();
        L.Actor->ResolumeHost = Host;
        Code.reset();
        // A new capture for each host, so that the message of an earlier round cannot satisfy this
        // one.
        Engine::FLogCapture Log;
        L.Actor->SendResolumeRequest("GET", "/product", {}, {}, [&](int32_t C, std::string) { Code = C; });
        EXPECT_FALSE(Code.has_value()) << "completions never run inside the call";
        ASSERT_TRUE(L.Run([&] { return Code.has_value(); })) << Host;
        EXPECT_EQ(*Code, 0) << Host;
        EXPECT_TRUE(Log.Contains("cannot be used in an address")) << Host;
    }
    EXPECT_TRUE(L.Mixer.Requests().empty());
}

TEST(MixerClient, ACompletionAfterTheActorIsGoneCallsNothing)
{
    FMixerLink L;
    L.Mixer.SetAnswer("/product", FFakeMixer::EAnswer::Slow);
    // The second actor gets a world of its own, which can be destroyed while the link's world and
    // actor go on running.
    auto World = std::make_unique<UWorld>(EWorldType::Game);
    auto* Gone = static_cast<ARezIvirActor*>(World->AddActor(std::make_unique<ARezIvirActor>()));
    Gone->ResolumePort = L.Mixer.Port();
    bool bCalled = false;
    Gone->SendResolumeRequest("GET", "/product", {}, {}, [&](int32_t, std::string) { bCalled = true; });
    // Waits until the mixer has received the request, so that it is truly under way when its actor
    // goes.
    ASSERT_TRUE(L.Run([&] { return L.Mixer.Count("GET", "/product") == 1; }));
    World.reset();
    L.Mixer.ReleaseSlow();
    // A second request, from the actor still alive, gives the released answer time to arrive. The
    // extra pump after it runs tasks that are still queued, so a late completion would have shown
    // itself by the final check.
    bool bLater = false;
    L.Actor->SendResolumeRequest("GET", "/product", {}, {}, [&](int32_t, std::string) { bLater = true; });
    ASSERT_TRUE(L.Run([&] { return bLater; }));
    Engine::GameThreadTasks().PumpGameThread();
    EXPECT_FALSE(bCalled);
}

// The host and the layer id of the settings file go into URLs: anything else is not taken.
TEST(MixerClient, SettingsFileHostAndLayerIdMustBeUsable)
{
    const struct {
        const char* Host;
        const char* LayerId;
        const char* HostAfter;
        const char* LayerIdAfter;
    } Cases[] = {
        {" 192.168.1.20 ", "9007199254740993", "192.168.1.20", "9007199254740993"},
        {"mixer.local", "", "mixer.local", ""},
        {"x/y", "12/../../composition", "127.0.0.1", ""},
        {"a b", "1?x", "127.0.0.1", ""},
        {"h@q", "-4", "127.0.0.1", ""},
        {"ok", "1.5", "ok", ""},
    };
    for (const auto& C : Cases) {
        FMixerLink L;
        ASSERT_TRUE(Engine::Files::WriteText(
            L.Actor->SettingsPath,
            Engine::Format("{\"ResolumeHost\": \"%s\", \"ResolumeLayerId\": \"%s\"}", C.Host, C.LayerId)));
        // Called by hand, because the fixture sets SettingsPath only after the actor has been
        // made.
        L.Actor->LoadSettings();
        EXPECT_EQ(L.Actor->ResolumeHost, C.HostAfter) << C.Host;
        EXPECT_EQ(L.Actor->ResolumeLayerId, C.LayerIdAfter) << C.LayerId;
    }
}

} // namespace
