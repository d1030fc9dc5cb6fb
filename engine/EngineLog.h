// The engine's two diagnostic outputs.
//
// The log file "VMREENGEX.LOG" receives the text of every exception an entry point catches; it
// lies in the folder that was current when the library was loaded. Trace lines follow each step of
// a recording ("<program>: <text>"); like a debugger output they go nowhere unless someone listens:
// set OSTINENG_TRACE to a file path (lines are appended) or to "stderr".
#pragma once

#include <string>

namespace kr::engine {

void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Appends the text as it stands (callers end it with "\n").
void LogException(const char* text);

const std::string& LogFilePath();

}  // namespace kr::engine
