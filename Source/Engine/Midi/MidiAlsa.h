// Engine/Midi, ALSA details: how the RtMidi port names of the ALSA sequencer become device
// ids and names.
#pragma once

#include "Engine/Midi/Midi.h"

#include <string_view>

namespace Engine::Midi {

// RtMidi names an ALSA port "Client:Port C:P" with the sequencer's client and port numbers.
// The id is C * 256 + P (stable while the device stays plugged in, unlike the port's position)
// and the name drops " C:P" (the client number changes between sessions, the saved name must
// not). A name without the numbers keeps FallbackId and stays whole.
FMidiDeviceInfo DeviceFromAlsaPortName(std::string_view PortName, int32_t FallbackId);

} // namespace Engine::Midi
