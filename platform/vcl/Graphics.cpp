#include "platform/vcl/Graphics.h"

#include <algorithm>
#include <cmath>

TBall MakeBall(int size, std::uint32_t rgb)
{
    // A sphere lit from the upper left; the edge pixels say how much of them
    // the ball covers, so that even the 16-pixel lamps read as round.
    TBall b;
    b.Size = size;
    b.Rgb.resize(static_cast<std::size_t>(size) * size);
    b.Cover.resize(b.Rgb.size());
    const double cr = (rgb >> 16) & 0xFF, cg = (rgb >> 8) & 0xFF, cb = rgb & 0xFF;
    const double c = size / 2.0, radius = size / 2.0 - 1.5;
    const double lx = c - radius * 0.4, ly = c - radius * 0.45;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double d = std::hypot(px - c, py - c);
            const double dl = std::hypot(px - lx, py - ly) / (radius * 1.6);
            const double shade = std::clamp(1.15 - dl * 0.75, 0.35, 1.15);
            const double spec = std::pow(std::clamp(1.0 - dl * 2.2, 0.0, 1.0), 2.0);
            auto channel = [&](double col) { return std::min(255.0, col * shade + (255.0 - col) * spec * 0.85); };
            const std::size_t i = static_cast<std::size_t>(y) * size + x;
            b.Rgb[i] = {channel(cr), channel(cg), channel(cb)};
            b.Cover[i] = std::clamp(radius + 0.5 - d, 0.0, 1.0);
        }
    }
    return b;
}

TBitmap MakeBallBitmap(int size, std::uint32_t rgb)
{
    // The ball smoothed against the window's light background.
    const TBall ball = MakeBall(size, rgb);
    const double bg = 0xF0;
    TBitmap b;
    b.Width = size;
    b.Height = size;
    b.Pixels.resize(ball.Rgb.size());
    for (std::size_t i = 0; i < b.Pixels.size(); ++i) {
        auto channel = [&](double v) { return static_cast<std::uint32_t>(std::lround(bg + (v - bg) * ball.Cover[i])); };
        const auto& p = ball.Rgb[i];
        b.Pixels[i] = (channel(p[0]) << 16) | (channel(p[1]) << 8) | channel(p[2]);
    }
    return b;
}

void TImage::SetPicture(const TBitmap& b)
{
    FPicture = b;
    Changed(TProp::Picture);
}
