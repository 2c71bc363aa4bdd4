#pragma once
// A test helper shared by the GUI tests that expect or forbid message boxes.

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

namespace xinglan::test {

// Closes any message box that opens while it lives and keeps its text, so
// a box that should not come fails the test instead of blocking it.
class MessageBoxRecorder {
public:
    MessageBoxRecorder() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (box && box->isVisible()) {
                    texts_ << box->text();
                    box->reject();
                }
            }
        });
        timer_.start(20);
    }
    const QStringList& texts() const { return texts_; }

private:
    QTimer timer_;
    QStringList texts_;
};

}  // namespace xinglan::test
