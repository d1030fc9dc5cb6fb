#pragma once

// A request to end the program that nobody is there to confirm: a termination signal or the end
// of the desktop session. From the moment it is made, message boxes are no longer shown (each
// answers as if dismissed), and every modal dialog or popup menu that is open or opens later is
// closed at once, so that no nested event loop keeps the program from ending.

#include <QObject>
#include <QTimer>

class EndRequest : public QObject {
    Q_OBJECT
  public:
    explicit EndRequest(QObject* parent = nullptr);

    bool Requested() const { return requested_; }

  public slots:
    void Request();

  signals:
    // Emitted once, on the first request, after the open dialogs were told to close.
    void requested();

  private:
    static void CloseDialogs();

    bool requested_ = false;
    QTimer sweeper_;
};
