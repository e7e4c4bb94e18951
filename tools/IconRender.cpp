// Renders the programs' icons from their own lamp artwork into an icon
// theme's folder layout: bramvik the green lamp of a found programmer,
// bramvik-cim the yellow one, so that the two tell apart in a menu.
//
//     bramvik-icons <theme folder> <size>...
//
// writes <theme folder>/<size>x<size>/apps/<program>.png. Plain QImage: no
// display is needed.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QImage>
#include <QString>

#include "platform/vcl/Graphics.h"
#include "programmer/Lamps.h"

namespace {

// The lamp is drawn over the window's light background; an icon needs that
// background transparent. The ball's outline is the artwork's own (its
// radius and edge smoothing), so the coverage of each pixel is known and the
// background can be taken out of the edge pixels again.
QImage Icon(int size, std::uint32_t rgb)
{
    const TBitmap ball = MakeBallBitmap(size, rgb);
    const double background = 0xF0;
    const double c = size / 2.0, radius = size / 2.0 - 1.5;
    QImage icon(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double cover = std::clamp(radius + 0.5 - std::hypot(x + 0.5 - c, y + 0.5 - c), 0.0, 1.0);
            const std::uint32_t p = ball.Pixels[static_cast<std::size_t>(y) * size + x];
            auto channel = [&](int shift) {
                const double v = ((p >> shift) & 0xFF);
                return static_cast<int>(std::lround(std::clamp(background + (v - background) / cover, 0.0, 255.0)));
            };
            icon.setPixel(x, y,
                          cover <= 0 ? 0u : qRgba(channel(16), channel(8), channel(0), static_cast<int>(std::lround(cover * 255))));
        }
    }
    return icon;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <theme folder> <size>...\n", argv[0]);
        return 2;
    }
    const struct {
        const char* Program;
        std::uint32_t Color;
    } icons[] = {{"bramvik", GreenLampColor}, {"bramvik-cim", YellowLampColor}};
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 16 || size > 1024) {
            std::fprintf(stderr, "%s: size %s out of range\n", argv[0], argv[i]);
            return 2;
        }
        const std::filesystem::path dir =
            std::filesystem::path(argv[1]) / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        std::filesystem::create_directories(dir);
        for (const auto& icon : icons) {
            const std::string file = (dir / (std::string(icon.Program) + ".png")).string();
            if (!Icon(size, icon.Color).save(QString::fromStdString(file), "PNG")) {
                std::fprintf(stderr, "%s: cannot write %s\n", argv[0], file.c_str());
                return 1;
            }
        }
    }
    return 0;
}
