/*
 * Runs the program's real main window inside a test, on a settings file and folders under a test
 * root and against a local test server. A run begins in openWindow, which builds services and then
 * the window on them; endRun, startNextRun and reopenWindow take them down in the reverse order
 * and may build them again. Messages of the window are appended to one list, and tests remember
 * its size before an action to wait only for what follows. The lookups and taps find widgets by
 * object name and poll through waitFor, since screens and files change while the event loop runs.
 * Qt's warnings are gathered process-wide and filtered when asked for.
 */
#include "app/tests/e2e/e2e_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QCryptographicHash>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <mutex>

#include "app/field/map_view.h"
#include "app/main/korvalt_app.h"
#include "app/screens/field/field_screen.h"
#include "app/services/account/api_config.h"
#include "app/services/account/auth_session_store.h"
#include "app/tests/support/ui_test_harness.h"
#include "app/views/message_bar.h"
#include "app/views/screen_stack.h"
#include "base/atomic_file_writer.h"

namespace korvalt::e2e {

namespace {

// Qt calls the message handler on whichever thread logs, so the list is touched only under this
// mutex.
std::mutex capturedMutex;
std::vector<std::string> captured;
QtMessageHandler previousHandler = nullptr;

// Debug and info messages are passed on without being kept. The lock ends with the inner block, so
// the previous handler is not called with the mutex held.
void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        const std::lock_guard lock(capturedMutex);
        captured.push_back(message.toStdString());
    }
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
    }
}

// What the offscreen platform and a headless machine say whatever the program does.
const QStringList& allowedWarnings() {
    // These are regular expressions searched for anywhere in a message unless anchored, which is
    // why the parentheses are escaped.
    static const QStringList patterns{
        // The offscreen platform has no window manager to hand size hints to.
        QStringLiteral("This plugin does not support propagateSizeHints\\(\\)"),
        // No session bus on a test machine: Qt's own dialogs ask for the desktop portal.
        QStringLiteral("^QDBus"),
    };
    return patterns;
}

// Event filter that runs a callback once when its window is hidden.
class HideWatcher : public QObject {
  public:
    explicit HideWatcher(std::function<void()> onHide) : onHide_(std::move(onHide)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide && onHide_) {
            // Taken out of the member before it runs, so a second Hide, even one raised by the
            // callback itself, finds nothing to run.
            auto run = std::move(onHide_);
            onHide_ = nullptr;
            ui_test::filesSettle();
            run();
        }
        // The event is only observed: false lets the window handle its hide as usual.
        return false;
    }

  private:
    std::function<void()> onHide_;
};

}  // namespace

// One capture may live at a time: a second would store captureMessage as its own previous handler
// and forward to itself without end. Clearing the list drops what an earlier test left.
WarningCapture::WarningCapture() {
    const std::lock_guard lock(capturedMutex);
    captured.clear();
    previousHandler = qInstallMessageHandler(captureMessage);
}

WarningCapture::~WarningCapture() {
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
}

// Filters a snapshot under the lock and leaves the list as it is, so it can be asked repeatedly;
// messages come in the order they were logged.
std::vector<std::string> WarningCapture::unexpected() const {
    const std::lock_guard lock(capturedMutex);
    std::vector<std::string> out;
    for (const std::string& message : captured) {
        const QString text = QString::fromStdString(message);
        const bool allowed = std::any_of(
            allowedWarnings().begin(), allowedWarnings().end(),
            [&](const QString& p) { return QRegularExpression(p).match(text).hasMatch(); });
        if (!allowed) {
            out.push_back(message);
        }
    }
    return out;
}

// The preferences sit in an optional so that startNextRun can destroy them and read the file anew.
// The server starts before its base URL is saved for the program to use. The checks are EXPECT
// because a fatal assertion returns from its function, which googletest does not allow in a
// constructor.
E2eWindow::E2eWindow()
    : preferences_(std::in_place,
                   QString::fromStdString((folders_.root() / "settings" / "korvalt.ini").string())),
      assets_(std::filesystem::path(KORVALT_EXECUTABLE_DIR)),
      server_(KORVALT_TESTDATA_DIR "/lk_server") {
    EXPECT_TRUE(server_.start());
    EXPECT_TRUE(ApiConfig::saveBaseUrl(*preferences_, server_.baseUrl()));
}

// The window goes before the services it was created from.
E2eWindow::~E2eWindow() {
    window_.reset();
    services_.reset();
    ui_test::settle();
}

// The same access token is given to the server and to the stored session, so the two agree. This
// writes only to the settings and the secrets and needs no window.
void E2eWindow::signIn() {
    server_.addToken("e2e-access", "e2e-user");
    ASSERT_TRUE(AuthSessionStore(*preferences_, secrets_)
                    .save("e2e-device", "runner@example.org", "e2e-refresh", "e2e-access"));
}

// A failed ASSERT returns from this function alone, so a caller that goes on to use the window
// wraps the call in ASSERT_NO_FATAL_FAILURE.
void E2eWindow::openWindow() {
    // What main does, on this root.
    KorvaltApp::applyTo(*qApp);
    services_ = std::make_unique<QtServices>(
        RunRoot{*preferences_, secrets_, folders_, assets_, mapCatalogOrigin_});
    window_ = KorvaltApp::createMainWindow(services_->services());
    // Set only now because the window is built from the services and so cannot exist before them.
    services_->setDialogParent(window_.get());
    // Connected before the window is shown, so messages raised while showing are recorded too.
    // With the window as context the connection ends with it, and the next openWindow makes a new
    // one.
    QObject::connect(&window_->screens().messages(), &MessageBar::messageShown, window_.get(),
                     [this](const QString& message) { messages_.append(message); });
    window_->resize(1280, 800);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    ASSERT_TRUE(waitFor([this] { return find(QStringLiteral("hubContent")) != nullptr; }))
        << "the hub did not show its catalogue";
}

// Only hides the window; endRun destroys it. The callback runs inside the hide event, while
// close() is still at work, and an empty one is skipped.
void E2eWindow::closeWindow(const std::function<void()>& atHide) {
    HideWatcher watcher(atHide);
    window_->installEventFilter(&watcher);
    window_->close();
    ASSERT_TRUE(waitFor([this] { return !window_->isVisible(); }));
    window_->removeEventFilter(&watcher);
}

// The preferences outlive the run, so a test can still ask for their file name and read from disk
// what was written.
void E2eWindow::endRun() {
    window_.reset();
    services_.reset();
    KorvaltApp::finishWrites();
}

// Expects endRun to have come first, since the old services were built on the preferences
// destroyed here.
void E2eWindow::startNextRun() {
    // Copied out while the store still exists, to open the same file again below.
    const QString file = preferences_->fileName();
    // The settings go last, as the run's services go in main(), and what they still write (a
    // change the disk refused, tried once more) lands before the next run reads them.
    preferences_.reset();
    KorvaltApp::finishWrites();
    preferences_.emplace(file);
    ASSERT_NO_FATAL_FAILURE(openWindow());
}

// Unlike startNextRun this keeps the same preferences object, so the settings are not read anew
// through a fresh store. The callback runs with neither window nor services alive.
void E2eWindow::reopenWindow(const std::function<void()>& whileGone) {
    window_.reset();
    services_.reset();
    ui_test::settle();
    if (whileGone) {
        whileGone();
    }
    ASSERT_NO_FATAL_FAILURE(openWindow());
}

QWidget* E2eWindow::toolCell(const QString& label) const {
    return ui_test::findToolCell(window_.get(), label);
}

// Empty when no cube code is on show, so a comparison in a polling condition just fails and is
// tried again.
QString E2eWindow::cubeShown() const {
    const QWidget* code = find(QStringLiteral("cubeCode"));
    return code != nullptr ? code->accessibleName() : QString();
}

// Null whenever another screen is in front, which the waits use to tell whether the field screen
// has come.
FieldScreen* E2eWindow::fieldScreen() const {
    return qobject_cast<FieldScreen*>(window_->currentScreen());
}

bool E2eWindow::hubShown() const {
    return window_->screenCount() == 1 && find(QStringLiteral("hubContent")) != nullptr;
}

// The role "exit" looks for the widget named "exitCell".
QWidget* E2eWindow::barCell(const QString& role) const {
    return find(role + QStringLiteral("Cell"));
}

QWidget* E2eWindow::mapStage() const {
    return fieldScreen() != nullptr ? find(QStringLiteral("mapStage")) : nullptr;
}

// Maps a pixel of the map image through the session's current map state and stage size, then
// rounds to the nearest whole point: (10.6, 20.4) becomes (11, 20). Without a stage it records a
// failure and returns (0, 0).
QPoint E2eWindow::mapStagePoint(const Pixel& imagePixel) const {
    QWidget* stage = mapStage();
    if (stage == nullptr) {
        ADD_FAILURE() << "no map stage";
        return {};
    }
    const StageOffset at = imageToStage(fieldScreen()->controller().session().map, imagePixel,
                                        {double(stage->width()), double(stage->height())});
    return QPointF(at.dx, at.dy).toPoint();
}

void E2eWindow::clickMap(const Pixel& imagePixel) {
    QWidget* stage = mapStage();
    ASSERT_NE(stage, nullptr);
    QTest::mouseClick(stage, Qt::LeftButton, {}, mapStagePoint(imagePixel));
    ui_test::settle();
}

// Waits for the screen to be idle as well as shown, and then for the restore message, counted from
// before the tap so an earlier restore does not satisfy it.
void E2eWindow::continueAtTheHub() {
    const qsizetype from = messages().size();
    QPushButton* resume = nullptr;
    ASSERT_TRUE(waitFor([&] {
        return (resume = find<QPushButton>(QStringLiteral("continueCard"))) != nullptr;
    })) << shown();
    click(resume);
    ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr && !fieldScreen()->busy(); }))
        << shown();
    ASSERT_TRUE(waitForMessage(QStringLiteral("Session restored"), from)) << shown();
    ui_test::settle();
}

void E2eWindow::tool(const QString& label) {
    QWidget* cell = nullptr;
    ASSERT_TRUE(waitFor([&] { return (cell = toolCell(label)) != nullptr; }))
        << label.toStdString() << " not offered; messages: " << shown();
    click(cell);
}

// The tap on the map comes first, then the tool command; the message is awaited from before both.
void E2eWindow::placeAt(const Pixel& at, const QString& command, const QString& message) {
    const qsizetype from = messages().size();
    clickMap(at);
    tool(command);
    ASSERT_TRUE(waitForMessage(message, from)) << shown();
    ui_test::settle();
}

// One fixed format without alpha lets two grabs be compared directly; the image is null when no
// stage is shown.
QImage E2eWindow::grabMapStage() const {
    QWidget* stage = mapStage();
    return stage != nullptr ? stage->grab().toImage().convertToFormat(QImage::Format_RGB32)
                            : QImage();
}

// Takes the result of a lookup directly: a null widget fails the test here, though the caller
// carries on. The point is in the widget's own coordinates.
void E2eWindow::click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    ui_test::settle();
}

// The condition is evaluated repeatedly, so it must bear being run again. A timeout returns false
// and records no failure; the caller asserts on the result.
bool E2eWindow::waitFor(const std::function<bool()>& done, int timeoutMs) {
    return QTest::qWaitFor(
        [&] {
            ui_test::filesSettle();
            return done();
        },
        timeoutMs);
}

void E2eWindow::answerFileDialog(const std::filesystem::path& path) {
    QFileDialog* dialog = ui_test::FileDialogDriver::waitForDialog();
    ASSERT_NE(dialog, nullptr) << "no file dialog for " << path;
    ui_test::FileDialogDriver::accept(dialog, path);
}

// Matches a whole message, not a part of it, at index from or later: with from 5, messages 0 to 4
// are ignored.
bool E2eWindow::waitForMessage(const QString& message, qsizetype from, int timeoutMs) {
    return waitFor([&] { return messages_.indexOf(message, from) >= 0; }, timeoutMs);
}

void E2eWindow::shot(const QString& step) {
    ui_test::settle();
    ui_test::screenshot(window_.get(), QStringLiteral("e2e_") + step);
}

void E2eWindow::drawMapJpeg(const std::filesystem::path& file) {
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(QColor(0xFA, 0xF3, 0xDC));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(60, 380, 260, 160), QColor(0xC8, 0xE6, 0xA0));
    p.setPen(QPen(QColor(0x9C, 0x5A, 0x28), 2));
    // Nine nested ellipses with radii growing from 40 by 26 to 248 by 162; around (470, 250) the
    // largest still lies within the 800 by 600 image.
    for (int i = 0; i < 9; ++i) {
        p.drawEllipse(QPointF(470, 250), 40.0 + 26 * i, 26.0 + 17 * i);
    }
    p.setPen(QPen(QColor(0x1E, 0x6F, 0xC8), 5));
    p.drawLine(QPointF(0, 120), QPointF(800, 40));
    p.setPen(QPen(Qt::black, 3, Qt::DashLine));
    p.drawLine(QPointF(40, 560), QPointF(760, 420));
    // The painter must let go of the image before it is saved.
    p.end();
    std::filesystem::create_directories(file.parent_path());
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "JPG", 90));
}

// Maps each regular file's path relative to the root to the SHA-256 of its bytes, so two calls can
// be compared to see what was added, removed or changed. A file that cannot be read is hashed as a
// fixed marker instead of being left out.
std::map<std::string, std::string> E2eWindow::hashesUnderRoot() const {
    ui_test::filesSettle();
    std::map<std::string, std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root())) {
        if (!entry.is_regular_file()) {
            continue;
        }
        std::string bytes = readFileBytes(entry.path()).value_or("<unreadable>");
        if (preferences_ && entry.path() == preferences_->fileName().toStdString()) {
            // Where the file dialogs were last answered is the dialogs' own memory, kept
            // whatever became of the file picked.
            std::string kept;
            // Copies the settings line by line without those starting with file_dialog_: "a=1",
            // "file_dialog_x=2", "b=3" leaves "a=1" and "b=3". Each line keeps its newline, and a
            // last line without one ends at the end of the bytes.
            for (std::size_t at = 0; at < bytes.size();) {
                std::size_t end = bytes.find('\n', at);
                end = end == std::string::npos ? bytes.size() : end + 1;
                if (!std::string_view(bytes).substr(at).starts_with("file_dialog_")) {
                    kept.append(bytes, at, end - at);
                }
                at = end;
            }
            bytes = std::move(kept);
        }
        out[std::filesystem::relative(entry.path(), root()).string()] =
            QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
                .toHex()
                .toStdString();
    }
    return out;
}

std::filesystem::path E2eWindow::localMapFolder() const {
    return folders_.documents() / "korvalt" / "local_map";
}

std::filesystem::path E2eWindow::sessionLogFolder() const {
    return folders_.documents() / "korvalt" / "scenario_logs";
}

void E2eWindow::intent(const char* key) {
    const QString name = QStringLiteral("intent_") + QLatin1String(key);
    QPushButton* button = nullptr;
    ASSERT_TRUE(waitFor([&] { return (button = find<QPushButton>(name)) != nullptr; }))
        << "no " << name.toStdString() << "; shown: " << shown();
    click(button);
}

// A cube may be shown as its bare code or, from the browser, as "Browser: CP01 " with more after
// it; the space keeps a longer code from matching.
void E2eWindow::startTile(const QString& tileName, const QString& cube) {
    QWidget* tile = nullptr;
    ASSERT_TRUE(waitFor([&] { return (tile = find(tileName)) != nullptr; }))
        << tileName.toStdString();
    click(tile->findChild<QToolButton*>(QStringLiteral("tileStart")));
    ASSERT_TRUE(waitFor([&] {
        return fieldScreen() != nullptr &&
               (cubeShown() == cube || cubeShown().startsWith("Browser: " + cube + " "));
    })) << "waiting for "
        << cube.toStdString() << ", shown: " << cubeShown().toStdString() << " | " << shown();
}

// The language row disappearing is the sign that the sheet has closed, so the next tap does not
// land on it.
void E2eWindow::setFieldLanguage(const QString& code) {
    click(barCell(QStringLiteral("settings")));
    QWidget* row = nullptr;
    ASSERT_TRUE(waitFor([&] { return (row = find(QStringLiteral("lang.") + code)) != nullptr; }))
        << shown();
    click(row);
    click(find(QStringLiteral("okButton")));
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("lang.") + code) == nullptr; }));
}

void E2eWindow::setReplayLength(int minutes, int seconds) {
    click(barCell(QStringLiteral("settings")));
    QWidget* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sheet = find(QStringLiteral("paramSheet"))); })) << shown();
    for (const auto& [name, value] :
         {std::pair{"field.minutes", minutes}, {"field.seconds", seconds}}) {
        auto* field = ui_test::findByName<QLineEdit>(sheet, QString::fromLatin1(name));
        ASSERT_NE(field, nullptr) << name;
        // Selected first so that the typed digits replace the old value instead of joining it: for
        // 1 and 30, "1" goes into the minutes and "30" into the seconds.
        field->selectAll();
        QTest::keyClicks(field, QString::number(value));
    }
    click(ui_test::findByName<QPushButton>(sheet, QStringLiteral("okButton")));
}

void E2eWindow::tapNext() {
    QWidget* next = nullptr;
    ASSERT_TRUE(waitFor([&] {
        next = find(QStringLiteral("nextCell"));
        // Being found is not enough: a disabled widget ignores the click, and the test would fail
        // later and less clearly.
        return next != nullptr && next->isEnabled();
    })) << "Next takes no tap; messages: "
        << shown();
    click(next);
}

void E2eWindow::pickCube(const QString& id, const QString& title) {
    QAbstractButton* row = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // Searches every visible top-level widget, not just the main window, so a row in a popup
        // of its own is found too. The first visible button that contains the id or has exactly
        // the title is taken.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible()) {
                continue;
            }
            for (QAbstractButton* b : top->findChildren<QAbstractButton*>()) {
                if (b->isVisible() && (b->text().contains(id) || b->text() == title)) {
                    row = b;
                    return true;
                }
            }
        }
        return false;
    })) << "no row for "
        << id.toStdString();
    click(row);
}

}  // namespace korvalt::e2e
