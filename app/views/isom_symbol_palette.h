#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/view_models/isom_palette_model.h"
#include "app/view_models/isom_symbol_pictures.h"

class QLabel;
class QListView;
class QStackedWidget;
class QTableView;
class QHBoxLayout;

namespace korvalt {

class Screen;
class IsomPaletteTableModel;
class IsomPaletteListModel;

// What the palette opens with: the server's catalogue in its order, the initial filters and the
// codes that count as selected.
struct IsomSymbolPaletteArgs {
    std::vector<IsomCategoryInfo> categories;
    std::optional<std::string> categoryFilter;
    bool isRussian = false;
    bool selectedOnly = false;
    std::vector<IsomSymbolInfo> symbols;
    std::optional<std::string> typeFilter;
    std::set<std::string> selectedCodes;
};

// The palette's content: title, filter chips and the body (picture table, name list or "No
// symbols"). The table and the list are one item view each with a painting delegate, so a
// catalogue of hundreds of symbols makes no widget per symbol.
class IsomSymbolPaletteView : public QWidget {
    Q_OBJECT

  public:
    IsomSymbolPaletteView(IsomSymbolPaletteArgs args, IsomSymbolPictures& pictures,
                          std::function<void(std::string)> onPick, QWidget* parent = nullptr);
    ~IsomSymbolPaletteView() override;

    const IsomPaletteModel& model() const { return model_; }

  private:
    void rebuildChips();
    void showBody();

    IsomPaletteModel model_;
    IsomSymbolPictures& pictures_;
    std::function<void(std::string)> onPick_;
    QHBoxLayout* chipRow_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QLabel* empty_ = nullptr;
    QTableView* table_ = nullptr;
    QListView* list_ = nullptr;
    IsomPaletteTableModel* tableModel_ = nullptr;
    IsomPaletteListModel* listModel_ = nullptr;
};

// Opens the symbol palette, a bottom sheet of 55 % of the window over `context`, and calls `done`
// once with the picked code, or with nothing when it is dismissed. The caller's filter values
// are copied; the sheet never changes them.
void showIsomSymbolPalette(Screen& context, IsomSymbolPaletteArgs args,
                           IsomSymbolPictures& pictures,
                           std::function<void(std::optional<std::string>)> done);

}  // namespace korvalt
