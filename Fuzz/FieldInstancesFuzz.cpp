// Feeds bytes to the field's instance-file check and reads every float of every record it
// accepts, as the landscape build does; the accepted records must lie inside the input.
#include "Rendering/QivField.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const std::span<const uint8_t> Bytes(Data, Size);
    FFieldInstances Instances;
    const EFieldFileCheck Check = CheckFieldInstances(Bytes, Instances);
    if (Check != EFieldFileCheck::Valid) {
        return 0;
    }
    if (Instances.Count < 0 || Instances.Stride < 9
        || Instances.Records.size() != size_t(Instances.Count) * size_t(Instances.Stride) * 4
        || Instances.Records.data() != Data + 16 || 16 + Instances.Records.size() > Size) {
        std::abort();
    }
    float Sum = 0;
    for (int32_t I = 0; I < Instances.Count; ++I) {
        for (int32_t K = 0; K < Instances.Stride; ++K) {
            Sum += Instances.Value(I, K);
        }
        const int32_t Variant = FieldVariantIndex(Instances.Value(I, 7), 3);
        if (Variant < 0 || Variant > 2) {
            std::abort();
        }
        (void)KeepFieldPlant(ClassifyFieldLayer("Sunflowers").Rule, 0, std::fabs(Instances.Value(I, 0)), Instances.Value(I, 8));
    }
    volatile float Sink = Sum;
    (void)Sink;
    return 0;
}
