// The file layer's start-up, wired by the program's entry.
#pragma once

// Opens a closed standard input, output or error on /dev/null (so that no
// file of the batch takes its place), reads who the running user is and the
// file creation mask, and registers DiscardPendingOutput as a way out of the
// run (EndRun).
void StartFileServices();
