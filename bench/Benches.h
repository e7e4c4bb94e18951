#pragma once
// The benchmarks of this folder, registered in the order they run.

class QtMessageLoop;

void RegisterBlockCostBench();
void RegisterFileWorkBench();
void RegisterQtBenches(QtMessageLoop& loop);
// Lets go of what the Qt benchmarks keep between them, before the loop goes.
void ReleaseQtBenches();

// bench/run counts the host's instructions of one run under callgrind.
int RunBlockProbe();
