#pragma once
// Baseline JPEG images from RGB pixels, for standalone-image fixtures.
//
//   kiv::content::Bytes jpg = kiv::content::WriteJpeg(16, 8, rgb); // 16*8*3 bytes

#include "contentwriter/ArchiveWriter.h"

namespace kiv
{
namespace content
{
// `rgb` holds width * height * 3 bytes, rows top to bottom. Empty on bad sizes.
Bytes WriteJpeg(uint32_t width, uint32_t height, const Bytes& rgb, int quality = 90);
} // namespace content
} // namespace kiv
