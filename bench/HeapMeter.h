#pragma once
// Counts the heap the whole process holds, through the global operator new
// and delete of this program, so that a call's memory can be read as the most
// it held at once above what was held before it.

#include <cstddef>
#include <cstdint>

namespace heap {

// Bytes held now.
std::int64_t Held();
// Starts a new high-water mark at what is held now.
void ResetPeak();
// The most held at once since the last ResetPeak.
std::int64_t Peak();
// Allocations made so far.
std::uint64_t Allocations();

}  // namespace heap
