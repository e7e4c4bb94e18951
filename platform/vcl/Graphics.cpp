/*
 * Paints the round lamp artwork pixel by pixel and hands finished bitmaps to image controls.
 */
#include "platform/vcl/Graphics.h"

#include <algorithm>
#include <cmath>

TBitmap MakeBallBitmap(int size, std::uint32_t rgb)
{
    // A sphere lit from the upper left, edges smoothed against the light
    // background so that the 16-pixel lamps still read as round.
    TBitmap b;
    b.Width = size;
    b.Height = size;
    b.Pixels.resize(static_cast<std::size_t>(size) * size);
    const double bgR = 0xF0, bgG = 0xF0, bgB = 0xF0;
    const double cr = (rgb >> 16) & 0xFF, cg = (rgb >> 8) & 0xFF, cb = rgb & 0xFF;
    // The half pixel taken off with the margin keeps the soft rim inside the bitmap: size 16 gives
    // centre 8 and radius 6.5.
    const double c = size / 2.0, radius = size / 2.0 - 1.5;
    const double lx = c - radius * 0.4, ly = c - radius * 0.45;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double d = std::hypot(px - c, py - c);
            // Share of the pixel the ball covers. At radius 6.5 a pixel centre 6 away counts
            // fully, one 7 away shows only background.
            const double cover = std::clamp(radius + 0.5 - d, 0.0, 1.0);
            const double dl = std::hypot(px - lx, py - ly) / (radius * 1.6);
            const double shade = std::clamp(1.15 - dl * 0.75, 0.35, 1.15);
            const double spec = std::pow(std::clamp(1.0 - dl * 2.2, 0.0, 1.0), 2.0);
            auto channel = [&](double col, double bg) {
                // Shade can reach 1.15, so the cap at 255 keeps a bright channel from spilling
                // into its neighbour when the three are packed.
                double v = std::min(255.0, col * shade + (255.0 - col) * spec * 0.85);
                return static_cast<std::uint32_t>(std::lround(bg + (v - bg) * cover));
            };
            b.Pixels[static_cast<std::size_t>(y) * size + x] =
                (channel(cr, bgR) << 16) | (channel(cg, bgG) << 8) | channel(cb, bgB);
        }
    }
    return b;
}

void TImage::SetPicture(const TBitmap& b)
{
    FPicture = b;
    Changed(TProp::Picture);
}
