#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPushButton>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/view_models/icon_id.h"
#include "app/views/qt_text.h"

class QLabel;
class QVariantAnimation;
class QVBoxLayout;

namespace korvalt {

// The parts shared by the memory, fragment and map-click stages: their dark page, labels,
// buttons, square grids and the cells on them.
namespace cognitive_stage {

// A label that shows its text as written (symbol names and prompts are never markup).
QLabel* plainLabel(QWidget* parent, const QString& name, const QString& css,
                   Qt::Alignment alignment = Qt::AlignCenter);
void setLine(QLabel* label, const std::optional<std::string>& text);

// Runs `action` once the current event has been handled, so an action that rebuilds the stage
// never deletes the widget being clicked.
template <class F>
void later(QObject* context, F action) {
    QMetaObject::invokeMethod(context, std::move(action), Qt::QueuedConnection);
}

enum class ButtonKind { filled, outlined, text };
QPushButton* stageButton(ButtonKind kind, const QString& name, std::optional<IconId> icon,
                         QWidget* parent);

// Title, header rows, the body (which takes the remaining height) and the optional footer, on
// the page background 0xFF121212. The stage adds its header rows in order; the body is
// replaced only when its kind changes, so a rebuild keeps what it can.
class StagePage final : public QWidget {
  public:
    StagePage(const QString& prefix, Qt::Alignment titleAlignment, QWidget* footer,
              QWidget* parent);

    void setTitle(const std::string& text);
    // Adds a row under the title and the rows added before.
    void addHeader(QWidget* row);
    void addHeader(QLayout* row);
    // Adds a row under the body, above the footer.
    void addBelowBody(QWidget* row);

    template <class Make>
    QWidget* body(int kind, Make make) {
        if (body_ == nullptr || kind != bodyKind_) {
            delete body_;
            body_ = make(this);
            bodyKind_ = kind;
            placeBody();
        }
        return body_;
    }
    // A centred text body: the Start hint (white at 70 %) or the closing text (green).
    QLabel* textBody(int kind, const std::string& text, bool done);

  private:
    void placeBody();

    QString prefix_;
    QLabel* title_;
    QVBoxLayout* headerLayout_;
    QVBoxLayout* bodyLayout_;
    QVBoxLayout* belowLayout_;
    QWidget* body_ = nullptr;
    int bodyKind_ = -1;
};

// Makes a stage widget the dark page that holds `page`.
void setUpStage(QWidget* stage, const QString& name, StagePage* page);

// A square of n × n cells, `gap` apart and `inset` from every edge, as large as the widget
// allows and centred in it. The cells are made anew only when n changes.
class SquareGrid final : public QWidget {
  public:
    using MakeCell = std::function<QAbstractButton*(int index, QWidget* parent)>;
    SquareGrid(const QString& name, int gap, int inset, MakeCell make, QWidget* parent);

    // Returns true when the cells were made anew.
    bool setSide(int n);
    int side() const { return n_; }
    const std::vector<QAbstractButton*>& cells() const { return cells_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void place();

    int gap_;
    int inset_;
    MakeCell make_;
    int n_ = 0;
    std::vector<QAbstractButton*> cells_;
};

// A colour that fades to each new value over `durationMs` while animations are on, and jumps
// otherwise; `changed` repaints the owner.
class ColorFade {
  public:
    ColorFade(QWidget* owner, int durationMs);
    ~ColorFade();
    ColorFade(const ColorFade&) = delete;
    ColorFade& operator=(const ColorFade&) = delete;

    void set(std::uint32_t argb);
    QColor current() const { return current_; }

  private:
    QWidget* owner_;
    int durationMs_;
    bool first_ = true;
    QColor current_;
    QColor target_;
    QVariantAnimation* animation_ = nullptr;
};

}  // namespace cognitive_stage

}  // namespace korvalt
