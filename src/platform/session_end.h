#pragma once
// The end of the session as the system tells it: SIGTERM (log-out, shut
// down, `kill`), SIGHUP (the terminal the program was started from closed)
// and SIGINT (Ctrl+C). The handler only writes the signal's number to a
// pipe; the event loop reads it and emits `ended`, so whatever ends the
// program runs as any other event handler does.

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace xinglan {

class SessionEnd : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one object for the program.
    explicit SessionEnd(QObject* parent = nullptr);
    // Puts the default handling back.
    ~SessionEnd() override;

signals:
    void ended(int signalNumber);

private:
    void Read();
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace xinglan
