#pragma once

#include <QImage>
#include <QWidget>

namespace korvalt {

// The loaded map fitted into the body, centred, at the controller's zoom: what the map stage
// shows before its painters draw the course and tracks over it.
class FieldMapPreview : public QWidget {
    Q_OBJECT

  public:
    explicit FieldMapPreview(QWidget* parent = nullptr);
    void setImage(QImage image, double zoom);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage image_;
    double zoom_ = 1.0;
};

}  // namespace korvalt
