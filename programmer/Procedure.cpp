// The programming procedure: one image into one chip, from enable to disable,
// with the chip-identity and checksum checks.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "platform/vcl/Streams.h"
#include "platform/vcl/MessageLoop.h"
#include "programmer/DevReader.h"
#include "programmer/ScopeExit.h"

namespace {

std::string Hex4(int v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(v) & 0xFFFFu);
    return buf;
}

// The 16-bit byte sum of a file and its length, in one read-only opening.
// Returns 0, or the system's code of a failed read (ENODATA when the file gave
// fewer bytes than its length); the sum then covers the bytes read before.
// A file longer than limit is not read at all.
int SumFile(const std::string& fileName, std::int64_t limit, std::int64_t& length, int& sum)
{
    TFileStream stream(fileName, fmOpenRead);
    length = stream.Size();
    sum = 0;
    if (length > limit) return 0;
    unsigned total = 0;
    std::int64_t seen = 0;
    int error = 0;
    // Read in pieces: the image is never held whole.
    std::uint8_t buffer[16384];
    for (;;) {
        errno = 0;
        const std::int64_t got = stream.Read(buffer, sizeof buffer);
        if (got < 0) error = errno != 0 ? errno : EIO;
        if (got <= 0) break;
        for (std::int64_t i = 0; i < got; ++i) total = (total + buffer[i]) & 0xFFFFu;
        seen += got;
    }
    sum = static_cast<int>(total);
    if (error == 0 && seen < length) error = ENODATA;
    return error;
}

}  // namespace

int TMainForm::FileChecksum(const std::string& FileName)
{
    // A failed read counts as the end of the file here; the procedure itself
    // refuses such an image.
    std::int64_t length = 0;
    int sum = 0;
    SumFile(FileName, INT64_MAX, length, sum);
    return sum;
}

void TMainForm::FileSizeBytes(const std::string& FileName, std::uint8_t* Bytes)
{
    TFileStream stream(FileName, fmOpenRead);
    const auto length = static_cast<std::uint32_t>(stream.Size());
    Bytes[0] = static_cast<std::uint8_t>(length >> 24);
    Bytes[1] = static_cast<std::uint8_t>(length >> 16);
    Bytes[2] = static_cast<std::uint8_t>(length >> 8);
    Bytes[3] = static_cast<std::uint8_t>(length);
}

int TMainForm::ProgramChip(std::uint8_t Target, const std::string& FileName)
{
    return RunProcedure(Target, FileName, Target == TargetCode5 || Target == TargetCode7 ? ChipIdTargets5And7 : AnyChip);
}

int TMainForm::ProgramUsbHostChip(std::uint8_t Target, const std::string& FileName)
{
    return RunProcedure(Target, FileName, Target == TargetUsbHost ? ChipIdUsbHost : AnyChip);
}

int TMainForm::ProgramOsdChip(std::uint8_t Target, const std::string& FileName)
{
    return RunProcedure(Target, FileName, Target == TargetOsd ? ChipIdOsd : AnyChip);
}

int TMainForm::RunProcedure(std::uint8_t target, const std::string& fileName, int requiredChip)
{
    // The one block buffer, zeroed once: block 0 of a short image goes out
    // with zeros after the image bytes.
    std::uint8_t block[64] = {};

    // Past MaxImageSize block numbers would repeat in their 16-bit field; such
    // a file is refused before any of it is read. An image that cannot be read
    // whole is refused before anything is sent.
    std::int64_t measured = 0;
    int imageSum = 0;
    const int readError = SumFile(fileName, MaxImageSize, measured, imageSum);
    if (measured > MaxImageSize) {
        ShowStatus("File is too large.", clRed);
        return -1;
    }
    if (readError != 0) {
        ShowStatus(ErrorLine("READ ERROR", readError), clRed);
        return -2;
    }
    std::uint8_t sizeBytes[4];
    FileSizeBytes(fileName, sizeBytes);

    // Another program's run on the same programmer would interleave its
    // reports with these: the device is held for the whole command, and a run
    // that finds it held sends nothing, as an enable that could not be written.
    if (!ClaimDevice()) return -1;
    // A run outside a Program command (none in the window) ends its own claim.
    ScopeExit claimEnd([this] {
        if (!CommandInProgress()) ReleaseClaims();
    });

    int r = EnableProgrammer();
    if (r != 0) {
        ShowStatus("Enable Programmer failed : " + std::to_string(r), clRed);
        return r;
    }
    r = InitProgrammer(target);
    if (r != 0) {
        ShowStatus("Initial Programmer failed : " + std::to_string(r), clRed);
        DisableProgrammer();
        return r;
    }
    int chipId = 0;
    r = GetChipID(target, chipId);
    if (r != 0) {
        DisableProgrammer();
        ShowStatus("Get chip ID failed : " + std::to_string(r), clRed);
        return r;
    }
    if (requiredChip != AnyChip && chipId != requiredChip) {
        DisableProgrammer();
        ShowStatus("Incompatible Chip ID: " + Hex4(chipId), clRed);
        return -1;
    }

    auto stream = std::make_unique<TFileStream>(fileName, fmOpenRead);
    auto failRead = [&](int code) {
        ShowStatus(ErrorLine("READ ERROR", code), clRed);
        stream.reset();
        DisableProgrammer();
    };
    // The blocks carry the image as it was measured: block 0 announces that
    // size and the chip's checksum is held against that sum. A file cut short
    // while the programmer was being prepared cannot deliver it, and none of
    // it may go out under the old size.
    const std::int64_t size = measured;
    if (stream->Size() < size) {
        failRead(ENODATA);
        return -2;
    }
    int fullBlocks = 1;
    int rest = 0;
    if (size >= FirstBlockImageBytes) {
        fullBlocks = static_cast<int>(1 + (size - FirstBlockImageBytes) / BlockDataLength);
        rest = static_cast<int>((size - FirstBlockImageBytes) % BlockDataLength);
    }
    ProgramProgressBar->SetPosition(0);
    ProgramProgressBar->SetMax(rest > 0 ? fullBlocks + 1 : fullBlocks);
    ShowStatusLineAndLog("Programming...", clGreen);

    // A block that does not get all its bytes from the file (it shrank, or a
    // read failed) must not go out with what the buffer held before.
    auto readInto = [&](std::uint8_t* into, std::int64_t want) {
        errno = 0;
        const std::int64_t got = want > 0 ? stream->Read(into, static_cast<std::size_t>(want)) : 0;
        if (got == want) return true;
        failRead(errno != 0 ? errno : ENODATA);
        return false;
    };

    for (int i = 0; i < fullBlocks; ++i) {
        if (BreakFlag) {
            ShowStatus("User break", clGreen);
            return ResultUserBreak;
        }
        int len = BlockDataLength;
        if (i == 0) {
            for (int k = 0; k < 4; ++k) block[k] = sizeBytes[k];
            if (!readInto(block + 4, std::min<std::int64_t>(size, FirstBlockImageBytes))) return -2;
            len = FirstBlockDataLength;
        } else if (!readInto(block, BlockDataLength)) {
            return -2;
        }
        r = ProgramBlock(target, i, len, block);
        if (r != 0) return r;
        ProgramProgressBar->StepIt();
        // Keeps the progress bar, the elapsed time and Break live.
        Loop().ProcessMessages();
    }
    if (rest > 0) {
        if (!readInto(block, rest)) return -2;
        r = ProgramBlock(target, fullBlocks, rest, block);
        if (r != 0) return r;
        ProgramProgressBar->StepIt();
    }

    int chipSum = 0;
    r = GetCheckSum(target, chipSum);
    if (r != 0) {
        ShowStatus("Get check sum failed : " + std::to_string(r), clRed);
        stream.reset();
        DisableProgrammer();
        return r;
    }
    if (chipSum == imageSum) {
        const int d = DisableProgrammer();
        stream.reset();
        if (d != 0) {
            ShowStatus("Disable Programmer failed : " + std::to_string(d), clRed);
            return d;
        }
        ShowStatus("Program OK", clBlue);
        return ResultOk;
    }
    ShowStatus("Checksum mismatch, File=" + Hex4(imageSum) + ", Chip=" + Hex4(chipSum), clRed);
    stream.reset();
    DisableProgrammer();
    return ResultChecksumMismatch;
}
