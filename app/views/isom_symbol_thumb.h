#pragma once

#include <QWidget>

#include <optional>
#include <string>
#include <string_view>

#include "app/view_models/isom_symbol_pictures.h"

class QTimer;

namespace korvalt {

// The picture of one ISOM symbol by its code, always `size` × `size`: the shipped picture, else
// the server's (when `hasImage`), else a placeholder with, when `showCode`, the code.
class IsomSymbolThumb : public QWidget {
    Q_OBJECT

  public:
    IsomSymbolThumb(IsomSymbolPictures& pictures, std::string code, bool hasImage, double size,
                    bool showCode, QWidget* parent = nullptr);

    // The shipped picture's asset name; none for a code that could name a file elsewhere.
    static std::optional<std::string> assetPathFor(std::string_view code) {
        return isomSymbolAssetPath(code);
    }

    const std::string& code() const { return code_; }
    IsomPictureStatus status() const { return state_.status; }
    void setPictureSize(double size);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();

    IsomSymbolPictures& pictures_;
    std::string code_;
    bool hasImage_;
    double size_;
    bool showCode_;
    IsomPictureState state_;
    QTimer* spinner_ = nullptr;
    double spin_ = 0;
};

}  // namespace korvalt
