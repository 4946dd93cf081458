#include "app/services/qt/qt_folders.h"

#include <QDir>
#include <QStandardPaths>

namespace korvalt {

namespace {

std::filesystem::path toPath(const QString& path) {
    return std::filesystem::path(path.toStdString());
}

}  // namespace

std::filesystem::path QtFolders::documents() const {
    return toPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

std::optional<std::filesystem::path> QtFolders::downloads() const {
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return toPath(path);
}

std::filesystem::path QtFolders::temporary() const {
    return toPath(QStandardPaths::writableLocation(QStandardPaths::TempLocation));
}

std::filesystem::path QtFolders::workingFolder() const {
    return toPath(QDir::currentPath());
}

std::filesystem::path QtFolders::home() const {
    return toPath(QDir::homePath());
}

std::optional<std::filesystem::path> QtFolders::pictures() const {
    const QString path = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return toPath(path);
}

std::filesystem::path QtFolders::applicationData() const {
    return toPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

}  // namespace korvalt
