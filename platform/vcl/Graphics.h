#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/vcl/Controls.h"

// A 24-bit bitmap, pixels as 0xRRGGBB, row by row from the top.
struct TBitmap {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint32_t> Pixels;

    bool operator==(const TBitmap&) const = default;
    bool Empty() const { return Pixels.empty(); }
};

// The artwork of the lamps, a shaded ball, without a background: each
// pixel's colour (red, green, blue, 0 to 255) and how much of the pixel the
// ball covers (0 to 1), row by row from the top.
struct TBall {
    int Size = 0;
    std::vector<std::array<double, 3>> Rgb;
    std::vector<double> Cover;
};
TBall MakeBall(int size, std::uint32_t rgb);

// The ball on the window's light background, as the lamps show it.
TBitmap MakeBallBitmap(int size, std::uint32_t rgb);

class TImage : public TControl {
public:
    using TControl::TControl;

    const TBitmap& Picture() const { return FPicture; }
    // The picture becomes a copy; the source keeps no link to the lamp.
    void SetPicture(const TBitmap& b);
    // Copies another image's picture, as a lamp is set from its source, and
    // with it what the picture means to a screen reader.
    void Assign(const TImage& source)
    {
        SetPicture(source.Picture());
        SetAccessibleName(source.AccessibleName());
    }

    bool Stretch() const { return FStretch; }
    void SetStretch(bool v) { FStretch = v; }

private:
    TBitmap FPicture;
    bool FStretch = false;
};
