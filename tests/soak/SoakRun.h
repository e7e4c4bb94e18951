#pragma once
// One scenario played out in virtual time: a fresh window connected to a fresh
// simulated programmer, the rows' files in a folder of the run's own, the fault
// script and the events; then the invariants. Observers on the log, the row
// lamps and the programmer's receiving end check each of them at the moment it
// could break, not only at the end.

#include <cstdint>
#include <string>
#include <vector>

#include "Scenario.h"
#include "testing/TempDir.h"

struct SoakResult {
    std::vector<std::string> Violations;
    std::uint64_t VirtualMs = 0;
    int Rows = 0;
    int RowsOk = 0;
    std::uint64_t Writes = 0;
    // Blocks that the chip stored otherwise than they came.
    std::uint64_t Misstored = 0;
};

// files must be empty; the run leaves it so. images is where the program puts
// its unpacked images ($XDG_RUNTIME_DIR), which must be empty before and after.
SoakResult RunScenario(const Scenario& scenario, const TempDir& files, const TempDir& images);
