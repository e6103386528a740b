// Termination signals on POSIX systems: the handler writes one byte to a socket pair, and a
// notifier on the GUI thread turns it into the widget kit's quit event.

#include "KVTerminationHandler.h"

#include "HXWidgets/HXQuitEvent.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int sSignalFds[2] = {-1, -1};
std::atomic<bool> sTerminationRequested{false};

void onSignal(int)
{
    const char byte = 1;
    // Async-signal-safe; a full socket only means a quit is already pending.
    [[maybe_unused]] const ssize_t written = ::write(sSignalFds[0], &byte, 1);
}

} // namespace

void KVTerminationHandler::install()
{
    if (sSignalFds[0] >= 0 || !QCoreApplication::instance())
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sSignalFds) != 0)
        return;
    auto* notifier = new QSocketNotifier(sSignalFds[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(sSignalFds[1], &byte, 1);
        sTerminationRequested.store(true);
        HXQuitEvent::post();
    });
    struct sigaction action = {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

bool KVTerminationHandler::terminationRequested()
{
    return sTerminationRequested.load();
}
