#pragma once
// The Update window: download progress of a new version, shown as a dialog.

#include <QDialog>
#include <string>

#include "update/progress.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;

namespace xinglan {

class UpdateWindow : public QDialog {
    Q_OBJECT
public:
    UpdateWindow();
    ~UpdateWindow() override;

    // The window's controls, for tests; the update flow goes through the
    // functions below.
    QProgressBar* progressBar() const { return progressBar_; }
    QLabel* percentLabel() const { return percentLabel_; }
    QLabel* totalSizeLabel() const { return totalSizeLabel_; }
    QLabel* speedLabel() const { return speedLabel_; }
    QPlainTextEdit* historyEdit() const { return historyEdit_; }

    // What the update flow shows: the bar's full scale and colours, the
    // history, one progress step, the end of the speed and size, a text in
    // the percent label.
    void PrepareProgress();
    void ShowHistory(const std::string& gbk);
    void ShowProgress(const ProgressTexts& texts);
    void HideSpeedAndSize();
    void SetPercentText(const std::string& gbk);

private:
    QProgressBar* progressBar_;    // 进度条1
    QLabel* percentLabel_;         // 标签_已完成百分比
    QLabel* totalSizeLabel_;       // 标签_总大小
    QLabel* speedLabel_;           // 标签_下载速度
    QPlainTextEdit* historyEdit_;  // 编辑框_更新历史
};

}  // namespace xinglan
