// Feeds arbitrary text to the layer answer's reader. Beyond the sanitizers it checks what a
// report promises: a clip id of digits only (it goes into URLs) or none, a clip number within
// the layer, and parameters only when a clip was found.
#include "FuzzSupport.h"

#include "Links/QivResolume.h"
#include "Scene/RezIvirActor.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
    const FClipReport Report = ARezIvirActor::FindConnectedClip(Text);
    QivFuzz::Check(Report.ClipId.empty() || QivResolume::IsDecimalId(Report.ClipId));
    QivFuzz::Check(Report.ClipNumber >= 0 && size_t(Report.ClipNumber) <= Size);
    QivFuzz::Check(Report.bReadable || (Report.ClipNumber == 0 && Report.Params.empty()));
    return 0;
}
