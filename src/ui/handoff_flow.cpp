#include "ui/handoff_flow.h"

#include <QApplication>
#include <QClipboard>

#include "platform/desktop_handoff.h"
#include "platform/qt_text.h"
#include "playback/handoff.h"
#include "ui/controls.h"

namespace xinglan {

namespace {

bool OpenOrCopy(QWidget* parent, const std::string& link) {
    if (OpenWithDesktopHandler(link)) return true;
    QApplication::clipboard()->setText(QString::fromStdString(link));
    ShowMessage(parent, Ui("没有找到下载工具，磁力链接已复制到剪贴板"));
    return false;
}

}  // namespace

void SendToTorrentClient(QWidget* parent, const std::string& magnetLink) { OpenOrCopy(parent, magnetLink); }

bool HandToOutsidePlayer(QWidget* parent, const std::string& address) {
    const Handoff handoff = OutsidePlayHandoff(address);
    switch (handoff.to) {
        case HandoffTo::Nothing:
            return false;
        case HandoffTo::DesktopHandler:
            return OpenOrCopy(parent, handoff.link);
        case HandoffTo::OutsidePlayer:
            if (StartOutsidePlayer(handoff.link)) return true;
            ShowMessage(parent, Ui("没有找到外部播放器（mpv 或 VLC）"));
            return false;
    }
    return false;
}

}  // namespace xinglan
