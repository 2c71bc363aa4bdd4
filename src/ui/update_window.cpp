/*
 * Builds the Update dialog's controls at fixed positions; the update flow then calls
 * PrepareProgress once, ShowHistory, and ShowProgress, HideSpeedAndSize and SetPercentText as the
 * update runs. Every text it shows arrives as GBK bytes and passes through FromGbk.
 */
#include "ui/update_window.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>

#include "platform/qt_text.h"
#include "ui/controls.h"
#include "platform/window_placement.h"

namespace xinglan {

// A dialog with no parent: its lifetime is left to whoever creates it.
UpdateWindow::UpdateWindow() : QDialog(nullptr) {
    setObjectName(QStringLiteral("UpdateWindow"));
    setWindowTitle(Ui("发现新版本，正在自动更新……"));
    SetOuterGeometry(this, {50, 50, 296, 212});

    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(Ui("进度条1"));
    progressBar_->setGeometry(3, 4, 285, 20);
    // This 0 to 100 scale holds only until PrepareProgress sets kProgressBarMaximum, the scale
    // that ShowProgress's barPosition is read on.
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    percentLabel_ = MakeLabel(this, "标签_已完成百分比", {3, 24, 240, 16}, Ui("已完成：0%"));
    totalSizeLabel_ = MakeLabel(this, "标签_总大小", {157, 24, 60, 16}, Ui("0.00MB"));
    speedLabel_ = MakeLabel(this, "标签_下载速度", {218, 26, 70, 13}, Ui("0 KB/秒"));
    historyEdit_ = MakeTextBox(this, "编辑框_更新历史", {1, 42, 288, 141});
    historyEdit_->setReadOnly(true);

    // Event bindings.
}

UpdateWindow::~UpdateWindow() = default;

void UpdateWindow::PrepareProgress() {
    progressBar_->setRange(0, kProgressBarMaximum);
    progressBar_->setStyleSheet(
        QStringLiteral("QProgressBar { border: 1px solid #9a9a9a; background: #ffffff; }"
                       "QProgressBar::chunk { background-color: #00ff00; }"));
}

void UpdateWindow::ShowHistory(const std::string& gbk) {
    // CRLF line ends become single newlines before the history is shown.
    historyEdit_->setPlainText(FromGbk(gbk).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void UpdateWindow::ShowProgress(const ProgressTexts& texts) {
    speedLabel_->setText(FromGbk(texts.speed));
    progressBar_->setValue(texts.barPosition);
    percentLabel_->setText(FromGbk(texts.percent));
    totalSizeLabel_->setText(FromGbk(texts.totalSize));
}

// Called once the download is verified; nothing here shows the two labels again.
void UpdateWindow::HideSpeedAndSize() {
    speedLabel_->hide();
    totalSizeLabel_->hide();
}

void UpdateWindow::SetPercentText(const std::string& gbk) { percentLabel_->setText(FromGbk(gbk)); }

}  // namespace xinglan
