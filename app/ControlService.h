#pragma once

// The running copy's side of the control socket: commands carried out on
// the host's task table, show requests answered by show. While *ready is
// false (start-up has not loaded the task list yet) every request gets the
// "still starting" answer; without ready the copy is ready. Returns nullptr
// (with a message on standard error) when the socket cannot be set up; the
// copy then runs on without it.

#include "sched/TaskCommands.h"

#include <functional>

class ControlServer;
class QObject;

ControlServer* StartControlService(
    TaskCommandHost& host, std::function<CommandResult()> show, QObject* parent, const bool* ready = nullptr);
