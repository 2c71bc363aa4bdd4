#include "platform/wait.h"

#include <QEventLoop>
#include <QTimer>

namespace xinglan {

void Wait(int ms) {
    if (ms <= 0) return;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace xinglan
