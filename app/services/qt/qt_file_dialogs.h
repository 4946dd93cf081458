#pragma once

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/services/dialog_folders.h"
#include "base/seams/file_dialogs.h"
#include "base/seams/folders.h"
#include "base/seams/preferences_store.h"

class QFileDialog;

namespace korvalt {

// A QFileDialog over `parent` titled `caption`, deleted once closed, opening on `start` (a folder,
// or a file in one to suggest) with the folders of `history` offered.
QFileDialog* newFileDialog(QWidget* parent, const QString& caption,
                           const std::filesystem::path& start,
                           const std::vector<std::filesystem::path>& history);

// The file dialogs through QFileDialog, each opened with open() over the main window: the event
// loop keeps running and the answer arrives through the callback.
//
// The program chooses where each dialog opens: the folder last answered in a dialog of its kind
// (open, save, choose a folder, a map image, a photo), else the folder its caller gives for a
// kind never answered yet, else the kind's own (dialog_folders.h); and each keeps the history of
// the folders its kind was answered in. Both live in the program's preferences, which sync on
// the flush line: Qt's own dialog state would go into Qt's settings file, flushed on the
// window's thread, so that file is kept off (KorvaltApp::applyTo).
class QtFileDialogs final : public FileDialogs {
  public:
    // Remembers in `store`; `store` and `folders` outlive these dialogs.
    QtFileDialogs(PreferencesStore& store, const Folders& folders)
        : store_(store), folders_(folders) {}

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
    // A dialog of `kind` over the window, opened where dialogPlace says, with its history.
    QFileDialog* newDialog(const QString& caption, DialogKind kind,
                           const std::optional<std::filesystem::path>& firstDefault);
    // Keeps the folder a dialog of `kind` was answered in (the folder a file was picked in, or
    // the folder picked); none, a dialog closed, keeps nothing. Nothing once these dialogs have
    // gone.
    std::function<void(const std::optional<std::filesystem::path>&)> rememberer(DialogKind kind);

    PreferencesStore& store_;
    const Folders& folders_;
    QPointer<QWidget> parent_;
    // Lives as long as these dialogs: an answer that comes after them remembers nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace korvalt
