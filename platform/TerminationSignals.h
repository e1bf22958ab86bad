#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (the end of the session, Ctrl+C) into a Qt
// signal delivered through the event loop, so the close sequence runs as for a
// closed window. A self-pipe carries the signal out of the handler.
//
// The handlers are installed at construction; requests are delivered only
// after startDelivery(), and one that arrives earlier waits in the pipe (so a
// close cannot run in the middle of start-up, before the task list is read).
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    void startDelivery();
    // Requests wait in the pipe again until the next startDelivery().
    void pauseDelivery();

signals:
    void terminationRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier* m_notifier = nullptr;
};
