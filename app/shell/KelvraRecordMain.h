#pragma once

#include <QString>

class SingleInstance;
class TerminationSignals;

// The program's main routine: one instance per user, splash, start-up, event loop, shut-down.
int KelvraRecordMain(int argc, char** argv);

// Start-up to shut-down of the first instance, with the libraries taken from `programFolder`;
// `termination` ends the program at any point, a start-up message or a dialog notwithstanding.
// Returns the process exit code: 0 after a normal run, 1 when the start-up failed.
int RunKelvraRecord(SingleInstance& instance, TerminationSignals& termination, const QString& programFolder);
