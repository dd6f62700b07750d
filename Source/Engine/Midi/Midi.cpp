// MIDI input controllers, their queues and the game-thread pump.
#include "Engine/Midi/Midi.h"

#include "Engine/Core/Log.h"
#include "Engine/Midi/MidiAlsa.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {

// Guards the pointer alone. Calls on the backend itself run outside the lock, so listing or
// opening devices does not block SetBackend.
std::mutex BackendMutex;
std::shared_ptr<IMidiBackend> InstalledBackend;   // null: the real one, made on first use

// Hands out a shared copy, so a backend replaced by SetBackend in the middle of a call stays alive
// until that caller lets go of it.
std::shared_ptr<IMidiBackend> CurrentBackend()
{
    std::lock_guard Lock(BackendMutex);
    if (!InstalledBackend) {
        InstalledBackend = Engine::Midi::MakeAlsaBackend();
    }
    return InstalledBackend;
}

// The open controllers by serial number, so that a pump notices one destroyed by a handler
// without touching it. Game thread only.
std::map<uint64_t, FMidiInputController*>& OpenControllers()
{
    static std::map<uint64_t, FMidiInputController*> Controllers;
    return Controllers;
}

// Serials count up and are not reused, so a new controller at the address of a destroyed one is
// not mistaken for it during a pump. The plain increment needs controllers to be created on one
// thread.
uint64_t NextSerial = 1;

FMidiInputController* FindOpen(uint64_t Serial)
{
    const auto Found = OpenControllers().find(Serial);
    return Found == OpenControllers().end() ? nullptr : Found->second;
}

} // namespace

FMidiInputController::FMidiInputController(int32_t InDeviceId, std::string InDeviceName, size_t BufferSize)
    : DeviceId(InDeviceId), DeviceName(std::move(InDeviceName)), Serial(NextSerial++), Queue(BufferSize)
{
}

FMidiInputController::~FMidiInputController() { ShutdownDevice(); }

// The order matters: the port closes before the queue is drained, because a message arriving after
// the drain would otherwise stay queued. Erasing a serial that is not in the map does nothing,
// which covers a second call and a controller whose port never opened.
void FMidiInputController::ShutdownDevice()
{
    OpenControllers().erase(Serial);
    Port.reset();   // no more receive calls after this
    FMidiRawEvent Dropped;
    while (Queue.Pop(Dropped)) {
    }
}

// Parsing comes before queueing, so system messages take no room in the queue and do not count as
// lost when it is full.
void FMidiInputController::Receive(std::span<const uint8_t> Message, double Timestamp)
{
    FMidiRawEvent Event;
    if (!Engine::Midi::ParseRawEvent(Message, Event)) {
        return;
    }
    Event.Timestamp = Timestamp;
    if (!Queue.Push(Event)) {
        Dropped.fetch_add(1, std::memory_order_relaxed);
    }
}

// True means an event was taken from the queue, even when no handler is set. No member is touched
// after the handler returns, since the controller may be gone by then.
bool FMidiInputController::DeliverOne()
{
    FMidiRawEvent Event;
    if (!Queue.Pop(Event)) {
        return false;
    }
    // A copy: the handler may replace itself or destroy this controller while it runs.
    const FRawEventHandler Handler = OnRawEvent;
    if (Handler) {
        Handler(*this, Event);
    }
    return true;
}

namespace Engine::Midi {

std::vector<FMidiDeviceInfo> FindInputDevices() { return CurrentBackend()->FindInputDevices(); }

std::unique_ptr<FMidiInputController> CreateInputController(int32_t DeviceId, int32_t BufferSize)
{
    const std::shared_ptr<IMidiBackend> Backend = CurrentBackend();
    const std::vector<FMidiDeviceInfo> Devices = Backend->FindInputDevices();
    const auto Device = std::find_if(Devices.begin(), Devices.end(),
                                     [DeviceId](const FMidiDeviceInfo& Info) { return Info.DeviceId == DeviceId; });
    if (Device == Devices.end()) {
        ENGINE_LOG(LogMidi, Warning, "MIDI input %d is not connected", int(DeviceId));
        return nullptr;
    }

    // The constructor is private, so std::make_unique cannot call it. A BufferSize of 0 or -5
    // becomes 1; converted to size_t unclamped, -5 would turn into a huge capacity.
    std::unique_ptr<FMidiInputController> Controller(
        new FMidiInputController(DeviceId, Device->Name, size_t(std::max(BufferSize, 1))));
    // The raw pointer stays valid for the callback because the controller owns the port and closes
    // it before its own members go.
    FMidiInputController* Target = Controller.get();
    std::string Error;
    Controller->Port = Backend->OpenInput(
        DeviceId, [Target](std::span<const uint8_t> Message, double Timestamp) { Target->Receive(Message, Timestamp); },
        Error);
    if (!Controller->Port) {
        ENGINE_LOG(LogMidi, Warning, "Could not open MIDI input %s: %s", Device->Name.c_str(), Error.c_str());
        return nullptr;
    }
    // Registered after the port has opened, so a pump never meets a controller that failed to
    // open.
    OpenControllers()[Controller->Serial] = Target;
    return Controller;
}

void PumpEvents()
{
    // Handlers may add or remove map entries, which would upset a loop over the map itself. A
    // controller opened by a handler waits for the next pump.
    std::vector<uint64_t> Serials;
    for (const auto& [Serial, Controller] : OpenControllers()) {
        Serials.push_back(Serial);
    }
    for (const uint64_t Serial : Serials) {
        FMidiInputController* Controller = FindOpen(Serial);
        if (!Controller) {
            continue;
        }
        // Reads and clears in one step, so a message refused at this moment is counted in this
        // report or the next one.
        if (const uint32_t Lost = Controller->Dropped.exchange(0, std::memory_order_relaxed)) {
            ENGINE_LOG(LogMidi, Warning, "MIDI input %s: %u messages lost (queue full)",
                       Controller->DeviceName.c_str(), unsigned(Lost));
        }
        // At most one queue's worth, so a device that never stops sending cannot hold the frame.
        const size_t Budget = Controller->Queue.Capacity();
        for (size_t Delivered = 0; Delivered < Budget; ++Delivered) {
            // Looked up again before each event, because the previous handler may have destroyed
            // the controller.
            Controller = FindOpen(Serial);
            if (!Controller || !Controller->DeliverOne()) {
                break;
            }
        }
    }
}

bool ParseRawEvent(std::span<const uint8_t> Message, FMidiRawEvent& Out)
{
    if (Message.empty() || Message[0] < 0x80 || Message[0] >= 0xF0) {
        return false;
    }
    // The bytes 0x93 0x3C 0x64 give type 9, channel 4, data 60 and 100. The low nibble counts
    // channels from 0, hence the added 1.
    Out.Type = Message[0] >> 4;
    Out.Channel = (Message[0] & 0x0F) + 1;
    Out.Data1 = Message.size() > 1 ? Message[1] & 0x7F : 0;
    Out.Data2 = Message.size() > 2 ? Message[2] & 0x7F : 0;
    return true;
}

void SetBackend(std::shared_ptr<IMidiBackend> Backend)
{
    std::lock_guard Lock(BackendMutex);
    InstalledBackend = std::move(Backend);
}

} // namespace Engine::Midi
