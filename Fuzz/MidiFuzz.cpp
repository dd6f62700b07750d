// Feeds arbitrary bytes to the MIDI message parser and the ALSA port-name reader. Beyond the
// sanitizers it checks their promises: events in the channel-message ranges, and a device name
// that is the start of the port name.
#include "Engine/Midi/MidiAlsa.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FMidiRawEvent Event;
    if (Engine::Midi::ParseRawEvent(std::span<const uint8_t>(Data, Size), Event)) {
        if (Event.Type < 8 || Event.Type > 14 || Event.Channel < 1 || Event.Channel > 16 || Event.Data1 < 0 ||
            Event.Data1 > 127 || Event.Data2 < 0 || Event.Data2 > 127) {
            __builtin_trap();
        }
    }
    const std::string_view Name(reinterpret_cast<const char*>(Data), Size);
    const FMidiDeviceInfo Device = Engine::Midi::DeviceFromAlsaPortName(Name, -1);
    if (!Name.starts_with(Device.Name) || Device.DeviceId < -1 || Device.DeviceId > 255 * 256 + 255) {
        __builtin_trap();
    }
    return 0;
}
