// Engine/Midi: MIDI input devices.
//
// - FindInputDevices(): the input devices (id and name) of the current backend.
// - CreateInputController(): opens one device; its channel messages wait in a bounded queue
//   until PumpEvents() hands them to the controller's raw-event handler on the game thread.
// - The real backend is RtMidi over the ALSA sequencer. Without a MIDI system the device list is
//   empty and nothing fails (one log line). SetBackend() installs another backend (tests).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Engine/Core/Log.h"
#include "Engine/Core/Threads.h"

// The module's log category.
inline constexpr Engine::FLogCategory LogMidi{"LogMidi"};

struct FMidiDeviceInfo {
    int32_t DeviceId = -1;
    std::string Name;
};

// One channel message. System messages (status 0xF0 and above) never become events.
struct FMidiRawEvent {
    double Timestamp = 0.0;   // seconds since the device was opened
    int32_t Type = 0;         // the status nibble: 8 note off, 9 note on, 11 control change, ...
    int32_t Channel = 1;      // 1..16
    int32_t Data1 = 0;        // 0..127
    int32_t Data2 = 0;        // 0..127; 0 for messages with one data byte
};

// An open device port of a backend. Destroying it closes the port; once the destructor has
// returned, the port never calls its receive function again.
class IMidiInputPort {
public:
    virtual ~IMidiInputPort() = default;
};

class IMidiBackend {
public:
    // Called on any thread with one whole message and its time in seconds since the port opened.
    using FReceive = std::function<void(std::span<const uint8_t> Message, double Timestamp)>;

    virtual ~IMidiBackend() = default;
    virtual std::vector<FMidiDeviceInfo> FindInputDevices() = 0;
    // Null with a message when the device cannot be opened.
    virtual std::unique_ptr<IMidiInputPort> OpenInput(int32_t DeviceId, FReceive Receive, std::string& OutError) = 0;
};

class FMidiInputController;

namespace Engine::Midi {

inline constexpr int32_t DefaultBufferSize = 1024;

// The input devices in the backend's order. Never fails; empty without a MIDI system.
std::vector<FMidiDeviceInfo> FindInputDevices();

// Opens the device with that id, queueing at most BufferSize messages between pumps.
// Null, with a warning in the log, when it cannot be opened.
std::unique_ptr<FMidiInputController> CreateInputController(int32_t DeviceId,
                                                            int32_t BufferSize = DefaultBufferSize);

// Game thread, once per frame: delivers the queued events of every open controller, in order.
// A handler may shut down or destroy controllers, its own included.
void PumpEvents();

// Turns queued messages into events: channel messages only, data bytes masked to 0..127.
// False for system messages, empty messages and a message that does not start with a status byte.
bool ParseRawEvent(std::span<const uint8_t> Message, FMidiRawEvent& Out);

// Makes Backend the one used from now on (nullptr: the real one again). Controllers already
// open keep their port.
void SetBackend(std::shared_ptr<IMidiBackend> Backend);

// The real backend: RtMidi over the ALSA sequencer.
std::shared_ptr<IMidiBackend> MakeAlsaBackend();

} // namespace Engine::Midi

class FMidiInputController {
public:
    using FRawEventHandler = std::function<void(FMidiInputController& Controller, const FMidiRawEvent& Event)>;

    ~FMidiInputController();   // ShutdownDevice()
    FMidiInputController(const FMidiInputController&) = delete;
    FMidiInputController& operator=(const FMidiInputController&) = delete;

    int32_t GetDeviceId() const { return DeviceId; }
    const std::string& GetDeviceName() const { return DeviceName; }

    // Game thread. Replaces the handler; an empty one drops the events.
    void SetRawEventHandler(FRawEventHandler Handler) { OnRawEvent = std::move(Handler); }
    // Closes the port and drops what it queued; nothing is delivered afterwards. Idempotent.
    void ShutdownDevice();
    bool IsOpen() const { return Port != nullptr; }

private:
    friend std::unique_ptr<FMidiInputController> Engine::Midi::CreateInputController(int32_t, int32_t);
    friend void Engine::Midi::PumpEvents();

    FMidiInputController(int32_t InDeviceId, std::string InDeviceName, size_t BufferSize);
    void Receive(std::span<const uint8_t> Message, double Timestamp);   // any thread
    bool DeliverOne();                                                  // false when empty

    int32_t DeviceId;
    std::string DeviceName;
    uint64_t Serial;
    Engine::TMpscQueue<FMidiRawEvent> Queue;
    std::atomic<uint32_t> Dropped{0};   // messages the full queue refused since the last pump
    FRawEventHandler OnRawEvent;
    std::unique_ptr<IMidiInputPort> Port;   // after Queue: it is closed before the queue goes
};
