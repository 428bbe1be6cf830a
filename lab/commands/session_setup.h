// Opening a headless session for a sub-command, with its errors told.
#pragma once

#include <string>

struct LabSession;

// Starts the kit headless and opens the boss. Null on failure, after one
// line on stderr; *exitStatus then holds the status to end with.
LabSession* OpenHeadlessSession(const std::string& bossPath, int* exitStatus);
void CloseHeadlessSession(LabSession* session);

// "veldrake-lab: <message>" on stderr.
void PrintError(const std::string& message);
