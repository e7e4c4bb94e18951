// UnpackContainer on arbitrary container files for every target code. Input
// byte 0 is the target code, the rest is the container file.
//
// Whatever the bytes, the unpacking either refuses with nothing written or
// writes one private image without a name of exactly file size - 16 bytes, each byte the
// payload byte unscrambled; and unpacking that image again under the same
// header gives the payload back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzWorld.h"
#include "programmer/Container.h"

namespace {

// The kinds each target takes, written out from the format.
int ExpectedResult(int target, const std::uint8_t* file, std::size_t size)
{
    if (size < 16) return -1;
    const int kind = file[0] * 256 + file[1];
    if (kind != 28 && kind != 56 && kind != 300) return -1;
    bool accepted = true;
    if (target == 0)
        accepted = kind == 28;
    else if (target == 2 || (target >= 4 && target <= 7))
        accepted = kind == 300;
    if (!accepted) return -2;
    // A selector of 12 to 15 names a byte after the key area; a file that
    // ends before it has no key byte.
    if (4u + (file[2] & 0x0Fu) >= size) return -1;
    return 0;
}

std::vector<std::uint8_t> Unscrambled(const std::uint8_t* file, std::size_t size)
{
    const unsigned s = file[2] & 0x0F;
    const std::uint8_t key = file[4 + s];
    std::vector<std::uint8_t> out;
    for (std::size_t i = 16; i < size; ++i) {
        const auto counter = static_cast<std::uint8_t>(s + (i - 15) * ScramblerAddend);
        out.push_back(static_cast<std::uint8_t>(file[i] ^ key ^ counter));
    }
    return out;
}

// Unpacks the file at path and checks the outcome; returns the image.
std::vector<std::uint8_t> UnpackAndCheck(int target, const std::string& path, const std::uint8_t* file, std::size_t size)
{
    FuzzWorld& w = FuzzWorld::Get();
    const int expected = ExpectedResult(target, file, size);
    const int result = w.Form().UnpackContainer(target, path);
    FUZZ_CHECK(result == expected, "target %d, %zu bytes: result %d, expected %d", target, size, result, expected);

    // The image is never named in any folder; the window holds it alone.
    const std::vector<std::string> names = w.Images();
    FUZZ_CHECK(names.empty(), "the unpacking (result %d) left %zu names", result, names.size());
    if (result != 0) return {};
    const std::string& held = w.Form().TempImageFile();
    FUZZ_CHECK(!held.empty(), "a successful unpacking holds no image");
    FUZZ_CHECK(FuzzWorld::Mode(held) == 0600, "image mode %o", FuzzWorld::Mode(held));
    std::vector<std::uint8_t> image = FuzzWorld::Read(held);
    FUZZ_CHECK(image.size() == size - 16, "image of %zu bytes from a file of %zu", image.size(), size);
    FUZZ_CHECK(image == Unscrambled(file, size), "the image is not the unscrambled payload");
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const int target = data[0];
    const std::uint8_t* file = data + 1;
    const std::size_t fileSize = size - 1;
    FuzzWorld& w = FuzzWorld::Get();

    const std::string path = w.WriteInput("container.osd", file, fileSize);
    const std::vector<std::uint8_t> image = UnpackAndCheck(target, path, file, fileSize);
    if (ExpectedResult(target, file, fileSize) != 0) return 0;

    // With selectors of 12 to 15 the key byte is a payload byte, so the image
    // under the same header has another key; the round trip holds for the
    // selectors that pick a byte of the key area.
    if ((file[2] & 0x0F) > 11) return 0;
    std::vector<std::uint8_t> again(file, file + 16);
    again.insert(again.end(), image.begin(), image.end());
    const std::string againPath = w.WriteInput("again.usb", again.data(), again.size());
    const std::vector<std::uint8_t> back = UnpackAndCheck(target, againPath, again.data(), again.size());
    FUZZ_CHECK(back == std::vector<std::uint8_t>(file + 16, file + fileSize), "unpacking the image again does not give the payload");
    return 0;
}
