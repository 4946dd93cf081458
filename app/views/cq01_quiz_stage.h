#pragma once

#include <QWidget>

#include <functional>
#include <string>

#include "app/scenario/isom_quiz_session.h"
#include "app/view_models/isom_symbol_pictures.h"

namespace korvalt {

// What the CQ01 stage is built with: the run (none before the first Start), the mode the next
// Start will use, the language, the field screen's actions and its footer line.
struct Cq01QuizStageInputs {
    IsomQuizSession* session = nullptr;
    IsomQuizMode preferredMode = IsomQuizMode::mcq;
    bool isRussian = false;
    std::function<void(const std::string& name)> onPickName;
    std::function<void()> onDontKnow;
    std::function<void(IsomQuizMode mode)> onPreferMode;
    std::function<void(const std::string& code)> onSelectMatch;
    std::function<void(const std::string& code, const std::string& name)> onPairMatch;
    std::function<void()> onSubmitMatch;
    // Shown last when given; the stage takes ownership.
    QWidget* footer = nullptr;
};

// The view of the ISOM symbol quiz (cube CQ01): the mode chooser before a run, then the status
// line and the multiple-choice or matching body. It keeps no state: the field screen rebuilds it
// after every action, which it only forwards. Actions run once the tap has been handled, so a
// field screen that rebuilds the stage from within one never deletes the button being clicked.
class Cq01QuizStage : public QWidget {
    Q_OBJECT

  public:
    Cq01QuizStage(Cq01QuizStageInputs inputs, IsomSymbolPictures& pictures,
                  QWidget* parent = nullptr);

  private:
    Cq01QuizStageInputs inputs_;
};

}  // namespace korvalt
