#pragma once

// The About box. During start-up it is the splash window: without buttons, with the maker's web
// address as a label.

#include <QDialog>

class QLabel;

class TAboutForm : public QDialog {
    Q_OBJECT
  public:
    explicit TAboutForm(QWidget* parent = nullptr);

    // Shows the box as the splash window, painted at once, without waiting.
    void ShowAsSplash();

    QLabel* AboutPicture;
    QLabel* NoticeLabel;
    QLabel* VersionLabel;
    QLabel* BrandLabel;
    QLabel* WebAddressLabel;

  protected:
    void paintEvent(QPaintEvent* event) override;
};
