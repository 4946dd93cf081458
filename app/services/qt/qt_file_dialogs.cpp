#include "app/services/qt/qt_file_dialogs.h"

#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QImage>

#include <vector>

#include "app/services/qt/qt_image_decoder.h"

namespace korvalt {

namespace {

constexpr int kPhotoMaxWidth = 1600;
constexpr int kPhotoJpegQuality = 85;

QString qtPath(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

std::filesystem::path stdPath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

// The one file the dialog was accepted with; none when it was cancelled.
std::optional<std::filesystem::path> chosenPath(QFileDialog* dialog, int result) {
    if (result != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList files = dialog->selectedFiles();
    if (files.isEmpty() || files.first().isEmpty()) {
        return std::nullopt;
    }
    return stdPath(files.first());
}

// The folder a file was picked in.
std::optional<std::filesystem::path> folderOf(const std::optional<std::filesystem::path>& file) {
    if (!file) {
        return std::nullopt;
    }
    return file->parent_path();
}

}  // namespace

QFileDialog* QtFileDialogs::newDialog(const QString& caption, DialogKind kind,
                                      const std::optional<std::filesystem::path>& startFolder) {
    QWidget* parent = parent_ ? parent_.data() : QApplication::activeWindow();
    const DialogPlace place = dialogPlace(store_, folders_, kind, startFolder);
    auto* dialog = new QFileDialog(parent, caption, qtPath(place.folder));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QStringList history;
    for (const std::filesystem::path& folder : place.history) {
        history.append(qtPath(folder));
    }
    dialog->setHistory(history);
    return dialog;
}

std::function<void(QFileDialog*, std::optional<std::filesystem::path>)> QtFileDialogs::rememberer(
    DialogKind kind) {
    return [kind, alive = std::weak_ptr<int>(alive_), &store = store_](
               QFileDialog* dialog, std::optional<std::filesystem::path> chosen) {
        if (alive.expired()) {
            return;
        }
        std::vector<std::filesystem::path> history;
        for (const QString& folder : dialog->history()) {
            if (!folder.isEmpty()) {
                history.push_back(stdPath(folder));
            }
        }
        // A store that refuses it only loses the dialog's memory; the pick stands.
        (void)rememberDialogPlace(store, kind, chosen, history);
    };
}

void QtFileDialogs::openFile(std::optional<std::filesystem::path> startFolder, PickCallback done) {
    QFileDialog* dialog = newDialog(QObject::tr("Open"), DialogKind::openFile, startFolder);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, done, remember = rememberer(DialogKind::openFile)](int result) {
                         const auto path = chosenPath(dialog, result);
                         remember(dialog, folderOf(path));
                         // Looked up, not read: the caller holds the size to its bound and
                         // reads the bytes aside.
                         done(path ? statPickedFile(*path) : FilePick::cancelled());
                     });
    dialog->open();
}

void QtFileDialogs::saveFile(std::optional<std::filesystem::path> startFolder,
                             std::string suggestedName, PathCallback done) {
    QFileDialog* dialog = newDialog(QObject::tr("Save as"), DialogKind::saveFile, startFolder);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->selectFile(QString::fromStdString(suggestedName));
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, done, remember = rememberer(DialogKind::saveFile)](int result) {
                         const auto path = chosenPath(dialog, result);
                         remember(dialog, folderOf(path));
                         done(path);
                     });
    dialog->open();
}

void QtFileDialogs::chooseFolder(std::optional<std::filesystem::path> startFolder,
                                 PathCallback done) {
    QFileDialog* dialog =
        newDialog(QObject::tr("Choose a folder"), DialogKind::chooseFolder, startFolder);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, done, remember = rememberer(DialogKind::chooseFolder)](int result) {
                         const auto path = chosenPath(dialog, result);
                         remember(dialog, path);
                         done(path);
                     });
    dialog->open();
}

void QtFileDialogs::pickImage(ImageSource source, PickCallback done) {
    // A map image and a camera photo are looked for in folders of their own: each opens where
    // the last of its kind was picked, at first in the pictures folder.
    const DialogKind kind = source == ImageSource::camera ? DialogKind::photo : DialogKind::image;
    QFileDialog* dialog = newDialog(
        source == ImageSource::camera ? QObject::tr("Choose a photo") : QObject::tr("Open image"),
        kind, std::nullopt);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QObject::tr("Images (*.jpg *.jpeg *.png *.JPG *.JPEG *.PNG)"));
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, source, done, remember = rememberer(kind)](int result) {
                         const auto path = chosenPath(dialog, result);
                         remember(dialog, folderOf(path));
                         if (!path) {
                             done(FilePick::cancelled());
                             return;
                         }
                         if (source == ImageSource::gallery) {
                             done(statPickedFile(*path));
                             return;
                         }
                         FilePick pick = readPickedFile(*path);
                         if (pick.ok()) {
                             try {
                                 pick.file.bytes = photoFromImage(pick.file.bytes);
                                 pick.file.name = path->stem().string() + ".jpg";
                             } catch (const ImageDecodeError& e) {
                                 pick = FilePick::failed(e.what());
                             }
                         }
                         done(std::move(pick));
                     });
    dialog->open();
}

std::string QtFileDialogs::photoFromImage(std::string_view bytes) {
    QImage image = decodeFirstFrame(
        QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (image.width() > kPhotoMaxWidth) {
        image = image.scaledToWidth(kPhotoMaxWidth, Qt::SmoothTransformation);
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", kPhotoJpegQuality)) {
        throw ImageDecodeError("The photo cannot be stored as JPEG");
    }
    return jpeg.toStdString();
}

}  // namespace korvalt
