// Scene actor: the Spout output and input settings.
#include "Scene/RezIvirActor.h"

#include "Links/VyoSpout.h"
#include "Scene/QivLog.h"

#include "Engine/Core/CommandLine.h"
#include "Engine/Core/Strings.h"

#include <algorithm>

namespace {

constexpr const char* NoSpoutOutSwitch = "QivNoSpoutOut";
constexpr int32_t MinOutputSide = 64;

} // namespace

void ARezIvirActor::SetSpoutOutputEnabled(bool bOn)
{
    bSpoutOutputEnabled = bOn && !Engine::CommandLine::HasParam(NoSpoutOutSwitch);
    if (!bSpoutOutputEnabled && SpoutSender) {
        StopSpoutSender(*SpoutSender);
    }
}

void ARezIvirActor::SetSpoutOutputName(const std::string& Name)
{
    AssignSpoutOutputName(Name);
    SaveSettings();
}

bool ARezIvirActor::IsOutputSizeAllowed(int32_t Width, int32_t Height)
{
    const auto Allowed = [](int32_t Side) { return Side >= MinOutputSide && Side <= UTextureRenderTarget2D::MaxSide; };
    return Allowed(Width) && Allowed(Height);
}

void ARezIvirActor::SetOutputSize(int32_t Width, int32_t Height)
{
    if (!IsOutputSizeAllowed(Width, Height)) {
        ENGINE_LOG(LogRezIvir, Warning, "Output size %d x %d refused: each side must be %d to %d", Width, Height,
                   MinOutputSide, UTextureRenderTarget2D::MaxSide);
    } else if (CaptureTarget) {
        CaptureTarget->ResizeTarget(Width, Height);
    }
    SaveSettings();
}

void ARezIvirActor::SetSpoutInputName(const std::string& Name)
{
    SpoutInName = std::string(Engine::Trim(Name));
    SpoutInOverride.reset();   // the performer's choice is saved, whatever the command line said
    // The frame loop stops receiving; the sender's texture it held is let go as well.
    if (SpoutInName.empty() && SpoutReceiver) {
        StopSpoutReceiver(*SpoutReceiver);
    }
    SaveSettings();
}

std::vector<std::string> ARezIvirActor::ListSpoutSenders() const
{
    // Listed names are in their 8-bit form.
    const std::string Own = ToSpoutName(SpoutOutName);
    std::vector<std::string> Names = EnumerateSpoutSenders();
    std::erase_if(Names, [&](const std::string& N) { return Engine::EqualsIgnoreCase(N, Own); });
    return Names;
}
