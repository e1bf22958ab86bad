#pragma once

// The little JSON the quick way of a command needs (app/QuickCommand.h),
// without Qt, in the forms of sched/ControlRequests.h.

#include <string>

// An argument as a JSON string, or as {"bytes":"<base64>"} when it is not UTF-8.
std::string JsonBytesValue(const std::string& bytes);

// The "out" and "err" of an answer {"exit":0,"out":...,"err":...}. False
// for any other exit code and for anything this reader does not take in
// whole (the full client then reads the answer).
bool ReadDoneAnswer(const std::string& line, std::string& out, std::string& err);
