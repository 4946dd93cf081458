/*
 * Builds the dark page of a stage and the column of labels and widgets laid on it. A stage is
 * first named, styled and given an empty layout, and the frame then stacks title, status lines,
 * body and footer. Later updates change label texts in place, while the body is rebuilt only when
 * its kind changes.
 */
#include "app/views/cognitive_stage_frame.h"

#include <QBoxLayout>
#include <QLabel>

#include "app/views/qt_text.h"

namespace korvalt {

QLabel* stagePlainLabel(QWidget* parent, const QString& name) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setObjectName(name);
    return l;
}

QString darkStagePageStyle(const QString& name) {
    return QStringLiteral(
               "QWidget#%1 { background-color: #121212; }"
               "QWidget#%1 QLabel { color: #FFFFFF; background: transparent; }"
               "QWidget#%1 QLabel[secondary=\"true\"] {"
               " color: rgba(255, 255, 255, 179); }")
        .arg(name);
}

void setUpCognitiveStage(QWidget* stage, const QString& name, const QString& styleSheet) {
    stage->setObjectName(name);
    // A plain QWidget subclass may not paint its style sheet's background without this attribute.
    stage->setAttribute(Qt::WA_StyledBackground);
    stage->setStyleSheet(styleSheet);
    auto* layout = new QVBoxLayout(stage);
    layout->setContentsMargins(0, 0, 0, 0);
}

CognitiveStageFrame::CognitiveStageFrame(const QString& prefix, const QStringList& lineNames,
                                         const QMargins& bodyMargins, const QMargins& textMargins,
                                         QWidget* footer, QWidget* parent)
    : QWidget(parent), prefix_(prefix), textMargins_(textMargins) {
    setObjectName(prefix + QStringLiteral("Frame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    title_ = stagePlainLabel(this, prefix + QStringLiteral("Title"));
    title_->setContentsMargins(16, 12, 16, 4);
    QFont titleFont = title_->font();
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    title_->setFont(titleFont);
    layout->addWidget(title_);
    for (const QString& lineName : lineNames) {
        auto* line = stagePlainLabel(this, prefix + lineName);
        line->setAlignment(Qt::AlignCenter);
        // Set before the label is first polished, since a property selector is not evaluated again
        // when the property changes later.
        line->setProperty("secondary", true);
        line->setContentsMargins(16, 2, 16, 2);
        QFont f = line->font();
        f.setPixelSize(13);
        line->setFont(f);
        line->hide();
        layout->addWidget(line);
        lines_.push_back(line);
    }
    bodyLayout_ = new QVBoxLayout;
    bodyLayout_->setContentsMargins(bodyMargins);
    // The stretch of 1 gives the body the spare height, so the footer stays at the bottom.
    layout->addLayout(bodyLayout_, 1);
    if (footer != nullptr) {
        footer->setParent(this);
        layout->addWidget(footer);
    }
}

void CognitiveStageFrame::setTitle(const std::string& text) {
    title_->setText(qs(text));
}

void CognitiveStageFrame::setLine(int i, const std::optional<std::string>& text) {
    // The index follows the order of `lineNames`; `at` throws for one out of range, and -1 becomes
    // a huge index that throws too.
    QLabel* line = lines_.at(static_cast<std::size_t>(i));
    // A present but empty string still shows the line, as a blank row; only nullopt hides it.
    line->setVisible(text.has_value());
    line->setText(qs(text.value_or("")));
}

void CognitiveStageFrame::addBody(QWidget* body) {
    bodyLayout_->addWidget(body, 1);
}

QWidget* CognitiveStageFrame::textBody(int kind, const std::string& text, bool done) {
    // The maker runs only for a new kind, so a hint and a finished text need different kinds to
    // change name and colour. The cast requires that no body other than a label uses this kind.
    auto* l = static_cast<QLabel*>(body(kind, [&](QWidget* parent) {
        auto* t = stagePlainLabel(
            parent, prefix_ + (done ? QStringLiteral("Done") : QStringLiteral("Hint")));
        t->setAlignment(Qt::AlignCenter);
        if (!textMargins_.isNull()) {
            t->setContentsMargins(textMargins_);
        }
        t->setStyleSheet(done ? QStringLiteral("color: #81C784; font-size: 16px;"
                                               " font-weight: 600;")
                              : QStringLiteral("color: rgba(255, 255, 255, 179);"));
        return t;
    }));
    // Set outside the maker, so that a reused label gets the new text too.
    l->setText(qs(text));
    return l;
}

}  // namespace korvalt
