/*
 * Answers each request from the state at the moment it arrives: still starting, closing, or
 * carried out on the host. The ready flag is read anew every time, so the caller can flip it later
 * without touching the server.
 */
#include "app/ControlService.h"

#include "core/Texts.h"
#include "platform/ControlSocket.h"
#include "sched/ControlRequests.h"
#include "sched/SchedulerState.h"

#include <cstdio>

ControlServer* StartControlService(
    TaskCommandHost& host, std::function<CommandResult()> show, QObject* parent, const bool* ready)
{
    // The handler keeps a reference to host and the bare ready pointer, so both must stay alive as
    // long as requests can arrive.
    auto* server = new ControlServer(
        [&host, show = std::move(show), ready](const QByteArray& request) {
            if (ready && !*ready)
                return StartingAnswer(request);
            // Once the close sequence has begun the tables are being let go of.
            if (Closing)
                return AnswerLine({ ExitNotDone, {}, Text("cli.closing") + "\n" });
            return AnswerControlRequest(request, host, show);
        },
        [] { return RefusalAnswer(); }, parent);
    std::string error;
    if (!server->listen(error)) {
        std::fprintf(stderr, "velnaro: %s\n", Text("cli.no-socket", { error }).c_str());
        delete server;
        return nullptr;
    }
    return server;
}
