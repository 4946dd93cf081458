#include "app/services/qt/qt_file_dialogs.h"

#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QImage>

#include "app/services/qt/qt_image_decoder.h"
#include "app/services/shown_language.h"
#include "app/texts/ui_copy.h"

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

QString qtText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A dialog's title in the language of the screen shown.
QString titleOf(UiCopy::FileDialogTitle which) {
    return qtText(UiCopy::of(shownLanguage()).fileDialogTitle(which));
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

QFileDialog* newFileDialog(QWidget* parent, const QString& caption,
                           const std::filesystem::path& start,
                           const std::vector<std::filesystem::path>& history) {
    auto* dialog = new QFileDialog(parent, caption, qtPath(start));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QStringList folders;
    for (const std::filesystem::path& folder : history) {
        folders.append(qtPath(folder));
    }
    dialog->setHistory(folders);
    return dialog;
}

QFileDialog* QtFileDialogs::newDialog(const QString& caption, DialogKind kind,
                                      const std::optional<std::filesystem::path>& firstDefault) {
    QWidget* parent = parent_ ? parent_.data() : QApplication::activeWindow();
    const DialogPlace place = dialogPlace(store_, folders_, kind, firstDefault);
    return newFileDialog(parent, caption, place.folder, place.history);
}

std::function<void(const std::optional<std::filesystem::path>&)> QtFileDialogs::rememberer(
    DialogKind kind) {
    return [kind, alive = std::weak_ptr<int>(alive_),
            &store = store_](const std::optional<std::filesystem::path>& answeredIn) {
        if (alive.expired() || !answeredIn) {
            return;
        }
        // A store that refuses it only loses the dialog's memory; the pick stands.
        (void)rememberDialogFolder(store, kind, *answeredIn);
    };
}

void QtFileDialogs::openFile(std::optional<std::filesystem::path> startFolder, PickCallback done) {
    QFileDialog* dialog =
        newDialog(titleOf(UiCopy::FileDialogTitle::open), DialogKind::openFile, startFolder);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, done, remember = rememberer(DialogKind::openFile)](int result) {
                         const auto path = chosenPath(dialog, result);
                         remember(folderOf(path));
                         // Looked up, not read: the caller holds the size to its bound and
                         // reads the bytes aside.
                         done(path ? statPickedFile(*path) : FilePick::cancelled());
                     });
    dialog->open();
}

void QtFileDialogs::saveFile(std::optional<std::filesystem::path> startFolder,
                             std::string suggestedName, PathCallback done) {
    QFileDialog* dialog =
        newDialog(titleOf(UiCopy::FileDialogTitle::saveAs), DialogKind::saveFile, startFolder);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->selectFile(QString::fromStdString(suggestedName));
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, done, remember = rememberer(DialogKind::saveFile)](int result) {
                         const auto path = chosenPath(dialog, result);
                         remember(folderOf(path));
                         done(path);
                     });
    dialog->open();
}

void QtFileDialogs::chooseFolder(std::optional<std::filesystem::path> startFolder,
                                 PathCallback done) {
    QFileDialog* dialog = newDialog(titleOf(UiCopy::FileDialogTitle::chooseFolder),
                                    DialogKind::chooseFolder, startFolder);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, done, remember = rememberer(DialogKind::chooseFolder)](int result) {
                         const auto path = chosenPath(dialog, result);
                         remember(path);
                         done(path);
                     });
    dialog->open();
}

void QtFileDialogs::pickImage(ImageSource source, PickCallback done) {
    // A map image and a camera photo are looked for in folders of their own: each opens where
    // the last of its kind was picked, at first in the pictures folder.
    const DialogKind kind = source == ImageSource::camera ? DialogKind::photo : DialogKind::image;
    QFileDialog* dialog =
        newDialog(titleOf(source == ImageSource::camera ? UiCopy::FileDialogTitle::choosePhoto
                                                        : UiCopy::FileDialogTitle::openImage),
                  kind, std::nullopt);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(qtText(UiCopy::of(shownLanguage()).fileDialogImageFilter()));
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, source, done, remember = rememberer(kind)](int result) {
                         const auto path = chosenPath(dialog, result);
                         remember(folderOf(path));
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
