#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <filesystem>
#include <vector>

class QFileDialog;

// The shared ground of the Qt tests: one QApplication on the offscreen platform at scale 1, with
// DejaVu Sans as its font and the overlay animations off, so that pictures come out the same on
// every machine. ui_test_main.cpp sets it up; tests link korvalt_ui_testing for it.
namespace korvalt::ui_test {

// Lets queued events (repaints, deferred deletes, zero timers) run.
void settle(int rounds = 3);
// Waits until the writes handed to the flush line are on disk, unless a test holds the line.
// settle() ends with it.
void filesSettle();

// The first object of type T named `name` below `root`, else null.
template <class T>
T* findByName(const QObject* root, const QString& name) {
    return root != nullptr ? root->findChild<T*>(name) : nullptr;
}

// The first visible top-level widget, or a child of one, of type T named `name`; null if none.
template <class T>
T* findByName(const QString& name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) {
            continue;
        }
        if (auto* self = qobject_cast<T*>(top); self != nullptr && top->objectName() == name) {
            return self;
        }
        if (T* found = top->findChild<T*>(name)) {
            return found;
        }
    }
    return nullptr;
}

// The visible tool cell ("tool0", "tool1", ...) of a field screen's top bar below `root` whose
// label, which the cell carries as its accessible name, is `label` (or starts with it when
// `prefix` is set); null if none.
QWidget* findToolCell(const QObject* root, const QString& label, bool prefix = false);

// Drives the real QFileDialog that an adapter opened with open(): waits for it to show, then
// answers it the way a user would.
class FileDialogDriver {
  public:
    // The visible file dialog, waiting for it up to `timeoutMs`; null when none appeared.
    static QFileDialog* waitForDialog(int timeoutMs = 2000);
    // Types `path` into the dialog's name field and presses its accept button.
    static void accept(QFileDialog* dialog, const std::filesystem::path& path);
    static void reject(QFileDialog* dialog);
    // The folders the dialog's "Look in" list offers under its recent places, newest first, as
    // the user sees them when the list opens (the history the dialog was given, without the
    // folder it shows).
    static std::vector<std::filesystem::path> recentPlaces(QFileDialog* dialog);
};

// Catches what QDesktopServices would hand to the system for the given schemes, for as long as
// it lives.
class OpenedUrls : public QObject {
    Q_OBJECT

  public:
    explicit OpenedUrls(QStringList schemes);
    ~OpenedUrls() override;
    const QList<QUrl>& urls() const { return urls_; }

  public Q_SLOTS:
    void open(const QUrl& url) { urls_.append(url); }

  private:
    QStringList schemes_;
    QList<QUrl> urls_;
};

// Per-channel difference at or below `channelTolerance` counts as equal; the images match when
// the pixels that differ more are at most `maxDifferentFraction` of all.
struct GoldenTolerance {
    int channelTolerance = 2;
    double maxDifferentFraction = 0.0;
};

// Compares `actual` with the PNG at `golden`. On a mismatch the actual picture and a diff (red
// where pixels differ) go to `failureFolder`. With KORVALT_UPDATE_GOLDENS=1 in the environment
// the golden is rewritten instead and the comparison passes.
::testing::AssertionResult compareWithGolden(const QImage& actual,
                                             const std::filesystem::path& golden,
                                             const std::filesystem::path& failureFolder,
                                             GoldenTolerance tolerance = {});

// Writes `image` as `<name>.png` into `folder`, creating it; returns the file written.
std::filesystem::path saveScreenshot(const QImage& image, const std::filesystem::path& folder,
                                     const QString& name);
std::filesystem::path saveScreenshot(QWidget* widget, const std::filesystem::path& folder,
                                     const QString& name);

}  // namespace korvalt::ui_test

#if defined(KORVALT_SCREENSHOT_DIR) && defined(KORVALT_TESTDATA_DIR)
namespace korvalt::ui_test {

// Goldens live in testdata/ui/; failures and screenshots go into the build folder.
inline ::testing::AssertionResult matchesGolden(const QImage& actual, const QString& name,
                                                GoldenTolerance tolerance = {}) {
    const std::filesystem::path build = std::filesystem::path(KORVALT_SCREENSHOT_DIR).parent_path();
    return compareWithGolden(
        actual, std::filesystem::path(KORVALT_TESTDATA_DIR) / "ui" / (name.toStdString() + ".png"),
        build / "golden_failures", tolerance);
}

// The screenshot `<build>/screenshots/<name>.png` of `widget` as it is now.
inline std::filesystem::path screenshot(QWidget* widget, const QString& name) {
    return saveScreenshot(widget, KORVALT_SCREENSHOT_DIR, name);
}

}  // namespace korvalt::ui_test
#endif
