#include "platform/session_end.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace xinglan {
namespace {

constexpr std::array kSignals{SIGTERM, SIGHUP, SIGINT};
int pipeFds[2] = {-1, -1};
// Each signal's action before the handlers: put back at the end.
std::array<struct sigaction, kSignals.size()> before{};
std::array<bool, kSignals.size()> taken{};

void OnSignal(int number) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds an end to read.
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

}  // namespace

SessionEnd::SessionEnd(QObject* parent) : QObject(parent) {
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(pipeFds[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &SessionEnd::Read);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        taken[i] = false;
        if (::sigaction(kSignals[i], nullptr, &before[i]) != 0) continue;
        // Started under nohup or as a background job: whoever started the
        // program asked it not to end for this one.
        if (before[i].sa_handler == SIG_IGN) continue;
        taken[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
    }
}

SessionEnd::~SessionEnd() {
    if (!notifier_) return;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        if (taken[i]) ::sigaction(kSignals[i], &before[i], nullptr);
    notifier_.reset();
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

void SessionEnd::Read() {
    unsigned char byte = 0;
    int last = 0;
    while (::read(pipeFds[0], &byte, 1) == 1) last = byte;
    // The end is told once. A later signal arrives while it runs (its save,
    // the browsers' profile closing in a nested loop): it is read and
    // dropped, and the handler stays, so it neither starts the end again
    // nor ends the program half way.
    if (last == 0 || told_) return;
    told_ = true;
    emit ended(last);
}

}  // namespace xinglan
