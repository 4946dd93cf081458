#include "app/services/qt/qt_file_dialogs.h"

#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QImage>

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

}  // namespace

QFileDialog* QtFileDialogs::newDialog(const QString& caption,
                                      const std::optional<std::filesystem::path>& startFolder) {
    QWidget* parent = parent_ ? parent_.data() : QApplication::activeWindow();
    auto* dialog = new QFileDialog(parent, caption, startFolder ? qtPath(*startFolder) : QString());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return dialog;
}

void QtFileDialogs::openFile(std::optional<std::filesystem::path> startFolder, PickCallback done) {
    QFileDialog* dialog = newDialog(QObject::tr("Open"), startFolder);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        const auto path = chosenPath(dialog, result);
        // Looked up, not read: the caller holds the size to its bound and reads the bytes aside.
        done(path ? statPickedFile(*path) : FilePick::cancelled());
    });
    dialog->open();
}

void QtFileDialogs::saveFile(std::optional<std::filesystem::path> startFolder,
                             std::string suggestedName, PathCallback done) {
    QFileDialog* dialog = newDialog(QObject::tr("Save as"), startFolder);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->selectFile(QString::fromStdString(suggestedName));
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, done](int result) { done(chosenPath(dialog, result)); });
    dialog->open();
}

void QtFileDialogs::chooseFolder(std::optional<std::filesystem::path> startFolder,
                                 PathCallback done) {
    QFileDialog* dialog = newDialog(QObject::tr("Choose a folder"), startFolder);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, done](int result) { done(chosenPath(dialog, result)); });
    dialog->open();
}

void QtFileDialogs::pickImage(ImageSource source, PickCallback done) {
    QFileDialog* dialog = newDialog(
        source == ImageSource::camera ? QObject::tr("Choose a photo") : QObject::tr("Open image"),
        std::nullopt);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QObject::tr("Images (*.jpg *.jpeg *.png *.JPG *.JPEG *.PNG)"));
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, source, done](int result) {
        const auto path = chosenPath(dialog, result);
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
