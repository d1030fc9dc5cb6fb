#pragma once

// THelpTipForm, the quick-start guide: pages through the tips file "VMTips.ini" of the program's
// folder. The file's second line holds "=" and the page count; each page starts with a line
// holding "[TIP<n>]" and runs to the next such line; a line starting with "[/B]" is shown in bold.

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLabel;
class QTextEdit;
class TKelvraButton;

class THelpTipForm : public QDialog {
    Q_OBJECT
  public:
    explicit THelpTipForm(const QString& programFolder, QWidget* parent = nullptr);

    // Opens the guide at page 1 (not modal); false, showing nothing, when the tips file is
    // missing, holds no page count or its first page is empty.
    bool ShowQuickStartGuide();

    int Page() const { return page_; }
    int PageCount() const { return pageCount_; }
    void NextPage();
    void PreviousPage();

    QLabel* PageCaptionLabel;
    QLabel* PageLabel;
    QTextEdit* TipText;
    QCheckBox* DoNotShowCheckBox;
    TKelvraButton* BackButton;
    TKelvraButton* NextButton;
    TKelvraButton* CloseButton;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    bool ReadTips();
    // Shows page `page` (1-based); false when it has no lines.
    bool ShowPage(int page);

    QString tipsPath_;
    QStringList lines_;
    int page_ = 0;
    int pageCount_ = 0;
};
