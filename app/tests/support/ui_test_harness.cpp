/*
 * Drives real Qt widgets from a test and checks what they paint. Waiting here means pumping the
 * event loop from the test body: settle() runs queued events and then waits for file writes, and
 * the dialog helpers that answer or open something end with it, so the caller sees the finished
 * state. A dialog test gets its pointer from waitForDialog() and passes it on to the other driver
 * calls. Pictures are brought to one pixel format and compared pixel by pixel with a stored PNG; a
 * mismatch leaves the actual picture behind, and a diff too when the sizes agree.
 */
#include "app/tests/support/ui_test_harness.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QThread>

#include <cstdlib>

#include "base/flush_line.h"

namespace korvalt::ui_test {

namespace {

// Goes through UTF-16, the form QString stores, rather than through path.string(), whose narrow
// encoding differs between platforms.
QString qtPath(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

}  // namespace

OpenedUrls::OpenedUrls(QStringList schemes) : schemes_(std::move(schemes)) {
    for (const QString& scheme : schemes_) {
        // Qt finds the handler by this name through the meta-object system, so it must match the
        // slot open(const QUrl&). Renaming the slot alone still compiles, but urls() would stay
        // empty.
        QDesktopServices::setUrlHandler(scheme, this, "open");
    }
}

// The handlers are registered for the whole process and point at this object, so they have to go
// before it does. Unsetting clears the scheme and does not bring back an earlier handler; two
// living objects should not share a scheme.
OpenedUrls::~OpenedUrls() {
    for (const QString& scheme : schemes_) {
        QDesktopServices::unsetUrlHandler(scheme);
    }
}

// One event can queue another, such as a timer that asks for a repaint, so several rounds let such
// chains run out.
void settle(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        // With no event loop running, as in a test body, processEvents() leaves deleteLater()
        // objects pending; they are flushed explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The 10 ms is an upper limit: the call returns as soon as nothing is pending.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Comes after the events, since a handler run above may itself have handed over a write.
    filesSettle();
}

void filesSettle() {
    // What the window's thread handed to the flush line is on disk before a test looks at the
    // files from outside the program, as a user of the next program would find them; a test
    // holding the line looks at them as the line holds them.
    if (!flushLineHeld()) {
        waitForFileWrites();
    }
}

QWidget* findToolCell(const QObject* root, const QString& label, bool prefix) {
    if (root == nullptr) {
        return nullptr;
    }
    // Anchored at both ends: "tool0" and "tool12" match, "toolbar" does not.
    static const QRegularExpression toolName(QStringLiteral("^tool\\d+$"));
    for (QWidget* cell : root->findChildren<QWidget*>(toolName)) {
        const QString shown = cell->accessibleName();
        if (cell->isVisible() && (prefix ? shown.startsWith(label) : shown == label)) {
            return cell;
        }
    }
    return nullptr;
}

// Looks first and checks the deadline second, so a timeout of 0 still looks once and a dialog
// shown during the last pump is still found.
QFileDialog* FileDialogDriver::waitForDialog(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(top);
            // A dialog closed earlier stays in the list until its deferred delete runs; the
            // visibility check skips it.
            if (dialog != nullptr && dialog->isVisible()) {
                return dialog;
            }
        }
        if (deadline.hasExpired()) {
            return nullptr;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// The dialog must not be null, while waitForDialog() can return null, so the caller checks in
// between. The same holds for reject() and recentPlaces().
void FileDialogDriver::accept(QFileDialog* dialog, const std::filesystem::path& path) {
    // Qt's dialog looks for the file on disk, as a user would see it.
    filesSettle();
    // Qt's own dialog: the name field takes a full path, as when a user types or pastes one.
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        name->setText(qtPath(path));
    } else {
        dialog->selectFile(qtPath(path));
    }
    // accept() is protected in QFileDialog and public in QDialog. The cast only gives access; the
    // virtual call still runs QFileDialog's version.
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog checks the name as on a click
    settle();
}

void FileDialogDriver::reject(QFileDialog* dialog) {
    dialog->reject();
    // This runs deferred deletes, so a dialog set to delete itself on close is gone afterwards and
    // its pointer must not be used again.
    settle();
}

std::vector<std::filesystem::path> FileDialogDriver::recentPlaces(QFileDialog* dialog) {
    auto* lookIn = dialog->findChild<QComboBox*>(QStringLiteral("lookInCombo"));
    if (lookIn == nullptr) {
        return {};
    }
    // The list fills its recent places only as it opens. The offscreen platform has no window
    // manager to raise the popup or grab the keyboard for it, and says so: not a warning of the
    // program's.
    static QtMessageHandler outside = nullptr;
    // A lambda with captures does not convert to a plain function pointer, so the previous handler
    // is kept in a static. Messages other than the filtered one are passed on to it.
    outside = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (!message.startsWith(QStringLiteral("This plugin does not support")) &&
                outside != nullptr) {
                outside(type, context, message);
            }
        });
    lookIn->showPopup();
    // Translated in QFileDialog's own context, so that the heading is still recognised when a Qt
    // translation is installed.
    const QString heading = QCoreApplication::translate("QFileDialog", "Recent Places");
    std::vector<std::filesystem::path> out;
    bool recent = false;
    for (int i = 0; i < lookIn->count(); ++i) {
        const QString text = lookIn->itemText(i);
        if (recent) {
            out.emplace_back(text.toStdU16String());
        }
        // Set after the append above, so the heading itself is left out: the items "/", "Recent
        // Places", "/a", "/b" give "/a" and "/b".
        recent = recent || text == heading;
    }
    lookIn->hidePopup();
    settle();
    // Restored only after the popup has closed and settled, so that messages from closing it are
    // filtered too. A return added above this line would leave the filter installed.
    qInstallMessageHandler(outside);
    return out;
}

::testing::AssertionResult compareWithGolden(const QImage& actualImage,
                                             const std::filesystem::path& golden,
                                             const std::filesystem::path& failureFolder,
                                             GoldenTolerance tolerance) {
    // Both pictures get this format because the loop below reads their rows as QRgb values.
    const QImage actual = actualImage.convertToFormat(QImage::Format_ARGB32);
    const char* update = std::getenv("KORVALT_UPDATE_GOLDENS");
    // Only the exact value "1" rewrites; with "0" or "true" the comparison runs as usual.
    if (update != nullptr && std::string(update) == "1") {
        std::filesystem::create_directories(golden.parent_path());
        if (!actual.save(qtPath(golden), "PNG")) {
            return ::testing::AssertionFailure() << "cannot write golden " << golden;
        }
        return ::testing::AssertionSuccess() << "golden rewritten";
    }
    // A missing or unreadable file loads as a null image and stays null through the conversion, so
    // one isNull() check covers both.
    const QImage expected = QImage(qtPath(golden)).convertToFormat(QImage::Format_ARGB32);
    const std::string name = golden.stem().string();
    const auto keepFailure = [&](const QImage& diff) {
        std::filesystem::create_directories(failureFolder);
        actual.save(qtPath(failureFolder / (name + "_actual.png")), "PNG");
        if (!diff.isNull()) {
            diff.save(qtPath(failureFolder / (name + "_diff.png")), "PNG");
        }
    };
    if (expected.isNull()) {
        keepFailure(QImage());
        return ::testing::AssertionFailure()
               << "no golden at " << golden << " (run with KORVALT_UPDATE_GOLDENS=1 to make it)";
    }
    // The loop below indexes the rows of both images by the actual size, so unequal sizes must
    // leave here.
    if (expected.size() != actual.size()) {
        keepFailure(QImage());
        return ::testing::AssertionFailure()
               << name << ": size " << actual.width() << "x" << actual.height() << ", golden "
               << expected.width() << "x" << expected.height();
    }
    QImage diff(actual.size(), QImage::Format_ARGB32);
    diff.fill(Qt::white);
    qint64 different = 0;
    int worst = 0;
    for (int y = 0; y < actual.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        const auto* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        auto* d = reinterpret_cast<QRgb*>(diff.scanLine(y));
        for (int x = 0; x < actual.width(); ++x) {
            // The largest single channel difference counts, not the sum: (10, 20, 30) against (12,
            // 20, 27) gives 3, which is over the default tolerance of 2.
            const int delta = std::max(
                {std::abs(qRed(a[x]) - qRed(e[x])), std::abs(qGreen(a[x]) - qGreen(e[x])),
                 std::abs(qBlue(a[x]) - qBlue(e[x])), std::abs(qAlpha(a[x]) - qAlpha(e[x]))});
            worst = std::max(worst, delta);
            if (delta > tolerance.channelTolerance) {
                ++different;
                d[x] = qRgb(255, 0, 0);
            } else {
                // qGray() is 0 to 255, so g runs from 200 to 251 and cannot be mistaken for the
                // red marks.
                const int g = 200 + qGray(a[x]) / 5;  // the picture faintly, for orientation
                d[x] = qRgb(g, g, g);
            }
        }
    }
    const double fraction =
        static_cast<double>(different) / (static_cast<double>(actual.width()) * actual.height());
    // With the default fraction of 0 a single pixel is enough: 1 of 100 x 100 is 0.0001, which is
    // greater than 0.
    if (fraction > tolerance.maxDifferentFraction) {
        keepFailure(diff);
        return ::testing::AssertionFailure()
               << name << ": " << different << " pixels differ (" << fraction * 100
               << " %), worst channel difference " << worst << "; see " << failureFolder;
    }
    return ::testing::AssertionSuccess();
}

std::filesystem::path saveScreenshot(const QImage& image, const std::filesystem::path& folder,
                                     const QString& name) {
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / (name.toStdString() + ".png");
    image.save(qtPath(file), "PNG");
    return file;
}

std::filesystem::path saveScreenshot(QWidget* widget, const std::filesystem::path& folder,
                                     const QString& name) {
    // grab() paints the widget and its children into a pixmap, so nothing has to be read back from
    // a screen.
    return saveScreenshot(widget->grab().toImage(), folder, name);
}

}  // namespace korvalt::ui_test
