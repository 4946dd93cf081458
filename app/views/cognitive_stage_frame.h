#pragma once

#include <QMargins>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace korvalt {

// What the cognitive stage views share: their dark page, plain labels, and the frame of title,
// status lines, body and footer that every such stage shows.

// A wrapping label of plain text named `name`.
QLabel* stagePlainLabel(QWidget* parent, const QString& name);

// Runs `action` after the current event has been handled.
template <class F>
void stageLater(QObject* context, F action) {
    QMetaObject::invokeMethod(context, std::move(action), Qt::QueuedConnection);
}

// The rules of the dark page named `name`: its ground, white labels, dimmed secondary ones.
QString darkStagePageStyle(const QString& name);

// Names `stage`, gives it `styleSheet` on a styled ground and an empty vertical layout without
// margins.
void setUpCognitiveStage(QWidget* stage, const QString& name, const QString& styleSheet);

// Title, the status lines, the body and the footer, on the stage's dark page. Each status line is
// named after the prefix and its own name, and is hidden while it has no text.
class CognitiveStageFrame : public QWidget {
  public:
    // `bodyMargins` surround the body; `textMargins` a text body's label.
    CognitiveStageFrame(const QString& prefix, const QStringList& lineNames,
                        const QMargins& bodyMargins, const QMargins& textMargins, QWidget* footer,
                        QWidget* parent);

    void setTitle(const std::string& text);
    void setLine(int i, const std::optional<std::string>& text);
    // Replaces the body when `kind` differs from the one shown; returns the body in place.
    template <class Make>
    QWidget* body(int kind, Make make) {
        if (body_ == nullptr || kind != bodyKind_) {
            delete body_;
            body_ = make(this);
            bodyKind_ = kind;
            addBody(body_);
        }
        return body_;
    }
    // A body of one centred text: a hint, or the green text of a finished stage.
    QWidget* textBody(int kind, const std::string& text, bool done);

  private:
    void addBody(QWidget* body);

    QString prefix_;
    QMargins textMargins_;
    QLabel* title_;
    std::vector<QLabel*> lines_;
    QVBoxLayout* bodyLayout_;
    QWidget* body_ = nullptr;
    int bodyKind_ = -1;
};

}  // namespace korvalt
