/*
 * Keeps a second start from running beside the first and lets it wake the first one instead. Claim
 * decides by a lock file who is first, then opens a local socket; HandOver, called by a start
 * whose Claim failed, writes one fixed line to that socket, and AcceptConnection turns the line
 * into the handOverReceived signal. Both sides build the socket path and the message from the same
 * two functions, so they must run with matching versions of these.
 */
#include "SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace {
constexpr int kMaxMessageBytes = 256;

QString RuntimeFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}
} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::AcceptConnection);
}

SingleInstance::~SingleInstance() = default;

// In the user's own runtime folder, so instances of other users neither see nor block it.
QString SingleInstance::ServerName() {
    return RuntimeFolder() + QStringLiteral("/KREC NEW FirstInstance");
}

QByteArray SingleInstance::HandOverMessage() {
    return QByteArrayLiteral("VM KELVRA RECORD MSG REMOVE SYS TRAY ICON\n");
}

bool SingleInstance::Claim() {
    lock_ = std::make_unique<QLockFile>(ServerName() + QStringLiteral(".lock"));
    lock_->setStaleLockTime(0); // stale only when its process is gone
    // Does not wait for the lock. It has to be won before removeServer runs, or a second start
    // would delete the socket of a live first instance.
    if (!lock_->tryLock(0)) {
        lock_.reset();
        return false;
    }
    // A socket left behind by an instance that crashed would block listening.
    QLocalServer::removeServer(ServerName());
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(ServerName()))
        qWarning("Cannot listen on %s: %s", qPrintable(ServerName()), qPrintable(server_.errorString()));
    // The lock alone decides the answer: a failed listen is only logged, and this process still
    // counts as the first.
    return true;
}

void SingleInstance::AcceptConnection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // The line may arrive in pieces, so an unfinished one stays buffered until the next
            // readyRead; more than 256 bytes without a line end drop the connection.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxMessageBytes)
                    socket->abort();
                return;
            }
            // The comparison includes the closing newline, so the message must keep it.
            if (socket->readLine(kMaxMessageBytes) == HandOverMessage())
                emit handOverReceived();
            socket->disconnectFromServer();
        });
    }
}

bool SingleInstance::HandOver(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(ServerName());
        // Waits at least 1 ms, so the last attempt still gets a chance when the deadline has just
        // run out.
        if (socket.waitForConnected(std::max<qint64>(1, deadline.remainingTime()))) {
            socket.write(HandOverMessage());
            const bool sent = socket.waitForBytesWritten(std::max<qint64>(1, deadline.remainingTime()));
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(1000);
            return sent;
        }
        // The first instance may still be starting and not listen yet.
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
}
