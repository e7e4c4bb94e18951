// Report lengths from report descriptors: real devices against what Windows
// computed for them, hand-made shapes the recordings lack, and malformed input.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/hid/ReportDescriptor.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

HidReportLengths Parse(const Bytes& d)
{
    return ParseReportDescriptor(d.data(), d.size());
}

// ---- Recorded descriptors -------------------------------------------------

const std::filesystem::path RecordingsDir = std::filesystem::path(BRAMVIK_TEST_DATA_DIR) / "hid-descriptors";

struct Recording {
    std::string File;
    std::size_t Bytes = 0;
    unsigned Input = 0, Output = 0, Feature = 0;
};

// The rows of expected.tsv; a single empty row when it cannot be read, so
// that the case fails saying so instead of vanishing.
std::vector<Recording> LoadRecordings()
{
    std::vector<Recording> rows;
    std::ifstream tsv(RecordingsDir / "expected.tsv");
    std::string line;
    if (tsv && std::getline(tsv, line)) {
        while (std::getline(tsv, line)) {
            std::istringstream fields(line);
            Recording r;
            if (fields >> r.File >> r.Bytes >> r.Input >> r.Output >> r.Feature) rows.push_back(r);
        }
    }
    if (rows.empty()) rows.push_back(Recording{});
    return rows;
}

class RecordedDescriptor : public ::testing::TestWithParam<Recording> {};

TEST_P(RecordedDescriptor, LengthsMatchWhatWindowsComputed)
{
    const Recording& r = GetParam();
    ASSERT_FALSE(r.File.empty()) << "no recorded descriptors at " << RecordingsDir;
    std::ifstream in(RecordingsDir / r.File, std::ios::binary);
    ASSERT_TRUE(in) << r.File;
    const Bytes d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(d.size(), r.Bytes) << "recording does not match its row";

    const HidReportLengths got = Parse(d);
    EXPECT_TRUE(got.Valid);
    EXPECT_EQ(got.InputReportByteLength, r.Input);
    EXPECT_EQ(got.OutputReportByteLength, r.Output);
    EXPECT_EQ(got.FeatureReportByteLength, r.Feature);
}

INSTANTIATE_TEST_SUITE_P(Recordings, RecordedDescriptor, ::testing::ValuesIn(LoadRecordings()),
                         [](const ::testing::TestParamInfo<Recording>& info) {
                             std::string name = info.param.File.empty() ? "absent" : info.param.File;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(RecordedDescriptors, AllTwentyFiveArePresent)
{
    const std::vector<Recording> rows = LoadRecordings();
    ASSERT_FALSE(rows.front().File.empty()) << "no recorded descriptors at " << RecordingsDir;
    EXPECT_EQ(rows.size(), 25u);
}

// ---- Hand-made descriptors ------------------------------------------------

// Short items, named for readability.
Bytes UsagePageVendor() { return {0x06, 0x00, 0xFF}; }
Bytes Usage(std::uint8_t u) { return {0x09, u}; }
Bytes Collection() { return {0xA1, 0x01}; }
Bytes EndCollection() { return {0xC0}; }
Bytes ReportId(std::uint8_t id) { return {0x85, id}; }
Bytes ReportSize(std::uint8_t bits) { return {0x75, bits}; }
Bytes ReportCount(std::uint8_t n) { return {0x95, n}; }
Bytes Input() { return {0x81, 0x02}; }
Bytes InputConstant() { return {0x81, 0x03}; }
Bytes Output() { return {0x91, 0x02}; }
Bytes Feature() { return {0xB1, 0x02}; }
Bytes Push() { return {0xA4}; }
Bytes Pop() { return {0xB4}; }

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct HandMade {
    const char* Name;
    Bytes Descriptor;
    unsigned Input, Output, Feature;
    bool UsesReportIds;
};

class HandMadeDescriptor : public ::testing::TestWithParam<HandMade> {};

TEST_P(HandMadeDescriptor, Lengths)
{
    const HandMade& c = GetParam();
    const HidReportLengths got = Parse(c.Descriptor);
    EXPECT_TRUE(got.Valid);
    EXPECT_EQ(got.InputReportByteLength, c.Input);
    EXPECT_EQ(got.OutputReportByteLength, c.Output);
    EXPECT_EQ(got.FeatureReportByteLength, c.Feature);
    EXPECT_EQ(got.UsesReportIds, c.UsesReportIds);
}

const HandMade HandMadeCases[] = {
    // The KVM programmer: report ID 4, 7 data bytes in, 63 out.
    {"Programmer",
     Cat({UsagePageVendor(), Usage(1), Collection(), ReportId(4), Usage(2), ReportSize(8), ReportCount(7), Input(),
          Usage(3), ReportCount(63), Output(), EndCollection()}),
     8, 64, 0, true},
    // A boot mouse numbers no reports; the ID byte is still counted. The five
    // padding bits of the button byte take their room.
    {"NoReportIds",
     Cat({{0x05, 0x01}, Usage(2), Collection(), {0x05, 0x09, 0x19, 0x01, 0x29, 0x03}, ReportSize(1), ReportCount(3),
          Input(), ReportSize(5), ReportCount(1), InputConstant(), {0x05, 0x01, 0x09, 0x30, 0x09, 0x31}, ReportSize(8),
          ReportCount(2), {0x81, 0x06}, EndCollection()}),
     4, 0, 0, false},
    // Bits are rounded up per report, not across reports: ID 1 has 9 bits (2
    // bytes), ID 2 has 12 bits (2 bytes); the longest wins, not the sum.
    {"LongestReportPerKind",
     Cat({UsagePageVendor(), Usage(1), Collection(), ReportId(1), ReportSize(1), ReportCount(9), Input(), ReportId(2),
          ReportSize(4), ReportCount(3), Input(), ReportId(3), ReportSize(8), ReportCount(2), Feature(), EndCollection()}),
     3, 0, 3, true},
    // Push keeps size 1, count 3 and report ID 1; the 16-bit pair between goes
    // to ID 2, and after the pop the next field counts 3 bits of ID 1 again.
    {"PushAndPop",
     Cat({UsagePageVendor(), Usage(1), Collection(), ReportId(1), ReportSize(1), ReportCount(3), Push(), ReportId(2),
          ReportSize(8), ReportCount(2), Input(), Pop(), Input(), Input(), EndCollection()}),
     3, 0, 0, true},
    // Long items are skipped whole, data that looks like items included.
    {"LongItemSkipped",
     Cat({UsagePageVendor(), Usage(1), Collection(), {0xFE, 0x04, 0x10, 0x95, 0xFF, 0x81, 0x02}, ReportSize(8),
          ReportCount(4), Input(), {0xFE, 0x00, 0x11}, EndCollection()}),
     5, 0, 0, false},
    // A 4-byte item value and a Report Count of 0, which adds no report.
    {"WideValuesAndEmptyField",
     Cat({UsagePageVendor(), Usage(1), Collection(), {0x77, 0x08, 0x00, 0x00, 0x00}, {0x97, 0x10, 0x00, 0x00, 0x00},
          Output(), ReportCount(0), Input(), EndCollection()}),
     0, 17, 0, false},
    {"Empty", {}, 0, 0, 0, false},
};

INSTANTIATE_TEST_SUITE_P(Shapes, HandMadeDescriptor, ::testing::ValuesIn(HandMadeCases),
                         [](const ::testing::TestParamInfo<HandMade>& info) { return std::string(info.param.Name); });

// ---- Malformed descriptors ------------------------------------------------

struct Malformed {
    const char* Name;
    Bytes Descriptor;
};

class MalformedDescriptor : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedDescriptor, GivesZeroLengths)
{
    const HidReportLengths got = Parse(GetParam().Descriptor);
    EXPECT_FALSE(got.Valid);
    EXPECT_EQ(got.InputReportByteLength, 0);
    EXPECT_EQ(got.OutputReportByteLength, 0);
    EXPECT_EQ(got.FeatureReportByteLength, 0);
}

// A valid start, so that each case fails for its own reason only.
Bytes Start()
{
    return Cat({UsagePageVendor(), Usage(1), Collection(), ReportSize(8), ReportCount(4), Input()});
}

Bytes Repeat(const Bytes& b, int n)
{
    Bytes out;
    for (int i = 0; i < n; ++i) out.insert(out.end(), b.begin(), b.end());
    return out;
}

const Malformed MalformedCases[] = {
    {"TruncatedOneByteItem", Cat({Start(), {0x95}})},
    {"TruncatedFourByteItem", Cat({Start(), {0x97, 0x01, 0x00}})},
    {"TruncatedLongItemHeader", Cat({Start(), {0xFE, 0x05}})},
    {"TruncatedLongItemData", Cat({Start(), {0xFE, 0x05, 0x10, 0x01, 0x02}})},
    {"AbsurdCount", Cat({Start(), {0x97, 0xFF, 0xFF, 0xFF, 0xFF}, Input(), EndCollection()})},
    {"CountAboveLimit", Cat({Start(), {0x96, 0x01, 0x30}, Input(), EndCollection()})},
    {"AbsurdSize", Cat({Start(), {0x76, 0x01, 0x01}, Input(), EndCollection()})},
    {"UnbalancedPop", Cat({Start(), Push(), Pop(), Pop(), EndCollection()})},
    {"PushTooDeep", Cat({Start(), Repeat(Push(), 17), EndCollection()})},
    {"CollectionsTooDeep", Cat({Start(), Repeat(Collection(), 65), Repeat(EndCollection(), 66)})},
    {"ReportIdZero", Cat({Start(), ReportId(0), Input(), EndCollection()})},
    {"ReportIdAbove255", Cat({Start(), {0x86, 0x00, 0x01}, Input(), EndCollection()})},
    // 256 bits times 12288 is within the field limits but far beyond what a
    // 16-bit length can say.
    {"ReportTooLong", Cat({Start(), {0x76, 0x00, 0x01, 0x96, 0x00, 0x30}, Output(), EndCollection()})},
    {"NestedDelimiter", Cat({Start(), {0xA9, 0x01, 0xA9, 0x01}, Input(), EndCollection()})},
};

INSTANTIATE_TEST_SUITE_P(Cases, MalformedDescriptor, ::testing::ValuesIn(MalformedCases),
                         [](const ::testing::TestParamInfo<Malformed>& info) { return std::string(info.param.Name); });

// Every cut of a descriptor and a run of noise: the parser either answers or
// refuses, and never reads past the end (the sanitizer build checks that).
TEST(MalformedDescriptors, EveryTruncationAndNoiseAreSafe)
{
    const Bytes full = Cat({UsagePageVendor(), Usage(1), Collection(), ReportId(4), ReportSize(8), ReportCount(7), Input(),
                            {0xFE, 0x02, 0x10, 0x81, 0x02}, {0x97, 0x3F, 0x00, 0x00, 0x00}, Output(), EndCollection()});
    ASSERT_EQ(Parse(full).OutputReportByteLength, 64);
    for (std::size_t n = 0; n < full.size(); ++n) {
        const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        const HidReportLengths got = Parse(cut);
        if (!got.Valid) {
            EXPECT_EQ(got.InputReportByteLength + got.OutputReportByteLength, 0) << n;
        }
    }
    std::uint32_t seed = 12345;
    for (int round = 0; round < 2000; ++round) {
        Bytes noise(1 + round % 97);
        for (auto& b : noise) {
            seed = seed * 1103515245u + 12345u;
            b = static_cast<std::uint8_t>(seed >> 16);
        }
        const HidReportLengths got = Parse(noise);
        if (!got.Valid) {
            EXPECT_EQ(got.InputReportByteLength + got.OutputReportByteLength + got.FeatureReportByteLength, 0);
        }
    }
}

}  // namespace
