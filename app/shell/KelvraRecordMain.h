#pragma once

#include <QString>

class SingleInstance;

// The program's main routine: one instance per user, splash, start-up, event loop, shut-down.
int KelvraRecordMain(int argc, char** argv);

// Start-up to shut-down of the first instance, with the libraries taken from `programFolder`.
// Returns the process exit code: 0 after a normal run, 1 when the start-up failed.
int RunKelvraRecord(SingleInstance& instance, const QString& programFolder);
