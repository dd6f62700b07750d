// A MIDI backend with a device list the test chooses and messages the test sends.
//
//   auto Fake = std::make_shared<QivTest::FFakeMidiBackend>();
//   Fake->SetDevices({{7, "Pads"}});
//   QivTest::FScopedMidiBackend Installed(Fake);
//   ... Engine::Midi::CreateInputController(7) ...
//   Fake->Send(7, {0x90, 60, 100});   // as if the device played it (any thread)
#pragma once

#include "Engine/Midi/Midi.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

namespace QivTest {

class FFakeMidiBackend final : public IMidiBackend {
public:
    void SetDevices(std::vector<FMidiDeviceInfo> InDevices)
    {
        std::lock_guard Lock(State->Mutex);
        State->Devices = std::move(InDevices);
    }
    // Opening this device fails from now on.
    void RefuseOpen(int32_t DeviceId)
    {
        std::lock_guard Lock(State->Mutex);
        State->Refused.insert(DeviceId);
    }

    // Delivers one message to every open port of the device; false when none is open.
    bool Send(int32_t DeviceId, std::vector<uint8_t> Message, double Timestamp = 0.0)
    {
        std::lock_guard Lock(State->Mutex);
        bool bSent = false;
        for (const FOpenPort& Open : State->Ports) {
            if (Open.DeviceId == DeviceId) {
                Open.Receive(Message, Timestamp);
                bSent = true;
            }
        }
        return bSent;
    }

    int OpenPorts(int32_t DeviceId) const
    {
        std::lock_guard Lock(State->Mutex);
        return int(std::count_if(State->Ports.begin(), State->Ports.end(),
                                 [DeviceId](const FOpenPort& Open) { return Open.DeviceId == DeviceId; }));
    }

    std::vector<FMidiDeviceInfo> FindInputDevices() override
    {
        std::lock_guard Lock(State->Mutex);
        return State->Devices;
    }

    std::unique_ptr<IMidiInputPort> OpenInput(int32_t DeviceId, FReceive Receive, std::string& OutError) override
    {
        std::lock_guard Lock(State->Mutex);
        const bool bListed = std::any_of(State->Devices.begin(), State->Devices.end(),
                                         [DeviceId](const FMidiDeviceInfo& Info) { return Info.DeviceId == DeviceId; });
        if (!bListed || State->Refused.contains(DeviceId)) {
            OutError = "refused by the fake backend";
            return nullptr;
        }
        const uint64_t Serial = ++State->LastSerial;
        State->Ports.push_back({Serial, DeviceId, std::move(Receive)});
        return std::make_unique<FPort>(State, Serial);
    }

private:
    struct FOpenPort {
        uint64_t Serial;
        int32_t DeviceId;
        FReceive Receive;
    };
    struct FState {
        mutable std::mutex Mutex;
        std::vector<FMidiDeviceInfo> Devices;
        std::set<int32_t> Refused;
        std::vector<FOpenPort> Ports;
        uint64_t LastSerial = 0;
    };
    class FPort final : public IMidiInputPort {
    public:
        FPort(std::shared_ptr<FState> InState, uint64_t InSerial) : State(std::move(InState)), Serial(InSerial) {}
        ~FPort() override
        {
            std::lock_guard Lock(State->Mutex);
            std::erase_if(State->Ports, [this](const FOpenPort& Open) { return Open.Serial == Serial; });
        }

    private:
        std::shared_ptr<FState> State;
        uint64_t Serial;
    };

    std::shared_ptr<FState> State = std::make_shared<FState>();
};

// Installs a backend for one scope and puts the real one back.
class FScopedMidiBackend {
public:
    explicit FScopedMidiBackend(std::shared_ptr<IMidiBackend> Backend) { Engine::Midi::SetBackend(std::move(Backend)); }
    ~FScopedMidiBackend() { Engine::Midi::SetBackend(nullptr); }
    FScopedMidiBackend(const FScopedMidiBackend&) = delete;
    FScopedMidiBackend& operator=(const FScopedMidiBackend&) = delete;
};

} // namespace QivTest
