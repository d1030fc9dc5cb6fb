#include <QtTest>
class TKelvraProgress : public QObject {
    Q_OBJECT
};
QTEST_MAIN(TKelvraProgress)
#include "tst_KelvraProgress.moc"
