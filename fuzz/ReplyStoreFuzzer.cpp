// ProgrammerData on arbitrary input reports of any length, with the clearing
// of a wait start and the slot scan in between.
//
// The input is a list of operations. Byte op, then:
//   op 0x00-0xEF: one input report; op is its length (0xEF: two more bytes give
//                 a 16-bit length), then the report's bytes (report ID first),
//                 cut short where the input ends;
//   op 0xF0-0xF7: ClearReplies, as every wait begins;
//   op 0xF8-0xFF: FindStatus with the next byte as the code.
// After every operation the store must hold at most eight codes, nothing in the
// slots from ReplyCount on, and a value of 0 to 65535 made of elements 8 and 9;
// and it must agree with a store kept here from the wire format.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzWorld.h"

namespace {

struct ModelStore {
    int Count = 0;
    std::array<std::uint8_t, 8> Slots{};
    int Value = 0;

    // Data is what follows the report ID. A report too short for its kind
    // carries nothing: the programmer always sends seven data bytes.
    void Take(const std::uint8_t* data, std::size_t size)
    {
        if (size >= 2 && data[0] == 1) {
            if (Count < 8) Slots[static_cast<std::size_t>(Count++)] = data[1];
        } else if (size >= 4 && data[0] == 3 && data[1] == 0) {
            Value = data[2] * 256 + data[3];
        }
    }
};

void CheckStore(const TMainForm& f, const ModelStore& m)
{
    FUZZ_CHECK(f.ReplyCount >= 0 && f.ReplyCount <= 8, "ReplyCount %d", f.ReplyCount);
    for (int i = f.ReplyCount; i < 8; ++i) FUZZ_CHECK(f.Replies[static_cast<std::size_t>(i)] == 0, "slot %d holds %d past ReplyCount %d", i, f.Replies[static_cast<std::size_t>(i)], f.ReplyCount);
    FUZZ_CHECK(f.ReplyValue >= 0 && f.ReplyValue <= 65535, "ReplyValue %d", f.ReplyValue);
    FUZZ_CHECK(f.ReplyValue == f.Replies[8] * 256 + f.Replies[9], "ReplyValue %d, elements 8 and 9 %d %d", f.ReplyValue, f.Replies[8], f.Replies[9]);
    FUZZ_CHECK(f.ReplyCount == m.Count, "ReplyCount %d, expected %d", f.ReplyCount, m.Count);
    for (int i = 0; i < 8; ++i) FUZZ_CHECK(f.Replies[static_cast<std::size_t>(i)] == m.Slots[static_cast<std::size_t>(i)], "slot %d", i);
    FUZZ_CHECK(f.ReplyValue == m.Value, "ReplyValue %d, expected %d", f.ReplyValue, m.Value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TMainForm& f = FuzzWorld::Get().Form();
    f.ClearReplies();
    ModelStore model;
    CheckStore(f, model);

    std::size_t pos = 0;
    while (pos < size) {
        const std::uint8_t op = data[pos++];
        if (op >= 0xF8) {
            if (pos >= size) break;
            const std::uint8_t code = data[pos++];
            const std::uint8_t before = static_cast<std::uint8_t>(pos);
            std::uint8_t last = before;
            const bool found = f.FindStatus(code, last);
            // The scan reads all eight slots in order, whatever ReplyCount says.
            std::uint8_t expectLast = before;
            bool expectFound = false;
            for (std::uint8_t s : model.Slots) {
                if (s != 0) expectLast = s;
                if (s == code) {
                    expectFound = true;
                    break;
                }
            }
            FUZZ_CHECK(found == expectFound, "FindStatus(%d) gave %d", code, found);
            FUZZ_CHECK(last == expectLast, "FindStatus(%d) left last %d, expected %d", code, last, expectLast);
        } else if (op >= 0xF0) {
            f.ClearReplies();
            model = ModelStore{};
        } else {
            std::size_t length = op;
            if (op == 0xEF) {
                if (size - pos < 2) break;
                length = static_cast<std::size_t>(data[pos]) << 8 | data[pos + 1];
                pos += 2;
            }
            length = std::min(length, size - pos);
            // A copy of exactly the report's length, so that a read past its
            // end is caught; the controller hands over reports of one byte or
            // more, but the handler must live with none as well.
            const std::vector<std::uint8_t> report(data + pos, data + pos + length);
            pos += length;
            std::vector<std::uint8_t> rest(report.begin() + (report.empty() ? 0 : 1), report.end());
            const std::uint8_t id = report.empty() ? 0 : report[0];
            const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(rest.size(), 0xFFFF));
            f.ProgrammerData(nullptr, id, rest.empty() ? nullptr : rest.data(), n);
            model.Take(rest.data(), n);
        }
        CheckStore(f, model);
    }
    return 0;
}
