#pragma once

#include <QPushButton>
#include <QWidget>

#include <functional>

#include "app/hub/hub_rows.h"

class QLabel;
class QToolButton;

namespace korvalt {

// The accent blue of the hub; a selected row is tinted with it at 12 %.
inline constexpr QRgb kHubAccent = 0xFF1565C0;
inline constexpr QRgb kHubSelectedTint = 0x1F1565C0;

// A button of the mode and intent rows: filled blue when selected, near-white otherwise.
class HubEntryButton : public QPushButton {
    Q_OBJECT

  public:
    HubEntryButton(const QString& label, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    void setLabel(const QString& label);
    QString label() const { return label_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void elide();
    QString label_;
    bool selected_ = false;
};

// One scenario of the chain display: id, title, difficulty label and a start button.
class HubScenarioTile : public QWidget {
    Q_OBJECT

  public:
    HubScenarioTile(const HubScenarioRow& row, std::function<void()> onTap,
                    std::function<void()> onStart, QWidget* parent = nullptr);
    bool isSelected() const { return selected_; }
    // Transparent when not selected.
    QColor background() const;
    double opacity() const { return opacity_; }
    QToolButton* startButton() const { return start_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::function<void()> onTap_;
    QToolButton* start_;
    bool selected_;
    double opacity_;
};

// One cube of the cube browser, with a play button that always starts it.
class HubCubeTile : public QWidget {
    Q_OBJECT

  public:
    HubCubeTile(const HubCubeRow& row, const QString& startTip, std::function<void()> onTap,
                std::function<void()> onStart, QWidget* parent = nullptr);
    bool isSelected() const { return selected_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::function<void()> onTap_;
    bool selected_;
};

// The details panel: the prompt without a selection, else the scenario's or cube's details.
QWidget* makeHubPanel(const std::optional<HubPanel>& panel, const QString& prompt,
                      const QString& stepsHeading);

// The look of the middle section and everything in it, set once on the section: one sheet
// keeps rebuilding the rows cheap.
QString hubSectionStyle();

// The green card that continues the saved progress.
QPushButton* makeContinueCard(const QString& text, std::function<void()> onContinue);

}  // namespace korvalt
