// Preloaded into the built korvalt by the tests of its whole process (LD_PRELOAD): it drives the
// window as a user does, by widgets' object names and mouse clicks, and it holds the process's
// flushes to disk at a gate the test opens, so that a test knows what the disk holds when it
// sends a signal. It calls nothing of the program but Qt's public widgets and the C library.
//
// Its environment:
//   KORVALT_DRIVE         steps, ';' between them, once the event loop runs (a widget by its
//                         object name, or by its accessible name after '@'):
//                           click:<name>        a visible, enabled widget clicked in its middle,
//                                               once nothing (a cover, a sheet) lies over it
//                           press:<name>:<x>,<y>  the same at a point, in fractions of its size
//                           wait:<name>         until a visible widget of that name shows
//                           enabled:<name>      until it shows and takes input
//                           gone:<name>         until none of that name shows
//                           type:<name>:<text>  a line edit's text replaced by typing <text>
//                           file:<path>         the open file dialog answered with <path>
//                           shot:<file>         the window into <shots>/<file>.png
//                           closeGate           the gate file made (see below)
//   KORVALT_DRIVE_MARKS   a folder for the marks it leaves: "ready" once every step is done,
//                         "quitting" when the event loop is about to end, "step" with the
//                         number of steps done, "ended_held" when the application object goes
//                         while a flush still waits at the gate
//   KORVALT_DRIVE_SHOTS   the folder of the step shot's pictures
//   KORVALT_DRIVE_GATE    a file: while it exists, every fsync and fdatasync of the process
//                         waits (the first to wait leaves the mark "held"); the test makes and
//                         removes it, or the step closeGate makes it
//   KORVALT_DRIVE_GATE_OPENS_AT_END
//                         "1": the gate opens once the main window has gone and the window's
//                         thread waits on a condition variable (the end of the run waiting for
//                         the flush line), not before

#include <dlfcn.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

void mark(const std::string& name, const std::string& text = {}) {
    const std::string folder = env("KORVALT_DRIVE_MARKS");
    if (folder.empty()) {
        return;
    }
    // Written aside and renamed, so the test never reads half a mark; never flushed.
    const fs::path target = fs::path(folder) / name;
    const fs::path aside = fs::path(folder) / ("." + name + ".part");
    {
        std::ofstream out(aside, std::ios::trunc);
        out << text;
    }
    std::error_code ec;
    fs::rename(aside, target, ec);
}

// ---- The gate ------------------------------------------------------------------------------

std::atomic<bool> gateOpenedAtEnd{false};
std::atomic<bool> armedAtEnd{false};
std::atomic<int> waitingAtGate{0};
std::atomic<bool> heldMarked{false};

bool gateClosed() {
    static const std::string gate = env("KORVALT_DRIVE_GATE");
    return !gate.empty() && !gateOpenedAtEnd.load() && ::access(gate.c_str(), F_OK) == 0;
}

void waitAtGate() {
    if (!gateClosed()) {
        return;
    }
    waitingAtGate.fetch_add(1);
    if (!heldMarked.exchange(true)) {
        mark("held");
    }
    while (gateClosed()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    waitingAtGate.fetch_sub(1);
}

template <class F>
F next(const char* name, const char* version = nullptr) {
    void* f = version != nullptr ? ::dlvsym(RTLD_NEXT, name, version) : nullptr;
    if (f == nullptr) {
        f = ::dlsym(RTLD_NEXT, name);
    }
    return reinterpret_cast<F>(f);
}

bool onWindowsThread() {
    return ::syscall(SYS_gettid) == ::getpid();
}

}  // namespace

extern "C" {

int fsync(int fd) {
    waitAtGate();
    static const auto real = next<int (*)(int)>("fsync");
    return real(fd);
}

int fdatasync(int fd) {
    waitAtGate();
    static const auto real = next<int (*)(int)>("fdatasync");
    return real(fd);
}

// The end of the run waits for the flush line on a condition variable; the window's thread waits
// on none while its event loop runs. Once the main window has gone, the first such wait opens the
// gate: a run that ends without waiting for the line ends with a flush still held.
int pthread_cond_wait(pthread_cond_t* cond, pthread_mutex_t* mutex) {
    static const auto real =
        next<int (*)(pthread_cond_t*, pthread_mutex_t*)>("pthread_cond_wait", "GLIBC_2.3.2");
    if (armedAtEnd.load() && onWindowsThread()) {
        gateOpenedAtEnd.store(true);
    }
    return real(cond, mutex);
}

}  // extern "C"

namespace {

// ---- The steps -----------------------------------------------------------------------------

// By object name, or by the name it gives assistive tools after '@' (the field screen's tool
// cells are named by their labels so); "<outer>/<inner>" is a widget within another.
QWidget* visibleWidget(const QString& name) {
    if (const qsizetype slash = name.indexOf(QLatin1Char('/')); slash > 0) {
        QWidget* outer = visibleWidget(name.left(slash));
        if (outer == nullptr) {
            return nullptr;
        }
        for (QWidget* w : outer->findChildren<QWidget*>(name.mid(slash + 1))) {
            if (w->isVisible()) {
                return w;
            }
        }
        return nullptr;
    }
    const bool accessible = name.startsWith(QLatin1Char('@'));
    const QString wanted = accessible ? name.mid(1) : name;
    const auto named = [&](const QWidget* w) {
        return w->isVisible() && (accessible ? w->accessibleName() : w->objectName()) == wanted;
    };
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (named(top)) {
            return top;
        }
        if (!top->isVisible()) {
            continue;
        }
        for (QWidget* w : top->findChildren<QWidget*>()) {
            if (named(w)) {
                return w;
            }
        }
    }
    return nullptr;
}

// Where the user's click would reach `w`: nothing (a cover, a sheet) lies over it there.
bool reachable(QWidget* w, const QPoint& at) {
    QWidget* window = w->window();
    QWidget* hit = window->childAt(w->mapTo(window, at));
    return hit == w || w->isAncestorOf(hit);
}

class Driver : public QObject {
  public:
    explicit Driver(QStringList steps) : steps_(std::move(steps)) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
        timer_.start();
    }

  private:
    // Runs the step in turn when the window is ready for it; true when it was done.
    bool step(const QString& text) {
        const QStringList parts = text.split(QLatin1Char(':'));
        const QString& verb = parts.value(0);
        if (verb == QLatin1String("closeGate")) {
            const std::string gate = env("KORVALT_DRIVE_GATE");
            if (!gate.empty()) {
                std::ofstream{gate};
            }
            return true;
        }
        if (verb == QLatin1String("file")) {
            // Qt's own file dialog: its name field takes a full path, typed or pasted.
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(top);
                if (dialog != nullptr && dialog->isVisible()) {
                    if (auto* name =
                            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                        name->setText(parts.mid(1).join(QLatin1Char(':')));
                        static_cast<QDialog*>(dialog)->accept();
                        return true;
                    }
                }
            }
            return false;
        }
        if (verb == QLatin1String("shot")) {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->isVisible() && top->inherits("QMainWindow")) {
                    const QString folder = QString::fromStdString(env("KORVALT_DRIVE_SHOTS"));
                    top->grab().save(folder + QLatin1Char('/') + parts.value(1) +
                                     QStringLiteral(".png"));
                }
            }
            return true;
        }
        QWidget* w = visibleWidget(parts.value(1));
        if (verb == QLatin1String("gone")) {
            return w == nullptr;
        }
        if (w == nullptr) {
            return false;
        }
        if (verb == QLatin1String("wait")) {
            return true;
        }
        if (!w->isEnabled()) {
            return false;
        }
        if (verb == QLatin1String("enabled")) {
            return true;
        }
        if (verb == QLatin1String("click") || verb == QLatin1String("press")) {
            QPoint at = w->rect().center();
            if (verb == QLatin1String("press")) {
                const QStringList fractions = parts.value(2).split(QLatin1Char(','));
                at = QPoint(static_cast<int>(w->width() * fractions.value(0).toDouble()),
                            static_cast<int>(w->height() * fractions.value(1).toDouble()));
            }
            if (!reachable(w, at)) {
                return false;
            }
            QTest::mouseClick(w, Qt::LeftButton, {}, at);
            return true;
        }
        if (verb == QLatin1String("type")) {
            auto* edit = qobject_cast<QLineEdit*>(w);
            if (edit == nullptr) {
                return false;
            }
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, parts.mid(2).join(QLatin1Char(':')));
            return true;
        }
        return false;
    }

    void tick() {
        if (next_ >= steps_.size()) {
            timer_.stop();
            mark("ready");
            return;
        }
        if (step(steps_[next_])) {
            ++next_;
            mark("step", std::to_string(next_));
        }
    }

    QStringList steps_;
    qsizetype next_ = 0;
    QTimer timer_;
};

void startDriver() {
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { mark("quitting"); });
    // Once the event loop runs: the window has been built by then.
    QMetaObject::invokeMethod(
        qApp,
        [] {
            const QString steps = QString::fromStdString(env("KORVALT_DRIVE"));
            auto* driver = new Driver(steps.split(QLatin1Char(';'), Qt::SkipEmptyParts));
            driver->setParent(qApp);
            // main() lets the window go, then the run's services, then waits for the flush line.
            if (env("KORVALT_DRIVE_GATE_OPENS_AT_END") == "1") {
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    if (top->inherits("QMainWindow")) {
                        QObject::connect(top, &QObject::destroyed, [] { armedAtEnd.store(true); });
                    }
                }
            }
        },
        Qt::QueuedConnection);
    // The application object goes only after main() has waited for the flush line.
    qAddPostRoutine([] {
        if (waitingAtGate.load() > 0) {
            mark("ended_held");
        }
    });
}

Q_COREAPP_STARTUP_FUNCTION(startDriver)

}  // namespace
