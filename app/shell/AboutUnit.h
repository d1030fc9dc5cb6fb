#pragma once

// The About box. During start-up it is the splash window: without buttons, with the maker's web
// address as a label. As the About box it offers the web address as a button and "&OK".

#include <QDialog>

class QLabel;
class TKelvraButton;
class TSimpleKelvraButton;

class TAboutForm : public QDialog {
    Q_OBJECT
  public:
    explicit TAboutForm(QWidget* parent = nullptr);

    // Shows the box as the splash window, painted at once, without waiting.
    void ShowAsSplash();
    // Shows the box modally with its web button and "&OK"; returns when it is closed.
    int ShowAsAboutBox();

    QLabel* AboutPicture;
    QLabel* NoticeLabel;
    QLabel* VersionLabel;
    QLabel* BrandLabel;
    QLabel* WebAddressLabel;
    TSimpleKelvraButton* WebButton;
    TKelvraButton* OKButton;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
