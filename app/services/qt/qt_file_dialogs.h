#pragma once

#include <QPointer>
#include <QWidget>

#include "base/seams/file_dialogs.h"

class QFileDialog;

namespace korvalt {

// The file dialogs through QFileDialog, each opened with open() over the main window: the event
// loop keeps running and the answer arrives through the callback.
class QtFileDialogs final : public FileDialogs {
  public:
    // The window the dialogs open over; the active window when none is set.
    void setDialogParent(QWidget* parent) { parent_ = parent; }

    void openFile(std::optional<std::filesystem::path> startFolder, PickCallback done) override;
    void saveFile(std::optional<std::filesystem::path> startFolder, std::string suggestedName,
                  PathCallback done) override;
    void chooseFolder(std::optional<std::filesystem::path> startFolder, PathCallback done) override;
    void pickImage(ImageSource source, PickCallback done) override;

    // A camera photo from the bytes of a picked image: at most 1600 pixels wide, JPEG quality 85.
    // Throws ImageDecodeError.
    static std::string photoFromImage(std::string_view bytes);

  private:
    QFileDialog* newDialog(const QString& caption,
                           const std::optional<std::filesystem::path>& startFolder);

    QPointer<QWidget> parent_;
};

}  // namespace korvalt
