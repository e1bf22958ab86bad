#pragma once

// The start of a child program for TAppRunner: a vfork-style clone that
// shares our memory until its exec, and what it does in between.

#include <sys/types.h>

// What the child needs between its start and the exec; everything is ready
// before it starts, since it runs in our memory until the exec.
struct ChildStart {
    const char* program = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    const char* directory = nullptr; // null: ours
    int deathSignal = 0;
    int outputFd = -1; // stdout and stderr go here when set, else to /dev/null
    pid_t parent = 0;
    int error = 0; // set by the child when it cannot exec
};

// Starts the child as vfork does (clone with CLONE_VM | CLONE_VFORK, on a
// stack of its own): we wait only until it has exec'd, and its exec error
// comes back in start.error. All signals are held meanwhile, so none of our
// handlers can run in the child before it has reset them. -1 on failure.
pid_t StartChild(ChildStart& start);
