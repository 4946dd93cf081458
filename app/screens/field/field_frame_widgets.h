#pragma once

#include <QLabel>
#include <QWidget>

#include <optional>

namespace korvalt {

// One line of white 13-point text, cut with an ellipsis, on black at 72 % with a thin white top
// border: the scenario's cube, its next step and the difficulty, under a test or the hint.
class ScenarioFooterBar : public QWidget {
    Q_OBJECT

  public:
    explicit ScenarioFooterBar(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
};

// "Show: " and the title, white semibold 13 points on black at 78 % with rounded corners, at
// most two lines.
class ShowModeBanner : public QLabel {
    Q_OBJECT

  public:
    explicit ShowModeBanner(QWidget* parent = nullptr);
    void setTitle(const QString& title);
};

// "⚓ " and the number of anchors of the active georeference, black bold 12 points on a white
// card; an empty box without a count.
class CompassInfoPanel : public QLabel {
    Q_OBJECT

  public:
    explicit CompassInfoPanel(QWidget* parent = nullptr);
    void setAnchorCount(std::optional<int> count);
};

}  // namespace korvalt
