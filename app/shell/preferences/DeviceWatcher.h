#pragma once

// Watches the sound server for devices that come and go (a USB headset plugged in, a module
// loaded) and tells the main thread with the mixer's notification numbers: 2025 when an output
// device was added or removed, 2026 for an input device. The mixer library reports volume and
// source changes of the chosen devices only; this covers the device lists.

#include <QObject>

#include <memory>

class DeviceWatcher : public QObject {
    Q_OBJECT
  public:
    explicit DeviceWatcher(QObject* parent = nullptr);
    ~DeviceWatcher() override;

    // Connects to the server and starts watching; false when no server answers.
    bool Start();
    void Stop();

  signals:
    // Delivered on the thread that owns this object.
    void notification(int message);

  private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};
