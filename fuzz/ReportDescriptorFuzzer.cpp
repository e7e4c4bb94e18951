// The report descriptor parser on arbitrary descriptors.
//
// A malformed descriptor gives zeros and nothing else. A descriptor the parser
// accepts gives, for each kind of report, exactly the longest report that its
// items describe (in whole bytes, plus the ID byte), worked out here again in
// 64-bit arithmetic from nothing but the item format, so that a length that
// wrapped or was cut off shows. The input is handed over in a buffer of its
// own length, so a read past its end is caught.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "FuzzCheck.h"
#include "platform/hid/ReportDescriptor.h"

namespace {

struct Described {
    // The item stream is complete and every Pop has its Push.
    bool WellFormed = true;
    bool UsesIds = false;
    // Bits per (kind, report ID): 0 input, 1 output, 2 feature.
    std::map<std::pair<int, std::uint32_t>, std::uint64_t> Bits;

    std::uint64_t Longest(int kind) const
    {
        std::uint64_t bytes = 0;
        for (const auto& [key, bits] : Bits)
            if (key.first == kind) bytes = std::max(bytes, (bits + 7) / 8);
        return bytes == 0 ? 0 : bytes + 1;
    }
};

Described Describe(const std::uint8_t* d, std::size_t n)
{
    Described out;
    struct Globals {
        std::uint64_t Size = 0, Count = 0;
        std::uint32_t Id = 0;
    } g;
    std::vector<Globals> stack;
    std::size_t pos = 0;
    while (pos < n) {
        const std::uint8_t prefix = d[pos];
        if (prefix == 0xFE) {  // long item: size, tag, data
            if (n - pos < 3 || n - pos - 3 < d[pos + 1]) {
                out.WellFormed = false;
                return out;
            }
            pos += 3 + d[pos + 1];
            continue;
        }
        const std::size_t len = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (n - pos - 1 < len) {
            out.WellFormed = false;
            return out;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < len; ++i) value |= std::uint64_t{d[pos + 1 + i]} << (8 * i);
        pos += 1 + len;
        const int type = (prefix >> 2) & 3;
        const int tag = prefix >> 4;
        if (type == 0 && (tag == 8 || tag == 9 || tag == 11)) {
            const int kind = tag == 8 ? 0 : tag == 9 ? 1 : 2;
            out.Bits[{kind, g.Id}] += g.Size * g.Count;
        } else if (type == 1) {
            if (tag == 7) g.Size = value;
            if (tag == 9) g.Count = value;
            if (tag == 8) {
                g.Id = static_cast<std::uint32_t>(value);
                out.UsesIds = true;
            }
            if (tag == 10) stack.push_back(g);
            if (tag == 11) {
                if (stack.empty()) {
                    out.WellFormed = false;
                    return out;
                }
                g = stack.back();
                stack.pop_back();
            }
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const HidReportLengths r = ParseReportDescriptor(size ? data : nullptr, size);
    if (!r.Valid) {
        FUZZ_CHECK(r.InputReportByteLength == 0 && r.OutputReportByteLength == 0 && r.FeatureReportByteLength == 0 &&
                       !r.UsesReportIds,
                   "a refused descriptor gave lengths %u %u %u", r.InputReportByteLength, r.OutputReportByteLength,
                   r.FeatureReportByteLength);
        return 0;
    }
    const Described d = Describe(data, size);
    FUZZ_CHECK(d.WellFormed, "a descriptor with a cut-off item or an unmatched Pop was accepted");
    FUZZ_CHECK(r.UsesReportIds == d.UsesIds, "report IDs %d, described %d", r.UsesReportIds, d.UsesIds);
    const std::uint16_t got[3] = {r.InputReportByteLength, r.OutputReportByteLength, r.FeatureReportByteLength};
    for (int kind = 0; kind < 3; ++kind) {
        const std::uint64_t want = d.Longest(kind);
        FUZZ_CHECK(got[kind] == want, "kind %d: length %u, the items describe %llu", kind, got[kind],
                   static_cast<unsigned long long>(want));
        FUZZ_CHECK(got[kind] != 1, "kind %d: a length of 1 is the ID byte alone", kind);
    }
    return 0;
}
