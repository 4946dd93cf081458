#pragma once

#include <QPointer>
#include <QWidget>

#include "base/seams/folders.h"
#include "base/seams/preferences_store.h"
#include "base/seams/share.h"

namespace korvalt {

// Sharing on the desktop: a "Save a copy as…" dialog with the file's own name, a save dialog
// as QtFileDialogs' are: it opens where the last save dialog was answered (the downloads folder
// before any was) and keeps the folder it is answered in (dialog_folders.h). Accepting copies the
// file there (atomically) and counts as shared once the disk has the copy; closing the dialog is
// a cancel; a copy that cannot be written, or that the disk refuses on the flush line, fails with
// the reason.
class QtShare final : public Share {
  public:
    // Remembers in `store`; `store` and `folders` outlive the share.
    QtShare(PreferencesStore& store, const Folders& folders) : store_(store), folders_(folders) {}
    void setDialogParent(QWidget* parent) { parent_ = parent; }

    void shareFile(std::filesystem::path file, std::string text,
                   std::function<void(ShareOutcome)> done) override;

  private:
    PreferencesStore& store_;
    const Folders& folders_;
    QPointer<QWidget> parent_;
};

}  // namespace korvalt
