#include <QtTest>
class TKelvraSlider : public QObject {
    Q_OBJECT
};
QTEST_MAIN(TKelvraSlider)
#include "tst_KelvraSlider.moc"
