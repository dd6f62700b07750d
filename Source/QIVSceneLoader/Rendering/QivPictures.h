// Pictures of render targets as PNG files, through the installed renderer (fails harmlessly
// when none is installed).
#pragma once

#include "Engine/Scene/Objects.h"

#include <memory>
#include <string>

// Reads the target back as 8-bit sRGB (alpha 255 with bOpaque, else the captured alpha clamped)
// and writes it whole as a PNG file, creating its folder; false with a reason in Error.
bool WriteRenderTargetPng(const std::shared_ptr<UTextureRenderTarget2D>& Target, const std::string& FilePath,
                          bool bOpaque, std::string& Error);
