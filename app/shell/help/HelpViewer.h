#pragma once

// The program's help: a folder "help" of HTML pages in the program's folder, one page per help
// context ("context-<n>.html"), a contents page ("index.html") and an index of keywords
// ("keywords.html"), read in the program's own viewer. The viewer follows links between the
// pages and never fetches anything from the network; a link to a web site goes to the desktop's
// browser.

#include <QDialog>
#include <QString>

class QTextBrowser;
class QUrl;
class TKelvraButton;

namespace help {

// The help contexts of the windows.
inline constexpr int kContexts[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                    16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 30, 31};
inline constexpr int kScheduleListWhatIsThis = 31;
inline constexpr int kRecordSourceHelp = 30;

QString HelpFolder(const QString& programFolder);
QString ContextPage(const QString& programFolder, int context);
QString ContentsPage(const QString& programFolder);
QString IndexPage(const QString& programFolder);

} // namespace help

class THelpViewer : public QDialog {
    Q_OBJECT
  public:
    explicit THelpViewer(const QString& programFolder, QWidget* parent = nullptr);

    // Shows a page of the help folder; false (and message 169) when it does not exist.
    bool ShowContext(int context);
    bool ShowContents();
    bool ShowIndex();

    QTextBrowser* HelpBrowser;
    TKelvraButton* BackButton;
    TKelvraButton* ForwardButton;
    TKelvraButton* ContentsButton;
    TKelvraButton* IndexButton;
    TKelvraButton* CloseButton;

  private:
    bool ShowPage(const QString& path);
    void FollowLink(const QUrl& link);

    QString programFolder_;
};
