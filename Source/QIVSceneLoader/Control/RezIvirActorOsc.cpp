// Scene actor: the OSC listener (socket, receiver thread, settings) and the game-thread dispatch
// of the messages it queues.
#include "Scene/RezIvirActor.h"

#include "Scene/QivLog.h"
#include "Scene/QivTextDictionary.h"

#include "Engine/Core/Strings.h"
#include "Engine/Core/Text.h"
#include "Engine/Math/MathUtility.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Addresses Resolume Arena's OSC output sends.
constexpr std::string_view GrabPrefix = "/qiv/grab";
constexpr std::string_view SelectedClipPrefix = "/composition/selectedclip/";
constexpr std::string_view ClipsMarker = "/clips/";
constexpr std::string_view TransportMarkers[] = {"/transport/", "position", "/time"};
constexpr std::string_view OscSourcePrefix = "osc:";

int32_t ClampPort(int64_t Port)
{
    return int32_t(std::clamp<int64_t>(Port, 1, 65535));
}

bool IsTransportAddress(std::string_view Address)
{
    return std::any_of(std::begin(TransportMarkers), std::end(TransportMarkers), [&](std::string_view Marker) {
        return Engine::FindIgnoreCase(Address, Marker) != std::string_view::npos;
    });
}

// The clip number after the first "/clips/": its leading digits (none give 0), saturated.
int32_t ClipNumberAfter(std::string_view Address, size_t MarkerAt)
{
    const std::string_view Rest = Address.substr(MarkerAt + ClipsMarker.size());
    const size_t Digits = std::min(Rest.find_first_not_of("0123456789"), Rest.size());
    return Digits == 0 ? 0 : Engine::AtoI(Rest.substr(0, Digits));
}

} // namespace

void ARezIvirActor::StartOscReceiver()
{
    if (OscUdpReceiver) {
        return;
    }
    const int32_t Port = ClampPort(OscPort);
    FIPv4Address Address = FIPv4Address::Any();
    if (!FIPv4Address::Parse(Engine::Trim(OscListenAddress), Address)) {
        Address = FIPv4Address::Any();
    }
    std::string Error;
    OscSocket = FUdpSocket::Open({OscSocketDescription, {Address, uint16_t(Port)}, OscReceiveBufferBytes}, Error);
    if (!OscSocket) {
        ENGINE_LOG(LogRezIvir, Warning, "No se pudo abrir UDP %s:%d (puerto ocupado)", OscListenAddress.c_str(), Port);
        ENGINE_LOG(LogRezIvir, Log, "%s", Error.c_str());
        return;
    }
    auto Receiver = std::make_unique<FUdpSocketReceiver>(
        *OscSocket, OscReceiverThreadName, OscReceiverWaitTime,
        [this](std::span<const uint8_t> Datagram, const FIPv4Endpoint& Sender) { OnOscDatagram(Datagram, Sender); });
    if (!Receiver->Start(Error)) {
        ENGINE_LOG(LogRezIvir, Warning, "No se pudo iniciar el receptor OSC: %s", Error.c_str());
        OscSocket.reset();
        return;
    }
    OscUdpReceiver = std::move(Receiver);
    ENGINE_LOG(LogRezIvir, Log, "OSC UDP %s:%d", OscListenAddress.c_str(), Port);
}

void ARezIvirActor::StopOscReceiver()
{
    if (OscUdpReceiver) {
        OscUdpReceiver->Stop();
        OscUdpReceiver.reset();
    }
    OscSocket.reset();
    OscQueue.Clear();   // no producer runs any more
}

bool ARezIvirActor::RestartOscListener(int32_t Port)
{
    OscPort = ClampPort(Port);
    StopOscReceiver();
    StartOscReceiver();
    SaveSettings();
    if (OscUdpReceiver) {
        SetStatus(Engine::Format(Translate("OSC escuchando en %s:%d").c_str(), OscListenAddress.c_str(), OscPort));
    } else {
        SetStatus(Engine::Format(
            Translate("No se pudo abrir el puerto OSC %d (¿lo está usando otra app, por ejemplo VantropeLive?)").c_str(),
            OscPort));
    }
    return OscUdpReceiver != nullptr;
}

void ARezIvirActor::SetOscListenAddress(const std::string& Text)
{
    const std::string Trimmed = Engine::Trim(Text);
    FIPv4Address Parsed;
    if (!Trimmed.empty() && !FIPv4Address::Parse(Trimmed, Parsed)) {
        SetStatus("IP inválida (usá 0.0.0.0 para escuchar en todas las interfaces)");
        return;
    }
    OscListenAddress = Trimmed.empty() ? std::string("0.0.0.0") : Trimmed;
    RestartOscListener(OscPort);
}

void ARezIvirActor::SetOscAddressFilter(const std::string& Text)
{
    AddressFilter = Engine::Trim(Text);
    SaveSettings();
}

std::string ARezIvirActor::GetOscStatusText() const
{
    if (!OscUdpReceiver) {
        return Engine::Format("Cerrado: no se pudo abrir %s:%d", OscListenAddress.c_str(), OscPort);
    }
    return Engine::Format("Escuchando %s:%d  ·  %d mensajes  ·  último: %s", OscListenAddress.c_str(), OscPort,
                          OscMessageCount, LastOscMessage.empty() ? "-" : LastOscMessage.c_str());
}

void ARezIvirActor::OnOscDatagram(std::span<const uint8_t> Datagram, const FIPv4Endpoint&)
{
    EnqueueOscDatagram(Datagram, OscQueue);
}

void ARezIvirActor::ProcessOscQueue()
{
    // Reused between messages and frames so the steady state allocates nothing.
    FOscMessage Message;
    std::string SourceId;
    std::string Name;
    // The text of the last applied message is built once, after the loop, unless every one is logged.
    bool bHaveLast = false;
    bool bLastMapped = false;
    std::string LastAddress;
    float LastValue = 0.f;
    const auto Applied = [&](const std::string& Address, float Value, bool bMapped) {
        ++OscMessageCount;
        bHaveLast = true;
        bLastMapped = bMapped;
        LastAddress.assign(Address);
        LastValue = Value;
        if (bLogOsc && !bMapped) {
            LastOscMessage = Engine::Format("%s = %.3f", Address.c_str(), double(Value));
            ENGINE_LOG(LogRezIvir, Log, "OSC %s", LastOscMessage.c_str());
        }
    };

    for (int32_t Taken = 0; Taken < OscMessagesPerFrame && OscQueue.Dequeue(Message); ++Taken) {
        std::string& Address = Message.Address;
        const bool bFromInt = Engine::EndsWithIgnoreCase(Address, OscIntSuffix);
        if (bFromInt) {
            Address.resize(Address.size() - 2);
        }
        if (Engine::StartsWithIgnoreCase(Address, GrabPrefix)) {
            // Served before the filter. Saturated: a huge or NaN value never reaches an int cast.
            GrabFrame(FMath::RoundToInt(double(Message.Value)));
            continue;
        }
        if (!AddressFilter.empty() && Engine::FindIgnoreCase(Address, AddressFilter) == std::string::npos) {
            continue;
        }
        if (Engine::StartsWithIgnoreCase(Address, SelectedClipPrefix)) {
            continue;
        }

        SourceId.assign(OscSourcePrefix);
        SourceId += Address;
        // Arena's transport traffic is never learned, not even while a hand-edited binding names it.
        bool bCalled = false;
        bool bConsumed = false;
        if (!LearnTarget.empty() ? !IsTransportAddress(Address) : Bindings.contains(std::string_view(SourceId))) {
            bCalled = true;
            bConsumed = HandleInput(SourceId, Message.Value, true, true);
        }
        if (bCalled && bConsumed) {
            Applied(Address, Message.Value, true);
            continue;
        }

        if (ConnectedClipPosition > 0) {
            const size_t At = Engine::FindIgnoreCase(Address, ClipsMarker);
            if (At != std::string::npos && ClipNumberAfter(Address, At) != ConnectedClipPosition) {
                continue;
            }
        }

        const size_t Slash = Address.rfind('/');
        const std::string_view Segment =
            Slash == std::string::npos ? std::string_view(Address) : std::string_view(Address).substr(Slash + 1);
        Name.assign(Segment);
        for (char& C : Name) {
            C = Engine::FoldCase(C);
        }
        if (SetControlByName(Name, Message.Value, bFromInt)) {
            Applied(Address, Message.Value, false);
        }
    }

    if (bHaveLast && (bLastMapped || !bLogOsc)) {
        LastOscMessage = Engine::Format(bLastMapped ? "%s = %.3f (mapeo)" : "%s = %.3f", LastAddress.c_str(),
                                        double(LastValue));
    }
}
