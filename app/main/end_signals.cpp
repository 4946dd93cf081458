#include "app/main/end_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>

namespace korvalt {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Read and written by the handler: only lock-free atomics are safe there.
std::atomic<int> pipeRead{-1};
std::atomic<int> pipeWrite{-1};
std::atomic<bool> taken{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void setDisposition(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // While one is handled the others wait, and then meet the default put back.
    for (const int s : kEndSignals) {
        sigaddset(&action.sa_mask, s);
    }
    // A system call the signal interrupts on another thread goes on rather than failing.
    action.sa_flags = SA_RESTART;
    for (const int s : kEndSignals) {
        ::sigaction(s, &action, nullptr);
    }
}

// Async-signal-safe throughout: sigaction, raise and write, on atomics.
extern "C" void onEndSignal(int sig) {
    const int savedErrno = errno;
    if (taken.exchange(true)) {
        // Another thread took one at the same moment: this one ends the process, as a second
        // signal does. Blocked while its handler runs, it is delivered as the handler returns.
        setDisposition(SIG_DFL);
        ::raise(sig);
        errno = savedErrno;
        return;
    }
    setDisposition(SIG_DFL);
    const auto byte = static_cast<unsigned char>(sig);
    const int fd = pipeWrite.load();
    if (fd >= 0) {
        // One byte into an empty pipe: it cannot block, and nothing is left to do on failure.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

void EndSignals::catchThem() {
    if (pipeWrite.load() < 0) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
            std::fprintf(stderr,
                         "korvalt: no pipe for the end signals (%s); they end the run "
                         "unsaved\n",
                         std::strerror(errno));
            return;
        }
        pipeRead.store(fds[0]);
        pipeWrite.store(fds[1]);
    }
    setDisposition(&onEndSignal);
}

EndSignals::EndSignals(std::function<void()> end) : end_(std::move(end)) {
    const int fd = pipeRead.load();
    if (fd < 0) {
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { readPipe(); });
}

EndSignals::~EndSignals() = default;

void EndSignals::readPipe() {
    unsigned char bytes[16];
    bool caught = false;
    for (;;) {
        const ssize_t n = ::read(pipeRead.load(), bytes, sizeof bytes);
        if (n > 0) {
            caught = true;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        break;
    }
    if (caught && !std::exchange(ended_, true) && end_) {
        end_();
    }
}

}  // namespace korvalt
