#pragma once
// The end of the session as the system tells it: SIGTERM (log-out, shut
// down, `kill`), SIGHUP (the terminal the program was started from closed)
// and SIGINT (Ctrl+C). The handler only writes the signal's number to a
// pipe; the event loop reads it and emits `ended`, once, so whatever ends
// the program runs as any other event handler does and a second signal
// during it changes nothing. A signal ignored when the program started
// (nohup, a background job) stays ignored.

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace xinglan {

class SessionEnd : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one object for the program.
    explicit SessionEnd(QObject* parent = nullptr);
    // Puts back each signal's handling as it was before.
    ~SessionEnd() override;

signals:
    void ended(int signalNumber);

private:
    void Read();
    std::unique_ptr<QSocketNotifier> notifier_;
    bool told_ = false;
};

}  // namespace xinglan
