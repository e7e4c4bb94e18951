#pragma once
// Counts the heap the process takes and gives back through the global
// operator new and delete of this program while counting is on, so that a
// call's memory can be read as the most it held at once above where it began.
// Off, the operators cost what malloc and free cost, so the timed benchmarks
// pay nothing for it.

#include <cstddef>
#include <cstdint>

namespace heap {

// Counting on or off; off at the start.
void Count(bool on);
// Bytes taken less bytes given back while counting was on.
std::int64_t Held();
// Starts a new high-water mark at what is held now.
void ResetPeak();
// The most held at once since the last ResetPeak.
std::int64_t Peak();
// Allocations made so far.
std::uint64_t Allocations();

}  // namespace heap
