// One numbered block of an image to the programmer, with up to four attempts.

#include <cstring>

#include "platform/vcl/MessageLoop.h"
#include "programmer/DevReader.h"

int TMainForm::ProgramBlock(std::uint8_t Target, int BlockNo, int Len, const std::uint8_t* Block)
{
    // The report has room for 56 data bytes and the number field for 16 bits;
    // a block that fits neither never goes out, least of all under another number.
    if (Len < 1 || Len > BlockDataLength || BlockNo < 0 || BlockNo > 0xFFFF || !Block) return -1;

    int failures = 0;
    std::uint8_t report[ReportBufferSize];
    ZeroBuffer(ReportBufferSize, report);

    SetStatusColor(clGreen);
    SetStatusPanel(1, "Programming block [" + std::to_string(BlockNo) + "] ...");
    Loop().ProcessMessages();

    report[0] = FProfile.CommandReportId;
    report[1] = Target;
    report[2] = CmdWriteBlock;
    report[3] = static_cast<std::uint8_t>(BlockNo >> 8);
    report[4] = static_cast<std::uint8_t>(BlockNo & 0xFF);
    report[5] = static_cast<std::uint8_t>(Len);
    std::memcpy(report + 8, Block, static_cast<std::size_t>(Len));

    for (;;) {
        if (StatusLabel->FontColor() == clRed) ShowStatusLineAndLog("Programming...", clGreen);

        int kind = 0;
        std::uint8_t last = 0;
        if (!SendReport(report))
            kind = 1;
        else if (!WaitForReply(StatusReady, last))
            kind = 2;
        else if (last == StatusReady)
            return 0;
        else
            // The wait took the other success code; only READY confirms a block.
            kind = 3;

        if (failures == 3) {
            ShowStatus("Program Fail", clRed);
            return -kind;
        }
        ++failures;
        if (failures >= 2)
            ShowStatus("Retry KVM Programmer (" + std::to_string(kind) + ") [" + std::to_string(BlockNo) +
                           "]: #" + std::to_string(failures),
                       clRed);
    }
}
