#include "app/views/leg_analysis_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/view_models/leg_analysis_texts.h"
#include "app/views/field_toolbar_sheet.h"
#include "app/views/qt_text.h"
#include "app/views/sheet_style.h"
#include "base/text.h"

namespace korvalt {

namespace {

constexpr int kPadding = 16;

// What the sheet was closed with: Save, or Play after saving.
enum class LegSheetAction { saved, play };

QLabel* label(const QString& text, int pixelSize, int weight, QWidget* parent,
              bool secondary = false) {
    auto* out = new QLabel(text, parent);
    out->setTextFormat(Qt::PlainText);
    out->setWordWrap(true);
    QFont font = out->font();
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    out->setFont(font);
    if (secondary) {
        out->setProperty("secondary", true);
    }
    return out;
}

// Keeps the field at kLegCommentMaxChars characters, typed or pasted, counting characters as
// the stored text does rather than UTF-16 units.
void limitComment(QLineEdit* field, QLabel* counter) {
    const auto apply = [field, counter] {
        const std::string text = field->text().toStdString();
        if (utf8Length(text) > kLegCommentMaxChars) {
            const int cursor = field->cursorPosition();
            const QString cut = qs(truncateUtf8Chars(text, kLegCommentMaxChars));
            field->setText(cut);
            field->setCursorPosition(std::min(cursor, static_cast<int>(cut.size())));
        }
        counter->setText(QStringLiteral("%1/%2")
                             .arg(utf8Length(field->text().toStdString()))
                             .arg(kLegCommentMaxChars));
    };
    QObject::connect(field, &QLineEdit::textChanged, field, apply);
    apply();
}

QWidget* buildSheet(const LegAnalysisSheetInput& input, const SheetCloser<LegSheetAction>& closer) {
    const LegAnalysisTexts texts = legAnalysisTexts(input.leg, input.russian);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("legAnalysisSheet"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(0);

    QLabel* title = label(qs(texts.title), 16, QFont::Medium, content);
    title->setObjectName(QStringLiteral("sheetTitle"));
    column->addWidget(title);
    column->addSpacing(8);
    QLabel* comparison = label(qs(texts.comparison), 14, QFont::Normal, content);
    comparison->setObjectName(QStringLiteral("legComparison"));
    column->addWidget(comparison);
    column->addSpacing(12);

    if (!input.participants.empty()) {
        column->addWidget(label(qs(texts.participantsHeading), 14, QFont::DemiBold, content));
        column->addSpacing(4);
        for (const LegParticipantTime& p : input.participants) {
            auto* row = new QHBoxLayout;
            row->setContentsMargins(0, 6, 0, 6);
            QLabel* name = label(qs(p.name), 14, QFont::Normal, content);
            QLabel* time = label(qs(formatLegMinSec(p.tLegSec)), 14, QFont::Normal, content);
            time->setWordWrap(false);
            time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            row->addWidget(name, 1);
            row->addWidget(time, 0);
            column->addLayout(row);
        }
        column->addSpacing(12);
    }

    column->addWidget(label(qs(texts.commentLabel), 12, QFont::Normal, content, true));
    column->addSpacing(4);
    auto* comment = new QLineEdit(content);
    comment->setObjectName(QStringLiteral("legComment"));
    comment->setText(qs(input.comment.value_or(std::string())));
    column->addWidget(comment);
    QLabel* counter = label(QString(), 11, QFont::Normal, content, true);
    counter->setObjectName(QStringLiteral("legCommentCounter"));
    counter->setAlignment(Qt::AlignRight);
    column->addSpacing(2);
    column->addWidget(counter);
    limitComment(comment, counter);
    column->addSpacing(8);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    bar->addStretch(1);
    QPushButton* save = sheetButton(qs(texts.save), false, content);
    save->setObjectName(QStringLiteral("saveButton"));
    save->setStyleSheet(QStringLiteral("QPushButton { border: none; }"));
    QPushButton* play = sheetButton(qs(texts.playFromHere), true, content);
    play->setObjectName(QStringLiteral("playButton"));
    bar->addWidget(save);
    bar->addWidget(play);
    column->addLayout(bar);

    const auto store = [comment, saveComment = input.saveComment] {
        if (saveComment) {
            saveComment(comment->text().trimmed().toStdString());
        }
    };
    QObject::connect(save, &QPushButton::clicked, content, [store, closer] {
        store();
        closer.close(LegSheetAction::saved);
    });
    QObject::connect(play, &QPushButton::clicked, content, [store, closer] {
        store();
        closer.close(LegSheetAction::play);
    });
    return content;
}

}  // namespace

void showLegAnalysisSheet(Screen& screen, LegAnalysisSheetInput input,
                          std::function<void()> closed) {
    auto play = input.playFromHere;
    showBottomSheet<LegSheetAction>(
        screen,
        [input = std::move(input)](const SheetCloser<LegSheetAction>& closer) -> QWidget* {
            return buildSheet(input, closer);
        },
        BottomSheetOptions{},
        [play = std::move(play), closed = std::move(closed)](std::optional<LegSheetAction> how) {
            // Play starts only once the sheet has gone, so the replay is not hidden under it.
            if (how == LegSheetAction::play && play) {
                play();
            }
            if (closed) {
                closed();
            }
        });
}

}  // namespace korvalt
