#pragma once

#include <QPointer>
#include <QWidget>

#include "base/seams/folders.h"
#include "base/seams/share.h"

namespace korvalt {

// Sharing on the desktop: a "Save a copy as…" dialog, started in the downloads folder with the
// file's own name. Accepting copies the file there (atomically) and counts as shared once the
// disk has the copy; closing the dialog is a cancel; a copy that cannot be written, or that the
// disk refuses on the flush line, fails with the reason.
class QtShare final : public Share {
  public:
    explicit QtShare(const Folders& folders) : folders_(folders) {}
    void setDialogParent(QWidget* parent) { parent_ = parent; }

    void shareFile(std::filesystem::path file, std::string text,
                   std::function<void(ShareOutcome)> done) override;

  private:
    const Folders& folders_;
    QPointer<QWidget> parent_;
};

}  // namespace korvalt
