// Pictures of render targets as PNG files, and the render targets' GPU side, through the
// installed renderer (each call fails harmlessly when none is installed).
#pragma once

#include "Engine/Scene/Objects.h"

#include <memory>
#include <string>

// Makes the target's GPU storage and fills it with its clear colour; false without a renderer.
bool PrepareRenderTarget(const std::shared_ptr<UTextureRenderTarget2D>& Target);
// Whether the target has GPU storage to read from.
bool HasRenderTargetResource(const UTextureRenderTarget2D& Target);
// Reads the target back as 8-bit sRGB (alpha 255 with bOpaque, else the captured alpha clamped)
// and writes it whole as a PNG file, creating its folder; false with a reason in Error.
bool WriteRenderTargetPng(const std::shared_ptr<UTextureRenderTarget2D>& Target, const std::string& FilePath,
                          bool bOpaque, std::string& Error);
