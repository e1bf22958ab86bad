#pragma once

// Whether a program would be started with CAP_WAKE_ALARM, told from its file
// capabilities (the security.capability attribute that `setcap
// cap_wake_alarm+ep` writes) and this process's bounding set and
// no_new_privs, without starting it: what a question asked once (the task
// check on the command line) needs, where starting the wake helper only to
// ask it would cost more than the question.

#include <string>

bool ProgramGetsWakeAlarm(const std::string& path);
