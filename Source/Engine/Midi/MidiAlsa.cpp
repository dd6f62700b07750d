// The real MIDI backend: RtMidi over the ALSA sequencer, every error caught here.
#include "Engine/Midi/MidiAlsa.h"

#include "Engine/Core/Strings.h"

#include <rtmidi/RtMidi.h>

#include <unistd.h>

#include <atomic>
#include <charconv>
#include <exception>

namespace {

constexpr const char* SequencerDevice = "/dev/snd/seq";

// What RtMidi reported through its error callback (it then neither prints nor throws).
struct FRtMidiErrors {
    bool bFailed = false;
    std::string Text;
};

// Warnings are logged and otherwise ignored. Any other error sets a flag that stays set, with the
// text of the latest one, so callers must look at the flag after their RtMidi calls.
void RecordError(RtMidiError::Type Type, const std::string& Text, void* UserData)
{
    auto& Errors = *static_cast<FRtMidiErrors*>(UserData);
    if (Type == RtMidiError::WARNING || Type == RtMidiError::DEBUG_WARNING) {
        ENGINE_LOG(LogMidi, Log, "RtMidi: %s", Text.c_str());
        return;
    }
    Errors.bFailed = true;
    Errors.Text = Text;
}

// At most three digits from 0 to 255, with nothing after them: "20" passes, "12a" and "300" fail.
// std::from_chars accepts a minus sign, so the lower bound is needed to refuse "-1". Out may have
// been written even when the result is false.
bool ParseNumber(std::string_view Text, int& Out)
{
    if (Text.empty() || Text.size() > 3) {
        return false;
    }
    const auto [End, Code] = std::from_chars(Text.data(), Text.data() + Text.size(), Out);
    return Code == std::errc() && End == Text.data() + Text.size() && Out >= 0 && Out <= 255;
}

// An input client of the sequencer with errors routed to FRtMidiErrors.
struct FClient {
    // RtMidi keeps the address of Errors, so a client must stay where it was built. Declared
    // before In, Errors is also destroyed after it.
    FRtMidiErrors Errors;
    std::unique_ptr<RtMidiIn> In;

    FClient() : In(std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA)) { In->setErrorCallback(&RecordError, &Errors); }

    std::vector<FMidiDeviceInfo> Devices()
    {
        std::vector<FMidiDeviceInfo> Out;
        const unsigned Count = In->getPortCount();
        for (unsigned Index = 0; Index < Count; ++Index) {
            const std::string Name = In->getPortName(Index);
            // A port can vanish between the count and the name lookup; one without a name is left
            // out, and the others keep their true position as fallback id.
            if (!Name.empty()) {
                Out.push_back(Engine::Midi::DeviceFromAlsaPortName(Name, int32_t(Index)));
            }
        }
        return Out;
    }

    // The port's position now, or -1: ports move when devices come and go.
    int IndexOf(int32_t DeviceId)
    {
        const unsigned Count = In->getPortCount();
        for (unsigned Index = 0; Index < Count; ++Index) {
            const std::string Name = In->getPortName(Index);
            if (!Name.empty() && Engine::Midi::DeviceFromAlsaPortName(Name, int32_t(Index)).DeviceId == DeviceId) {
                return int(Index);
            }
        }
        return -1;
    }
};

class FAlsaInputPort final : public IMidiInputPort {
public:
    explicit FAlsaInputPort(IMidiBackend::FReceive InReceive) : Receive(std::move(InReceive)) {}
    ~FAlsaInputPort() override
    {
        // The port is closed here and not left to the members' destructors: Receive is destroyed
        // before Client, so a running input thread could otherwise call a function that is gone.
        // Nothing may leave a destructor as an exception, hence the catch.
        try {
            if (Client.In) {
                Client.In->closePort();   // joins RtMidi's input thread
                Client.In->cancelCallback();
            }
        } catch (...) {
        }
    }

    static void OnMessage(double DeltaSeconds, std::vector<unsigned char>* Message, void* UserData)
    {
        auto& Port = *static_cast<FAlsaInputPort*>(UserData);
        // RtMidi passes the time since the previous message, so the sum is the running time:
        // deltas of 0.5 and 0.25 give 0.5 and 0.75.
        Port.Seconds += DeltaSeconds;
        if (Message) {
            Port.Receive(std::span<const uint8_t>(Message->data(), Message->size()), Port.Seconds);
        }
    }

    FClient Client;
    IMidiBackend::FReceive Receive;
    double Seconds = 0.0;   // RtMidi's thread only
};

class FAlsaBackend final : public IMidiBackend {
public:
    std::vector<FMidiDeviceInfo> FindInputDevices() override
    {
        if (!SequencerPresent()) {
            return {};
        }
        try {
            // A client made for this one listing; it is closed again on return.
            FClient Client;
            std::vector<FMidiDeviceInfo> Devices = Client.Devices();
            // With the error callback set, RtMidi reports failures there instead of throwing, so
            // the flag has to be checked as well as the exceptions below. A list gathered despite
            // an error is discarded.
            if (Client.Errors.bFailed) {
                ReportUnavailable(Client.Errors.Text.c_str());
                return {};
            }
            return Devices;
        } catch (const RtMidiError& Error) {
            ReportUnavailable(Error.getMessage().c_str());
        } catch (const std::exception& Error) {
            ReportUnavailable(Error.what());
        } catch (...) {
            ReportUnavailable("unknown error");
        }
        return {};
    }

    std::unique_ptr<IMidiInputPort> OpenInput(int32_t DeviceId, FReceive Receive, std::string& OutError) override
    {
        if (!SequencerPresent()) {
            OutError = "no MIDI system";
            return nullptr;
        }
        try {
            auto Port = std::make_unique<FAlsaInputPort>(std::move(Receive));
            RtMidiIn& In = *Port->Client.In;
            // Looked up on the same client just before opening, which keeps the time in which
            // ports could move short.
            const int Index = Port->Client.IndexOf(DeviceId);
            if (Index < 0) {
                OutError = "the device is no longer connected";
                return nullptr;
            }
            In.ignoreTypes(true, true, true);   // system exclusive, clock and active sensing
            // Set before the port opens, so the first message already goes to the callback. The
            // pointer stays good when Port is returned, because moving a unique_ptr does not move
            // the object.
            In.setCallback(&FAlsaInputPort::OnMessage, Port.get());
            In.openPort(unsigned(Index), "Input");
            if (Port->Client.Errors.bFailed || !In.isPortOpen()) {
                OutError = Port->Client.Errors.bFailed ? Port->Client.Errors.Text : "the port did not open";
                return nullptr;
            }
            return Port;
        } catch (const RtMidiError& Error) {
            OutError = Error.getMessage();
        } catch (const std::exception& Error) {
            OutError = Error.what();
        } catch (...) {
            OutError = "unknown error";
        }
        return nullptr;
    }

private:
    // Checked before RtMidi runs, so a machine without sound hardware gets our one line and not
    // ALSA's own complaints on standard error.
    bool SequencerPresent()
    {
        if (access(SequencerDevice, R_OK | W_OK) == 0) {
            return true;
        }
        ReportUnavailable("no ALSA sequencer (/dev/snd/seq)");
        return false;
    }

    void ReportUnavailable(const char* Why)
    {
        // The exchange lets the first caller through and silences later ones, whatever their
        // reason, for the life of this backend. Listing devices repeatedly therefore logs one
        // line.
        if (!bReported.exchange(true)) {
            ENGINE_LOG(LogMidi, Warning, "No MIDI inputs: %s", Why);
        }
    }

    std::atomic<bool> bReported{false};
};

} // namespace

namespace Engine::Midi {

FMidiDeviceInfo DeviceFromAlsaPortName(std::string_view PortName, int32_t FallbackId)
{
    // Searching from the end leaves spaces and colons inside the name alone. "Keys:Keys Port 1
    // 20:1" splits at the last space into client 20 and port 1, so the id is 20 * 256 + 1 = 5121
    // and the name "Keys:Keys Port 1".
    const size_t Space = PortName.rfind(' ');
    const size_t Colon = PortName.rfind(':');
    int Client = 0;
    int Port = 0;
    // In "Keys:Port A" the last colon stands before the last space, so there is no number pair and
    // the fallback applies. This test also has to come first, because the substr lengths below
    // rely on the colon following the space.
    if (Space == std::string_view::npos || Colon == std::string_view::npos || Colon < Space ||
        !ParseNumber(PortName.substr(Space + 1, Colon - Space - 1), Client) ||
        !ParseNumber(PortName.substr(Colon + 1), Port)) {
        return {FallbackId, std::string(PortName)};
    }
    return {int32_t(Client * 256 + Port), std::string(TrimView(PortName.substr(0, Space)))};
}

std::shared_ptr<IMidiBackend> MakeAlsaBackend() { return std::make_shared<FAlsaBackend>(); }

} // namespace Engine::Midi
