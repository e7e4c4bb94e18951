// Renders the programs' icons from their own lamp artwork into an icon
// theme's folder layout: bramvik the green lamp of a found programmer,
// bramvik-cim the yellow one, so that the two tell apart in a menu.
//
//     bramvik-icons <theme folder> <size>...
//
// writes <theme folder>/<size>x<size>/apps/<program>.png. Plain QImage: no
// display is needed.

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

// The lamp's ball without the window's background behind it: what the ball
// covers of a pixel becomes that pixel's opacity.
QImage Icon(int size, std::uint32_t rgb)
{
    const TBall ball = MakeBall(size, rgb);
    QImage icon(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * size + x;
            const auto& p = ball.Rgb[i];
            auto channel = [](double v) { return static_cast<int>(std::lround(v)); };
            icon.setPixel(x, y, qRgba(channel(p[0]), channel(p[1]), channel(p[2]), channel(ball.Cover[i] * 255)));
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
