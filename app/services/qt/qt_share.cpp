#include "app/services/qt/qt_share.h"

#include <QApplication>
#include <QFileDialog>

#include "app/services/local_folders.h"
#include "app/services/user_folder_writes.h"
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
    const std::filesystem::path start = resolveDownloadsDirectory(folders_) / file.filename();
    auto* dialog = new QFileDialog(parent, QStringLiteral("Save a copy as…"),
                                   QString::fromStdU16String(start.u16string()));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // A save dialog has no place for the share text; the copy's name already says what it is.
    (void)text;
    QObject::connect(
        dialog, &QFileDialog::finished, dialog,
        [dialog, &folders = folders_, file = std::move(file), done](int result) {
            const QStringList chosen = dialog->selectedFiles();
            if (result != QDialog::Accepted || chosen.isEmpty()) {
                done({ShareOutcome::Status::cancelled, {}});
                return;
            }
            done(copyTo(folders, file, std::filesystem::path(chosen.first().toStdU16String())));
        });
    dialog->open();
}

}  // namespace korvalt
