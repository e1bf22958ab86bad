#pragma once

// What travels over the control socket (platform/ControlSocket.h), as JSON
// lines:
//   request  {"v":1,"kind":"command","args":["--add","--channel",...]}
//            {"v":1,"kind":"show"}   a second start: bring the window up
//            {"v":1,"kind":"stand-down"}   a copy that got the one-copy lock
//            after this one, telling it to end without recording
//   answer   {"exit":0,"out":"...","err":"..."}
// An argument, "out" or "err" that is not UTF-8 travels as {"bytes":"<base64>"}
// in place of the string: a file name is carried as bytes, not as text.
// The running copy parses the arguments itself again: a request is outside
// input like any other.

#include "sched/TaskCommands.h"

#include <QByteArray>

class QObject;

#include <functional>
#include <string>
#include <vector>

QByteArray CommandRequest(const std::vector<std::string>& arguments);
QByteArray ShowRequest();
QByteArray StandDownRequest();
bool IsStandDownRequest(const QByteArray& line);

QByteArray AnswerLine(const CommandResult& result);
// An answer that does not parse reads as a failure.
CommandResult ParseAnswer(const QByteArray& line);

// The running copy's answer to a request line: commands run on the host's
// tables, a show request runs show.
QByteArray AnswerControlRequest(
    const QByteArray& line, TaskCommandHost& host, const std::function<CommandResult()>& show);

// A request the running copy answers later, off the UI thread: --explain,
// which may read much of the guide. True when line is one (reply then gets
// the answer line on the UI thread; owner outlives the work or ends it);
// false for any other request, which AnswerControlRequest answers at once.
bool AnswerControlRequestLater(
    const QByteArray& line, const std::function<void(const QByteArray&)>& reply, QObject* owner);

// The answer while the copy is still starting (its task list not yet loaded):
// a command is not carried out (exit 1, "still starting"), a show request
// does nothing (the window comes up by itself).
QByteArray StartingAnswer(const QByteArray& line);

// What a peer of another user is told.
QByteArray RefusalAnswer();
