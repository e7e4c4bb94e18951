// Unpacking a firmware container into a temporary image file that has no name.

#include "programmer/Container.h"

#include <algorithm>
#include <cerrno>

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
    case TargetNone:
        return kind == ContainerKind28;
    case TargetOsd:
    case TargetUsbHost:
    case TargetCode5:
    case TargetCode6:
    case TargetCode7:
        return kind == ContainerKind300;
    default:
        // 1, 3 and 8 or more take every kind.
        return IsContainerKind(kind);
    }
}

int CheckContainerKind(int target, const ContainerHeader& header)
{
    if (!IsContainerKind(header.Kind())) return ContainerUnknownKind;
    if (!ContainerKindAccepted(target, header.Kind())) return ContainerKindRefused;
    return 0;
}

int CheckContainer(int target, const std::uint8_t* file, std::size_t size, ContainerHeader& header,
                   std::uint8_t& key)
{
    // Without a complete header there is no kind to judge.
    if (size < ContainerHeader::Size) return ContainerUnknownKind;
    std::copy(file, file + ContainerHeader::Size, header.Bytes.begin());
    if (const int kind = CheckContainerKind(target, header); kind != 0) return kind;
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
    os::FileHandle unpacked;
    {
        TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
        auto readError = [this](int code) {
            ShowStatus(ErrorLine("READ ERROR", code), clRed);
            return -2;
        };
        // The header alone first: the kind rule needs no more, and a file of
        // a refused kind ends the row without a word, however large it is.
        ContainerHeader head;
        errno = 0;
        const std::int64_t got = file.Read(head.Bytes.data(), head.Bytes.size());
        if (got < 0) return readError(errno != 0 ? errno : EIO);
        if (got < static_cast<std::int64_t>(ContainerHeader::Size)) {
            // A file that measures a header but gives less of it was cut short.
            if (file.Size() >= static_cast<std::int64_t>(ContainerHeader::Size)) return readError(ENODATA);
            // Without a complete header there is no kind to judge.
            return ContainerUnknownKind;
        }
        if (const int kind = CheckContainerKind(Target, head); kind != 0) return kind;
        // Refused before the payload is read: the image would be too large
        // for the block numbers anyway, and loading it would hold the window
        // and take its size in memory twice.
        if (file.Size() - static_cast<std::int64_t>(ContainerHeader::Size) > MaxImageSize) {
            ShowStatus("File is too large.", clRed);
            return -1;
        }
        if (!file.Seek(0)) return readError(errno != 0 ? errno : EIO);
        TMemoryStream container;
        // A container that loads short would go out as a shorter image.
        if (const int error = container.LoadFromStream(file); error != 0) return readError(error);
        ContainerHeader header;
        std::uint8_t key = 0;
        const int check = CheckContainer(Target, container.Memory(), container.Size(), header, key);
        if (check != 0) return check;
        const std::size_t len = container.Size() - ContainerHeader::Size;
        TMemoryStream image;
        image.SetSize(len);
        UnscramblePayload(key, header.KeySelector(), container.Memory() + ContainerHeader::Size, len, image.Memory());
        // Written in one piece to a file with no name: nobody can plant a link
        // in its place or swap it before the blocks, and nothing of it is left
        // behind however the program ends.
        unpacked = image.SaveToUnnamedFile();
    }
    // The new image replaces an earlier one completely; the procedure opens it
    // through the program's own descriptor.
    FTempImage = std::move(unpacked);
    return 0;
}
