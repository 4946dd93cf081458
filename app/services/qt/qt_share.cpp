#include "app/services/qt/qt_share.h"

#include <QApplication>
#include <QFileDialog>

#include "app/services/dialog_folders.h"
#include "app/services/local_folders.h"
#include "app/services/qt/qt_file_dialogs.h"
#include "app/services/shown_language.h"
#include "app/services/user_folder_writes.h"
#include "app/texts/ui_copy.h"
#include "base/atomic_file_writer.h"
#include "base/errors.h"
#include "base/flush_line.h"

namespace korvalt {

namespace {

// The copy written where the user said; `done` hears how it went once the disk has it or has
// refused it: from the flush line, on the window's thread, when the write was handed over there.
void copyTo(const Folders& folders, const std::filesystem::path& source,
            const std::filesystem::path& target, const std::function<void(ShareOutcome)>& done) {
    std::error_code same;
    if (std::filesystem::equivalent(source, target, same)) {
        done({ShareOutcome::Status::shared, {}});
        return;
    }
    const auto bytes = readFileBytes(source);
    if (!bytes) {
        done({ShareOutcome::Status::failed, "Cannot read " + source.filename().string()});
        return;
    }
    const std::string name = target.filename().string();
    const auto outcome = [name](const std::optional<WriteFailure>& failure) {
        if (!failure) {
            return ShareOutcome{ShareOutcome::Status::shared, {}};
        }
        return ShareOutcome{ShareOutcome::Status::failed,
                            "Cannot save a copy as " + name + ": " + failure->what, failure->code};
    };
    try {
        writeUserFolderFile(
            folders, target, *bytes, [done, outcome](const std::optional<WriteFailure>& failure) {
                if (!onFlushLine()) {
                    done(outcome(failure));
                    return;
                }
                QMetaObject::invokeMethod(
                    qApp, [done, told = outcome(failure)] { done(told); }, Qt::QueuedConnection);
            });
    } catch (const std::exception& e) {
        done(outcome(writeFailureOf(e)));
    }
}

}  // namespace

void QtShare::shareFile(std::filesystem::path file, std::string text,
                        std::function<void(ShareOutcome)> done) {
    QWidget* parent = parent_ ? parent_.data() : QApplication::activeWindow();
    const DialogPlace place =
        dialogPlace(store_, folders_, DialogKind::saveFile, resolveDownloadsDirectory(folders_));
    const std::filesystem::path start = place.folder / file.filename();
    const std::string_view title =
        UiCopy::of(shownLanguage()).fileDialogTitle(UiCopy::FileDialogTitle::saveCopyAs);
    QFileDialog* dialog = newFileDialog(
        parent, QString::fromUtf8(title.data(), qsizetype(title.size())), start, place.history);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // A save dialog has no place for the share text; the copy's name already says what it is.
    (void)text;
    QObject::connect(
        dialog, &QFileDialog::finished, dialog,
        [dialog, &store = store_, &folders = folders_, file = std::move(file), done](int result) {
            const QStringList chosen = dialog->selectedFiles();
            if (result != QDialog::Accepted || chosen.isEmpty()) {
                done({ShareOutcome::Status::cancelled, {}});
                return;
            }
            const std::filesystem::path target(chosen.first().toStdU16String());
            // A store that refuses it only loses the dialog's memory; the copy goes on.
            (void)rememberDialogFolder(store, DialogKind::saveFile, target.parent_path());
            copyTo(folders, file, target, done);
        });
    dialog->open();
}

}  // namespace korvalt
