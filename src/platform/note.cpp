#include "platform/note.h"

#include <QEvent>
#include <QLabel>
#include <QTimer>

namespace xinglan {

namespace {

const char kNoteName[] = "note";

// Stays centred at the top of its view as the view changes size (going
// full screen, the window resized).
class Note : public QLabel {
public:
    Note(const QString& text, QWidget* over) : QLabel(text, over) { over->installEventFilter(this); }

    void Place() {
        if (QWidget* over = parentWidget()) move((over->width() - width()) / 2, 24);
        raise();
    }

private:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) Place();
        return false;
    }
};

}  // namespace

QLabel* ShowNote(QWidget* over, const QString& text, int ms) {
    if (!over) return nullptr;
    HideNote(over);
    auto* note = new Note(text, over);
    note->setObjectName(QLatin1String(kNoteName));
    // The page below keeps its clicks and keys.
    note->setAttribute(Qt::WA_TransparentForMouseEvents);
    note->setFocusPolicy(Qt::NoFocus);
    note->setStyleSheet(QStringLiteral(
        "QLabel { background: rgba(0, 0, 0, 170); color: white; border-radius: 6px;"
        " padding: 8px 16px; font-size: 16px; }"));
    note->adjustSize();
    note->show();
    note->Place();
    QTimer::singleShot(ms, note, &QObject::deleteLater);
    return note;
}

void HideNote(QWidget* over) {
    if (!over) return;
    for (QLabel* old : over->findChildren<QLabel*>(QLatin1String(kNoteName), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
}

}  // namespace xinglan
