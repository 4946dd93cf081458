#pragma once

#include <QLabel>
#include <QSlider>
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

// "Show: " and the title, white semibold 13 points on black at 78 % with a faint white border
// and rounded corners, in at most two lines; the second ends with "…" when the title goes on.
// `text()` keeps the whole title.
class ShowModeBanner : public QLabel {
    Q_OBJECT

  public:
    explicit ShowModeBanner(QWidget* parent = nullptr);
    void setTitle(const QString& title);
    // Room kept free at the right end of the text, for a panel that sits over the banner.
    void setTextRightInset(int inset);
    // The lines the banner shows at `width`.
    QStringList shownLines(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int textRightInset_ = 0;
};

// "⚓ " and the number of anchors of the active georeference, black bold 12 points right-aligned
// on a white card with rounded corners, lifted by a soft shadow; an empty box without a count.
// The shadow lies in a margin of `kShadowMargin` around the card.
class CompassInfoPanel : public QLabel {
    Q_OBJECT

  public:
    static constexpr int kShadowMargin = 3;

    explicit CompassInfoPanel(QWidget* parent = nullptr);
    void setAnchorCount(std::optional<int> count);
    // The card within the widget.
    QRect cardRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// The replay bar of the play stage: the head in whole seconds, a slider over the replay and the
// replay's length, light grey 11 points on a rounded panel of black at 54 %. Moving the slider
// reports the new head in seconds; setting the bar from the session reports nothing.
class PlaybackBarWidget : public QWidget {
    Q_OBJECT

  public:
    // The slider moves in tenths of a second.
    static constexpr double kStepsPerSec = 10.0;

    explicit PlaybackBarWidget(QWidget* parent = nullptr);
    void setHead(double tSec, double maxSec);
    QSlider* slider() const { return slider_; }

  Q_SIGNALS:
    void headMoved(double tSec);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QLabel* head_;
    QSlider* slider_;
    QLabel* max_;
    bool setting_ = false;
};

}  // namespace korvalt
