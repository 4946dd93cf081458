#include "app/services/qt/pick_import_file.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QString>

#include "app/services/local_folders.h"

namespace korvalt {

std::optional<PickedImportFile> pickImportFile(QWidget* parent, const PreferencesStore& store,
                                               const Folders& folders) {
    QString start;
    if (const auto dir = resolveImportInitialDirectory(store, folders)) {
        start = QString::fromStdU16String(dir->u16string());
    }
    const QString chosen = QFileDialog::getOpenFileName(parent, QString(), start);
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return PickedImportFile{std::filesystem::path(chosen.toStdU16String()),
                            QFileInfo(chosen).fileName().toStdString()};
}

}  // namespace korvalt
