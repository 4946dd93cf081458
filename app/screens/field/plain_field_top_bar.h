#pragma once

#include <QWidget>

#include <functional>

#include "app/view_models/field_top_bar_model.h"

class QHBoxLayout;

namespace korvalt {

// What the fixed cells of the top bar do.
struct FieldTopBarCommands {
    std::function<void()> onExit;
    std::function<void()> onBack;
    std::function<void()> onNext;
    std::function<void()> onExport;
    std::function<void()> onSettings;
    std::function<void()> onHelp;
    std::function<void()> onParal;
    std::function<void()> onCubeCodeTap;
};

// The field screen's top bar drawn with plain buttons over the bar's model: Exit, Back, Paral,
// Next, Export and the cube code on the first row, the tool commands, Settings and Help on the
// second, the compass dial at the right; one row and no dial for the tests. It stands in until
// the drawn bar with its dial takes its place over the same model.
class PlainFieldTopBar : public QWidget {
    Q_OBJECT

  public:
    explicit PlainFieldTopBar(FieldTopBarCommands commands, QWidget* parent = nullptr);
    void setModel(const FieldTopBarModel& model);
    const FieldTopBarModel& model() const { return model_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void rebuild();
    QWidget* cell(const QString& name, const QString& label, std::optional<IconId> icon,
                  bool enabled, bool selected, const std::function<void()>& action);
    QWidget* cubeCodeCell();

    FieldTopBarCommands commands_;
    FieldTopBarModel model_;
    double cellSize_ = 44;
    QWidget* content_ = nullptr;
};

}  // namespace korvalt
