#include "app/services/qt/qt_share.h"

#include <QApplication>
#include <QFileDialog>

#include "app/services/dialog_folders.h"
#include "app/services/local_folders.h"
#include "app/services/shown_language.h"
#include "app/services/user_folder_writes.h"
#include "app/texts/ui_copy.h"
#include "base/atomic_file_writer.h"
#include "base/errors.h"

namespace korvalt {

namespace {

ShareOutcome copyTo(const Folders& folders, const std::filesystem::path& source,
                    const std::filesystem::path& target) {
    std::error_code same;
    if (std::filesystem::equivalent(source, target, same)) {
        return {ShareOutcome::Status::shared, {}};
    }
    const auto bytes = readFileBytes(source);
    if (!bytes) {
        return {ShareOutcome::Status::failed, "Cannot read " + source.filename().string()};
    }
    try {
        writeUserFolderFile(folders, target, *bytes);
    } catch (const IoError& e) {
        return {ShareOutcome::Status::failed,
                "Cannot save a copy as " + target.filename().string() + ": " + e.what()};
    }
    return {ShareOutcome::Status::shared, {}};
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
    auto* dialog = new QFileDialog(parent, QString::fromUtf8(title.data(), qsizetype(title.size())),
                                   QString::fromStdU16String(start.u16string()));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QStringList history;
    for (const std::filesystem::path& folder : place.history) {
        history.append(QString::fromStdU16String(folder.u16string()));
    }
    dialog->setHistory(history);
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
            done(copyTo(folders, file, target));
        });
    dialog->open();
}

}  // namespace korvalt
