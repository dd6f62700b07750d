// Scene actor: the OSC listener (socket, receiver thread, settings) and the game-thread dispatch
// of the messages it queues.
#include "Scene/RezIvirActor.h"

#include "Scene/QivLog.h"
#include "Scene/QivTextDictionary.h"

#include "Engine/Core/Strings.h"
#include "Engine/Core/Text.h"
#include "Engine/Math/MathUtility.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// What dispatch reads from an address that nothing changes: its parts, and the float parameter
// its last segment names (the float parameter table never changes).
struct FOscAddress {
    std::string_view Path;     // the address without the integer marker
    std::string_view Folder;   // the path up to and with its last '/' (empty when it has none)
    std::string_view Name;     // the rest: its last segment
    bool bFromInt = false;
    bool bGrab = false;
    bool bSelectedClip = false;
    float ARezIvirActor::*FloatParam = nullptr;   // null when the name is no float parameter
};

FOscAddress ReadOscAddress(std::string_view Address)
{
    FOscAddress A;
    const size_t Size = Address.size();
    A.bFromInt = Size >= 2 && Address[Size - 2] == OscIntSuffix[0] && Engine::FoldCase(Address[Size - 1]) == OscIntSuffix[1];
    A.Path = A.bFromInt ? Address.substr(0, Size - 2) : Address;
    // The two special prefixes part at their second byte, so that byte picks the one worth comparing.
    if (A.Path.size() >= 2) {
        const char Second = Engine::FoldCase(A.Path[1]);
        A.bGrab = Second == GrabPrefix[1] && Engine::StartsWithIgnoreCase(A.Path, GrabPrefix);
        A.bSelectedClip = Second == SelectedClipPrefix[1] && Engine::StartsWithIgnoreCase(A.Path, SelectedClipPrefix);
    }
    const void* Slash = A.Path.empty() ? nullptr : memrchr(A.Path.data(), '/', A.Path.size());
    const size_t FolderSize = Slash ? size_t(static_cast<const char*>(Slash) - A.Path.data()) + 1 : 0;
    A.Folder = A.Path.substr(0, FolderSize);
    A.Name = A.Path.substr(FolderSize);
    // Names compare ignoring case wherever they are looked up, so the segment goes as it came.
    A.FloatParam = ARezIvirActor::FindFloatParamField(A.Name);
    return A;
}

// A sender repeats its bundle frame after frame: what each position of the frame's messages read
// last time is taken again when the address there has the same bytes, for one comparison in
// place of reading it anew and looking its name up.
class FOscAddressMemo {
public:
    FOscAddress Read(size_t Position, std::string_view Address)
    {
        if (Position >= Entries.size()) {
            Entries.resize(Position + 1);
        }
        FEntry& Entry = Entries[Position];
        if (Entry.Address == Address) {
            FOscAddress A = Entry.Parts;
            A.Path = Address.substr(0, Entry.PathSize);
            A.Folder = A.Path.substr(0, Entry.FolderSize);
            A.Name = A.Path.substr(Entry.FolderSize);
            return A;
        }
        const FOscAddress A = ReadOscAddress(Address);
        Entry.Address.assign(Address);
        Entry.PathSize = A.Path.size();
        Entry.FolderSize = A.Folder.size();
        Entry.Parts = A;
        Entry.Parts.Path = Entry.Parts.Folder = Entry.Parts.Name = {};   // they live in the message
        return A;
    }

private:
    struct FEntry {
        std::string Address;
        size_t PathSize = 0;
        size_t FolderSize = 0;
        FOscAddress Parts;   // the flags and the parameter
    };
    std::vector<FEntry> Entries;
};

// Whether A and B hold the same bytes. Folders are short: from 8 to 16 bytes two overlapping
// words of each decide, without a call.
bool SameBytes(std::string_view A, std::string_view B)
{
    const size_t N = A.size();
    if (N != B.size()) {
        return false;
    }
    if (N < 8 || N > 16) {
        return std::memcmp(A.data(), B.data(), N) == 0;
    }
    uint64_t A0, A1, B0, B1;
    std::memcpy(&A0, A.data(), 8);
    std::memcpy(&A1, A.data() + N - 8, 8);
    std::memcpy(&B0, B.data(), 8);
    std::memcpy(&B1, B.data() + N - 8, 8);
    return ((A0 ^ B0) | (A1 ^ B1)) == 0;
}

// The address filter, asked once per folder: a frame's messages mostly share one, and a filter
// found inside the folder passes every address in it.
class FOscFilter {
public:
    // Folder is scratch kept by the caller, so a long folder costs no allocation a frame.
    FOscFilter(std::string_view InText, std::string& Folder) : Text(InText), PassingFolder(Folder)
    {
        PassingFolder.clear();
    }

    bool Passes(const FOscAddress& Address)
    {
        if (Text.empty() || (!PassingFolder.empty() && SameBytes(Address.Folder, PassingFolder))) {
            return true;
        }
        const size_t At = Engine::FindIgnoreCase(Address.Path, Text);
        if (At == std::string_view::npos) {
            return false;
        }
        if (At + Text.size() <= Address.Folder.size()) {
            PassingFolder.assign(Address.Folder);
        }
        return true;
    }

private:
    std::string_view Text;
    std::string& PassingFolder;
};

// LastOscMessage's text, "%s = %.3f" and " (mapeo)" for a binding, written into the string's own
// room (printf's "%.3f" is what to_chars prints with three decimals).
void SetOscMessageText(std::string& Out, std::string_view Address, float Value, bool bMapped)
{
    char Number[64];   // the longest float with three decimals is 44 characters
    const char* End = std::to_chars(Number, Number + sizeof(Number), double(Value), std::chars_format::fixed, 3).ptr;
    Out.assign(Address);
    Out += " = ";
    Out.append(Number, size_t(End - Number));
    if (bMapped) {
        Out += " (mapeo)";
    }
}

// Whether any binding's source is an OSC address; when none is, messages skip the lookup.
bool HasOscBindings(const Engine::TCaseMap<std::string>& Bindings)
{
    const auto First = Bindings.lower_bound(OscSourcePrefix);
    return First != Bindings.end() && Engine::StartsWithIgnoreCase(First->first, OscSourcePrefix);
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
    // Scratch kept between frames (the game thread's alone), so the steady state allocates nothing.
    thread_local std::string SourceId;
    thread_local std::string FilterFolder;
    thread_local FOscAddressMemo Addresses;
    size_t Position = 0;   // of the message in this frame

    // The last applied message's address is the queue's until its batch is read to the end, so
    // its text is written only then (or for every message when each one is logged).
    std::string_view LastAddress;
    float LastValue = 0.f;
    bool bLastMapped = false;
    bool bLastPending = false;
    const auto Applied = [&](std::string_view Address, float Value, bool bMapped) {
        ++OscMessageCount;
        if (bLogOsc && !bMapped) {
            SetOscMessageText(LastOscMessage, Address, Value, false);
            ENGINE_LOG(LogRezIvir, Log, "OSC %s", LastOscMessage.c_str());
            bLastPending = false;
            return;
        }
        LastAddress = Address;
        LastValue = Value;
        bLastMapped = bMapped;
        bLastPending = true;
    };
    const auto KeepLast = [&] {
        if (bLastPending) {
            SetOscMessageText(LastOscMessage, LastAddress, LastValue, bLastMapped);
            bLastPending = false;
        }
    };

    bool bOscBindings = HasOscBindings(Bindings);
    FOscFilter Filter(AddressFilter, FilterFolder);
    const auto Dispatch = [&](const FOscMessageView& Message) {
        const FOscAddress Address = Addresses.Read(Position, Message.Address);
        if (Address.bGrab) {
            // Served before the filter. Saturated: a huge or NaN value never reaches an int cast.
            GrabFrame(FMath::RoundToInt(double(Message.Value)));
            return;
        }
        if (!Filter.Passes(Address)) {
            return;
        }
        if (Address.bSelectedClip) {
            return;
        }

        // Arena's transport traffic is never learned, not even while a hand-edited binding names it.
        const bool bLearning = !LearnTarget.empty();
        if (bLearning ? !IsTransportAddress(Address.Path) : bOscBindings) {
            SourceId.assign(OscSourcePrefix);
            SourceId += Address.Path;
            if (bLearning || Bindings.contains(std::string_view(SourceId))) {
                const bool bConsumed = HandleInput(SourceId, Message.Value, true, true);
                bOscBindings = HasOscBindings(Bindings);   // learning adds one
                if (bConsumed) {
                    Applied(Address.Path, Message.Value, true);
                    return;
                }
            }
        }

        if (ConnectedClipPosition > 0) {
            const size_t At = Engine::FindIgnoreCase(Address.Path, ClipsMarker);
            if (At != std::string::npos && ClipNumberAfter(Address.Path, At) != ConnectedClipPosition) {
                return;
            }
        }

        // As SetControlByName would, for the float parameters nearly every message names.
        if (Address.FloatParam) {
            SetFloatParam(Address.FloatParam, Message.Value);
            Applied(Address.Path, Message.Value, false);
            return;
        }
        if (SetControlByName(Address.Name, Message.Value, Address.bFromInt)) {
            Applied(Address.Path, Message.Value, false);
        }
    };

    FOscMessageView Message;
    for (int32_t Taken = 0; Taken < OscMessagesPerFrame && OscQueue.Next(Message); ++Taken) {
        Position = size_t(Taken);
        Dispatch(Message);
        if (!OscQueue.NextKeepsViews()) {
            KeepLast();
        }
    }
    KeepLast();
}
