// Unpacking a firmware container into a private temporary image file.

#include "programmer/Container.h"

#include <algorithm>

#include "platform/os/Os.h"
#include "platform/vcl/Streams.h"
#include "programmer/DevReader.h"

bool IsContainerKind(int kind)
{
    return kind == ContainerKind28 || kind == ContainerKind56 || kind == ContainerKind300;
}

bool ContainerKindAccepted(int target, int kind)
{
    switch (target) {
    case 0:
        return kind == ContainerKind28;
    case 2:
    case 4:
    case 5:
    case 6:
    case 7:
        return kind == ContainerKind300;
    default:
        // 1, 3 and 8 or more take every kind.
        return IsContainerKind(kind);
    }
}

int CheckContainer(int target, const std::uint8_t* file, std::size_t size, ContainerHeader& header,
                   std::uint8_t& key)
{
    // Without a complete header there is no kind to judge.
    if (size < ContainerHeader::Size) return ContainerUnknownKind;
    std::copy(file, file + ContainerHeader::Size, header.Bytes.begin());
    if (!IsContainerKind(header.Kind())) return ContainerUnknownKind;
    if (!ContainerKindAccepted(target, header.Kind())) return ContainerKindRefused;
    // Selectors 12 to 15 point past the key area into the first payload bytes;
    // a file too short to hold that byte has no key.
    const std::size_t keyAt = ContainerHeader::KeyAreaOffset + static_cast<std::size_t>(header.KeySelector());
    if (keyAt >= size) return ContainerUnknownKind;
    key = file[keyAt];
    return 0;
}

void UnscramblePayload(std::uint8_t key, int keySelector, const std::uint8_t* in, std::size_t len, std::uint8_t* out)
{
    // Every byte of the key buffer is the key byte and the counter runs on
    // across blocks, so the block length drops out: byte by byte gives the
    // same image for every block length, 0 included.
    auto counter = static_cast<std::uint8_t>(keySelector);
    for (std::size_t i = 0; i < len; ++i) {
        counter = static_cast<std::uint8_t>(counter + ScramblerAddend);
        out[i] = static_cast<std::uint8_t>(in[i] ^ key ^ counter);
    }
}

int TMainForm::UnpackContainer(int Target, const std::string& FileName)
{
    std::string path;
    {
        TMemoryStream container;
        container.LoadFromFile(FileName);
        ContainerHeader header;
        std::uint8_t key = 0;
        const int check = CheckContainer(Target, container.Memory(), container.Size(), header, key);
        if (check != 0) return check;
        const std::size_t len = container.Size() - ContainerHeader::Size;
        TMemoryStream image;
        image.SetSize(len);
        UnscramblePayload(key, header.KeySelector(), container.Memory() + ContainerHeader::Size, len, image.Memory());
        // Written in one piece to a new private file: a fixed name in a shared
        // folder could be a link planted by someone else.
        path = os::CreateTempImageFile(image.Memory(), image.Size());
    }
    // The new image replaces an earlier one completely.
    if (!FTempImageFile.empty()) os::DeleteFile(FTempImageFile);
    FTempImageFile = path;
    return 0;
}
