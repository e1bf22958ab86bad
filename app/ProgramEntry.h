#pragma once

// The program module (libvelnaro-program.so): the window, the headless copy
// and the full command client, with Qt. The `velnaro` executable itself
// links no Qt: it loads this module only when the quick way of a command
// (app/QuickCommand.h) does not settle it. Plain C types, as the entry is
// found by name with dlsym.

#include <stddef.h>

#define VELNARO_PROGRAM_MODULE "libvelnaro-program.so"
#define VELNARO_PROGRAM_ENTRY "velnaro_program_main"

// What the quick way got, the numbers of ControlStatus (platform/ControlSocket.h).
enum VelnaroQuickStatus {
    VelnaroQuickAnswered = 0,
    VelnaroQuickNoServer = 1,
    VelnaroQuickRefused = 2,
    VelnaroQuickNoAnswer = 3,
    VelnaroQuickMaybeDone = 4,
};

// A command that the quick way already gave to the running copy: its status
// and, when answered, the answer line (without "\n"). The full client takes
// it as the result of its first attempt, so a command is never given twice.
struct VelnaroQuickTry {
    int status;
    const char* answer;
    size_t answerSize;
};

// The program's main; quick is null when no command was given yet.
typedef int (*VelnaroProgramMain)(int argc, char* argv[], const struct VelnaroQuickTry* quick);
