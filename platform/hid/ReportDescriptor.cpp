#include "platform/hid/ReportDescriptor.h"

#include <array>
#include <vector>

namespace {

// Limits. A field wider than 256 bits or a count above 12288 is refused by the
// kernel's own parser too, so no device with a hidraw node exceeds them; the
// nesting limits are generous for real devices and keep a hostile descriptor
// from growing our stacks.
constexpr std::uint32_t MaxReportSize = 256;
constexpr std::uint32_t MaxReportCount = 12288;
constexpr std::uint32_t MaxUsagesPerItem = 12288;
constexpr std::size_t MaxPushDepth = 16;
constexpr std::size_t MaxCollectionDepth = 64;
// The lengths are 16-bit with the ID byte added, so no report may pass this.
constexpr std::uint32_t MaxReportBits = 65534u * 8u;

enum ItemType : std::uint8_t { MainItem = 0, GlobalItem = 1, LocalItem = 2, ReservedItem = 3 };

enum MainTag : std::uint8_t { TagInput = 8, TagOutput = 9, TagCollection = 10, TagFeature = 11, TagEndCollection = 12 };

enum GlobalTag : std::uint8_t { TagReportSize = 7, TagReportId = 8, TagReportCount = 9, TagPush = 10, TagPop = 11 };

enum LocalTag : std::uint8_t { TagUsage = 0, TagUsageMinimum = 1, TagUsageMaximum = 2, TagDelimiter = 10 };

constexpr std::uint8_t LongItemPrefix = 0xFE;

enum ReportKind { KindInput = 0, KindOutput = 1, KindFeature = 2, KindCount = 3 };

// Only what the lengths depend on; the rest of the global state (usage page,
// logical and physical ranges, units) does not change a report's size.
struct GlobalState {
    std::uint32_t ReportSize = 0;
    std::uint32_t ReportCount = 0;
    std::uint32_t ReportId = 0;
};

// Local items describe the next main item only.
struct LocalState {
    std::uint32_t Usages = 0;
    bool DelimiterOpen = false;
};

class Parser {
public:
    HidReportLengths Run(const std::uint8_t* data, std::size_t size)
    {
        std::size_t pos = 0;
        while (pos < size) {
            const std::uint8_t prefix = data[pos];
            if (prefix == LongItemPrefix) {
                // Long items carry vendor data and no report layout: skip them.
                if (size - pos < 3) return {};
                const std::size_t dataSize = data[pos + 1];
                if (size - pos - 3 < dataSize) return {};
                pos += 3 + dataSize;
                continue;
            }
            static constexpr std::size_t SizeOfCode[4] = {0, 1, 2, 4};
            const std::size_t itemSize = SizeOfCode[prefix & 0x03];
            if (size - pos - 1 < itemSize) return {};
            std::uint32_t value = 0;
            for (std::size_t i = 0; i < itemSize; ++i) value |= std::uint32_t(data[pos + 1 + i]) << (8 * i);
            pos += 1 + itemSize;

            const auto type = static_cast<ItemType>((prefix >> 2) & 0x03);
            const std::uint8_t tag = prefix >> 4;
            bool ok = true;
            switch (type) {
            case MainItem: ok = Main(tag); break;
            case GlobalItem: ok = Global(tag, value); break;
            case LocalItem: ok = Local(tag, value); break;
            case ReservedItem: break;  // no meaning defined; ignored
            }
            if (!ok) return {};
        }
        return Result();
    }

private:
    bool Main(std::uint8_t tag)
    {
        bool ok = true;
        switch (tag) {
        case TagInput: ok = AddField(KindInput); break;
        case TagOutput: ok = AddField(KindOutput); break;
        case TagFeature: ok = AddField(KindFeature); break;
        case TagCollection:
            if (++FCollectionDepth > MaxCollectionDepth) ok = false;
            break;
        case TagEndCollection:
            // Collections do not change a report's layout. Real devices ship a
            // stray End Collection now and then, and Windows still counts their
            // reports, so an unbalanced one is passed over, not refused.
            if (FCollectionDepth > 0) --FCollectionDepth;
            break;
        default: break;
        }
        FLocal = LocalState{};
        return ok;
    }

    bool AddField(ReportKind kind)
    {
        // Constant fields (padding) take their room in the report like any other.
        const std::uint32_t bits = FGlobal.ReportSize * FGlobal.ReportCount;
        std::uint32_t& total = FBits[kind][FGlobal.ReportId];
        total += bits;
        return total <= MaxReportBits;
    }

    bool Global(std::uint8_t tag, std::uint32_t value)
    {
        switch (tag) {
        case TagReportSize:
            if (value > MaxReportSize) return false;
            FGlobal.ReportSize = value;
            return true;
        case TagReportCount:
            if (value > MaxReportCount) return false;
            FGlobal.ReportCount = value;
            return true;
        case TagReportId:
            if (value == 0 || value > 255) return false;
            FGlobal.ReportId = value;
            FUsesReportIds = true;
            return true;
        case TagPush:
            if (FStack.size() >= MaxPushDepth) return false;
            FStack.push_back(FGlobal);
            return true;
        case TagPop:
            if (FStack.empty()) return false;
            FGlobal = FStack.back();
            FStack.pop_back();
            return true;
        default: return true;
        }
    }

    bool Local(std::uint8_t tag, std::uint32_t value)
    {
        switch (tag) {
        case TagUsage:
        case TagUsageMinimum:
        case TagUsageMaximum:
            return ++FLocal.Usages <= MaxUsagesPerItem;
        case TagDelimiter:
            // 1 opens a set of alternative usages, 0 closes it; sets do not nest.
            if (value == 1) {
                if (FLocal.DelimiterOpen) return false;
                FLocal.DelimiterOpen = true;
            } else if (value == 0) {
                if (!FLocal.DelimiterOpen) return false;
                FLocal.DelimiterOpen = false;
            } else {
                return false;
            }
            return true;
        default: return true;
        }
    }

    HidReportLengths Result() const
    {
        HidReportLengths r;
        r.Valid = true;
        r.UsesReportIds = FUsesReportIds;
        r.InputReportByteLength = Longest(KindInput);
        r.OutputReportByteLength = Longest(KindOutput);
        r.FeatureReportByteLength = Longest(KindFeature);
        return r;
    }

    std::uint16_t Longest(ReportKind kind) const
    {
        std::uint32_t bytes = 0;
        for (std::uint32_t bits : FBits[kind]) {
            const std::uint32_t b = (bits + 7) / 8;
            if (b > bytes) bytes = b;
        }
        return bytes == 0 ? 0 : static_cast<std::uint16_t>(bytes + 1);
    }

    GlobalState FGlobal;
    LocalState FLocal;
    std::vector<GlobalState> FStack;
    std::size_t FCollectionDepth = 0;
    bool FUsesReportIds = false;
    // Bits per report, by kind and report ID (0 when the device numbers none).
    std::array<std::array<std::uint32_t, 256>, KindCount> FBits{};
};

}  // namespace

HidReportLengths ParseReportDescriptor(const std::uint8_t* data, std::size_t size)
{
    if (data == nullptr && size != 0) return {};
    Parser parser;
    return parser.Run(data, size);
}
