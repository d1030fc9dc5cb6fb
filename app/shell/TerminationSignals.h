#pragma once

// Turns SIGTERM, SIGINT and SIGHUP (a logout without a session manager, `kill`, a closed
// terminal) into a Qt signal on the main thread, so the program closes as it does at the end of
// a desktop session instead of dying with recordings and preferences unsaved.

#include <QObject>

class QSocketNotifier;

// The handlers are installed at construction; a signal that arrives before Listen() waits and is
// reported once listening starts, so a request made while the program starts up is not lost.
class TerminationSignals : public QObject {
    Q_OBJECT
  public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    void Listen();

  signals:
    void terminationRequested();

  private:
    void Drain();

    QSocketNotifier* notifier_ = nullptr;
};
