/*
 * Carries signals from the handler to the event loop as single bytes in a pipe shared by the whole
 * process. The notifier watches the read end, and switching it on or off decides when readSignal()
 * empties the pipe.
 */
#include "platform/TerminationSignals.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = { -1, -1 };

void onSignal(int signalNumber)
{
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // write() is async-signal-safe; a full pipe already holds a request.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    // An existing pipe is used again by a later object. If none can be made, no handler is
    // installed and m_notifier stays null, which startDelivery() and pauseDelivery() allow for.
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    m_notifier->setEnabled(false);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction(signalNumber, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    // From here on these signals end the process at once; the pipe stays open.
    for (int signalNumber : { SIGTERM, SIGINT, SIGHUP })
        std::signal(signalNumber, SIG_DFL);
}

void TerminationSignals::startDelivery()
{
    if (m_notifier)
        m_notifier->setEnabled(true);
}

void TerminationSignals::pauseDelivery()
{
    if (m_notifier)
        m_notifier->setEnabled(false);
}

void TerminationSignals::readSignal()
{
    unsigned char byte = 0;
    // The pipe is non-blocking, so the loop ends once it is empty; two waiting signals give two
    // emissions.
    while (::read(signalPipe[0], &byte, 1) == 1)
        emit terminationRequested(byte);
}
