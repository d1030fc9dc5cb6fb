#pragma once

// Only one instance of the program runs per user. The first one holds a lock file and listens on
// the local server "KREC NEW FirstInstance" in the user's runtime folder; a second start sends it
// the message below and ends.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>

#include <memory>

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first instance; it then receives the hand-over message.
    bool Claim();

    // Sends the hand-over message to the first instance, waiting up to `timeoutMs` for it to listen.
    static bool HandOver(int timeoutMs = 5000);
    static QString ServerName();
    static QByteArray HandOverMessage();

  signals:
    // A second start asked this instance to come forward.
    void handOverReceived();

  private:
    void AcceptConnection();

    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
};
