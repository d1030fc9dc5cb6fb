#include "EndRequest.h"

#include "CustomMessageUnit.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QWidget>

namespace {
// How often dialogs that open after the request (a question further on in the start-up, say)
// are closed again.
constexpr int kSweepIntervalMs = 50;
} // namespace

EndRequest::EndRequest(QObject* parent) : QObject(parent) {
    sweeper_.setInterval(kSweepIntervalMs);
    connect(&sweeper_, &QTimer::timeout, this, &EndRequest::CloseDialogs);
}

void EndRequest::Request() {
    if (requested_)
        return;
    requested_ = true;
    SetMessagesUnattended(true);
    CloseDialogs();
    sweeper_.start();
    emit requested();
}

void EndRequest::CloseDialogs() {
    while (QWidget* popup = QApplication::activePopupWidget())
        if (!popup->close())
            break;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (dialog && dialog->isVisible() && (dialog->isModal() || dialog->windowModality() != Qt::NonModal))
            dialog->reject();
    }
}
