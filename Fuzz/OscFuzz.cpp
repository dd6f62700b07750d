// Feeds arbitrary datagrams to the OSC decoder. Beyond the sanitizers it checks what every
// decoded message promises: an address that starts with '/' and a finite value, and the same
// messages whether they are decoded into a list or into the receiver's batch.
#include "Control/QivOsc.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    std::vector<FOscMessage> Out;
    DecodeOscPacket(Data, Size, Out, 0);
    FOscBatch Batch;
    DecodeOscPacket(Data, Size, Batch, 0);
    if (Batch.Count() != Out.size()) {
        __builtin_trap();
    }
    for (size_t I = 0; I < Out.size(); ++I) {
        const FOscMessage& M = Out[I];
        if (M.Address.empty() || M.Address[0] != '/' || !std::isfinite(M.Value)) {
            __builtin_trap();
        }
        if (Batch[I].Address != M.Address || Batch[I].Value != M.Value) {
            __builtin_trap();
        }
    }
    // Strings at every offset of a short input: the offset never moves backwards or far past the end.
    for (size_t Start = 0; Start < Size && Start < 64; ++Start) {
        size_t Offset = Start;
        std::string Text;
        if (ReadOscString(Data, Offset, Size, Text) ? (Offset <= Start || Offset > Size + 3) : Offset != Size) {
            __builtin_trap();
        }
    }
    return 0;
}
