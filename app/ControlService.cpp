#include "app/ControlService.h"

#include "app/Single.h"
#include "app/SingleWatch.h"
#include "core/Texts.h"
#include "platform/ControlSocket.h"
#include "sched/ControlRequests.h"
#include "sched/SchedulerState.h"

#include <QTimer>

#include <cstdio>

ControlServer* StartControlService(
    TaskCommandHost& host, std::function<CommandResult()> show, QObject* parent, const bool* ready)
{
    auto* server = new ControlServer(
        [&host, show = std::move(show), ready](const QByteArray& request) {
            // The copy that had the files first tells this one to go: it
            // answers, then ends.
            if (IsStandDownRequest(request)) {
                QTimer::singleShot(0, [] { StandDown(); });
                return AnswerLine({});
            }
            if (ready && !*ready)
                return StartingAnswer(request);
            // Once the close sequence has begun the tables are being let go of.
            if (Closing)
                return AnswerLine({ ExitNotDone, {}, Text("cli.closing") + "\n" });
            return AnswerControlRequest(request, host, show);
        },
        [] { return RefusalAnswer(); }, parent);
    // --explain reads the guide on a worker: the window goes on meanwhile.
    server->setLaterHandler([server, ready](const QByteArray& request, const ControlServer::Reply& reply) {
        if ((ready && !*ready) || Closing)
            return false;
        return AnswerControlRequestLater(request, reply, server);
    });
    std::string error;
    if (!server->listen(error)) {
        // Another copy still listens: its lock file went, but it runs.
        if (server->anotherListens())
            StandDown();
        std::fprintf(stderr, "velnaro: %s\n", Text("cli.no-socket", { error }).c_str());
        delete server;
        new SingleWatch(nullptr, parent);
        return nullptr;
    }
    new SingleWatch(server, parent);
    return server;
}
