// TKelvraProgress: block progress, level meters with their falling marker, the marquee, the
// percentage text and the frame.

#include "ControlTesting.h"
#include "KelvraProgress.h"

#include <QtTest>

using namespace ControlTesting;

namespace {

// The three colours stand far apart, so a drawn pixel can be mapped to one letter. White is the
// control's own default text colour, in which the falling marker and the percentage text are
// expected; the other two are set by plain().
const QColor Back(0, 0, 160);
const QColor Lit(0, 200, 0);
const QColor White(255, 255, 255);

// A bare control: a solid block or meter picture on a plain background, no text, no frame.
void plain(TKelvraProgress& bar, TKelvraProgressType type, QSize size, int imageWidth) {
    // The picture's width is the length of one block in the NORMAL and PING_PONG tests, so the
    // tests choose the block size through imageWidth. Text and border are switched off here
    // because both default to on; a test that needs one must turn it on again after this call.
    bar.resize(size);
    bar.setProgressType(type);
    bar.setBackColor(Back);
    bar.setShowBorder(false);
    bar.setShowPercentage(false);
    bar.setProgressImage(solid(imageWidth, 4, Lit));
}

// Turns one pixel row into a string with a letter per pixel from left to right, so a whole
// expected picture can be written as run() pieces and compared at once.
QString columns(const QImage& image, int y) {
    return rowLetters(image, y, {{Lit, '#'}, {White, '|'}, {Back, '.'}});
}

// Reads one pixel column from top to bottom, so in a vertical meter the lit part stands at the end
// of the string.
QString rows(const QImage& image, int x) {
    return columnLetters(image, x, {{Lit, '#'}, {White, '|'}, {Back, '.'}});
}

} // namespace

class TestKelvraProgress : public QObject {
    Q_OBJECT

  private slots:
    void createdWithItsDefaults();
    void progressIsClamped_data();
    void progressIsClamped();
    void blocks_data();
    void blocks();
    void levelMeterMarkerFalls();
    void verticalLevelMeterMarkerFalls();
    void silentMeterDrawsNothing();
    void marqueeRunsAndWraps();
    void marqueeTimerRepaints();
    void percentageTextIsCentred();
    void borderAndBackgroundImage();
};

void TestKelvraProgress::createdWithItsDefaults() {
    TKelvraProgress bar;
    QCOMPARE(bar.progressType(), TKelvraProgressType::NORMAL);
    QCOMPARE(bar.progress(), 0);
    QVERIFY(bar.showPercentage() && bar.showBorder() && !bar.pingPongTimerEnabled());
    QCOMPARE(bar.gapBetweenBlocks(), 0);
    QCOMPARE(bar.countOfBlocks(), 1);
    QCOMPARE(bar.timerInterval(), 100u);
    QCOMPARE(bar.palette().color(QPalette::WindowText), QColor(Qt::white));
}

// Values outside 0..100 are pulled to the nearer end instead of being refused; 42 shows that a
// value in range passes unchanged.
void TestKelvraProgress::progressIsClamped_data() {
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("read");
    QTest::newRow("150") << 150 << 100;
    QTest::newRow("-5") << -5 << 0;
    QTest::newRow("42") << 42 << 42;
}

void TestKelvraProgress::progressIsClamped() {
    QFETCH(int, set);
    QFETCH(int, read);
    TKelvraProgress bar;
    bar.setProgress(set);
    QCOMPARE(bar.progress(), read);
}

void TestKelvraProgress::blocks_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("gap");
    QTest::addColumn<int>("progress");
    QTest::addColumn<QString>("expected");
    // 385 wide, 10-pixel blocks, gap 1, 50 %: 19.25 blocks. The first is 10 wide, the next 18
    // give up their first pixel to the gap, and a part block of 2 pixels follows after a gap.
    QString half = run('#', 10);
    // The lit part adds up to 10 + 18 x (1 + 9) + 1 + 2 = 193 pixels, close to half of 385
    // (192.5). The padding is worked out from the string's size, so the row stays 385 long.
    for (int i = 1; i < 19; ++i)
        half += QLatin1Char('.') + run('#', 9);
    half += QLatin1Char('.') + run('#', 2);
    half += run('.', 385 - half.size());
    QTest::newRow("385 px, 50 %") << 385 << 10 << 1 << 50 << half;
    QTest::newRow("empty at 0 %") << 60 << 10 << 1 << 0 << run('.', 60);
    QTest::newRow("full at 100 %, no gap") << 60 << 10 << 0 << 100 << run('#', 60);
    // 5 % of 100 pixels is half a block. The first block has no gap in front of it, so all 5
    // pixels are lit although a gap of 2 is set.
    QTest::newRow("a part block only") << 100 << 10 << 2 << 5 << run('#', 5) + run('.', 95);
    // 75 % of 40 pixels is 30, or three blocks. The gap is taken out of a block's own 10 pixels,
    // not added to them: 10, then 3 + 7 twice, then 10 pixels of background.
    QTest::newRow("gap 3") << 40 << 10 << 3 << 75
                           << run('#', 10) + run('.', 3) + run('#', 7) + run('.', 3) + run('#', 7) +
                                  run('.', 10);
}

void TestKelvraProgress::blocks() {
    QFETCH(int, width);
    QFETCH(int, block);
    QFETCH(int, gap);
    QFETCH(int, progress);
    QFETCH(QString, expected);
    TKelvraProgress bar;
    plain(bar, TKelvraProgressType::NORMAL, QSize(width, 12), block);
    bar.setGapBetweenBlocks(gap);
    bar.setProgress(progress);
    const QImage shown = render(bar);
    // The top and the bottom row of the 12-pixel bar must match, which shows that the 4-pixel-high
    // picture fills the full height.
    QCOMPARE(columns(shown, 0), expected);
    QCOMPARE(columns(shown, 11), expected);
}

void TestKelvraProgress::levelMeterMarkerFalls() {
    TKelvraProgress meter;
    plain(meter, TKelvraProgressType::LEVEL_METER, QSize(100, 6), 7);
    meter.setProgress(80);
    // At 100 pixels wide, one pixel stands for one percent: 80 lit columns, the marker in column
    // 80 and 19 left over. The level is not rounded to the 7-pixel picture, as 80 is no multiple
    // of 7.
    QCOMPARE(columns(render(meter), 3), run('#', 80) + '|' + run('.', 19));

    // The level drops: the marker stays one repaint at the old level, then follows.
    meter.setProgress(20);
    // Rendering moves the marker on, so two renders at an unchanged level give different pictures.
    // An extra render between these checks would break the second expectation.
    QCOMPARE(columns(render(meter), 3), run('#', 20) + run('.', 60) + '|' + run('.', 19));
    QCOMPARE(columns(render(meter), 3), run('#', 20) + '|' + run('.', 79));

    meter.setProgress(57); // rising: the marker is at the new level at once
    QCOMPARE(columns(render(meter), 0), run('#', 57) + '|' + run('.', 42));
    meter.setProgress(100);
    // At full level the marker would fall in column 100, one past the last column, so none is
    // seen.
    QCOMPARE(columns(render(meter), 5), run('#', 100));
}

void TestKelvraProgress::verticalLevelMeterMarkerFalls() {
    TKelvraProgress meter;
    plain(meter, TKelvraProgressType::LEVEL_METER_V, QSize(6, 100), 6);
    meter.setProgress(30);
    // The lit rows are the bottom 30; the marker line lies across the top one of them.
    QCOMPARE(rows(render(meter), 2), run('.', 70) + '|' + run('#', 29));
    meter.setProgress(10);
    // The marker is still in row 70 from level 30, while the lit rows are now 90 to 99. One
    // repaint later it lies across row 90, which leaves 9 lit rows below it.
    QCOMPARE(rows(render(meter), 2), run('.', 70) + '|' + run('.', 19) + run('#', 10));
    QCOMPARE(rows(render(meter), 2), run('.', 90) + '|' + run('#', 9));
}

void TestKelvraProgress::silentMeterDrawsNothing() {
    TKelvraProgress meter;
    plain(meter, TKelvraProgressType::LEVEL_METER, QSize(50, 6), 7);
    meter.setProgress(40);
    // The result is not checked: this repaint puts the marker at 40, so that there is an old
    // marker to be hidden when the level drops to 0. A drop to 20 would still show it for one
    // repaint.
    render(meter);
    meter.setProgress(0);
    QCOMPARE(columns(render(meter), 3), run('.', 50));
}

void TestKelvraProgress::marqueeRunsAndWraps() {
    TKelvraProgress bar;
    plain(bar, TKelvraProgressType::PING_PONG, QSize(100, 8), 10);
    bar.setGapBetweenBlocks(5);
    bar.setCountOfBlocks(2);
    bar.setTimerInterval(60000);                      // the ticks are the renders below
    QCOMPARE(columns(render(bar), 4), run('.', 100)); // the timer is off: only the background

    bar.setPingPongTimerEnabled(true);
    // Builds the expected row for two 10-pixel blocks, the second 10 + 5 pixels after the first.
    // Pixels past column 99 are dropped: from 90, the first block ends at the edge and the second,
    // at 105, is not seen.
    auto blocksAt = [](int first) {
        QString row = run('.', 100);
        for (const int left : {first, first + 15}) {
            for (int x = left; x < left + 10 && x < 100; ++x)
                row[x] = QLatin1Char('#');
        }
        return row;
    };
    // Each repaint draws two blocks and moves on by 2 x (10 + 5); at the end it starts again.
    for (const int first : {0, 30, 60, 90, 0, 30})
        QCOMPARE(columns(render(bar), 4), blocksAt(first));

    bar.setPingPongTimerEnabled(false);
    QCOMPARE(columns(render(bar), 4), run('.', 100));
}

void TestKelvraProgress::marqueeTimerRepaints() {
    TKelvraProgress bar;
    plain(bar, TKelvraProgressType::PING_PONG, QSize(100, 8), 10);
    bar.setTimerInterval(10);
    int paints = 0;
    // Counts the paint events on their way to the bar. Returning false lets them through; true
    // would swallow them and the bar would not be painted.
    struct PaintCounter : QObject {
        int* count;
        explicit PaintCounter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* event) override {
            *count += event->type() == QEvent::Paint;
            return false;
        }
    } counter(&paints);
    bar.installEventFilter(&counter);
    bar.show();
    // Qt sends no paint events to a window that is not on screen, so the count means something
    // only once it is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    bar.setPingPongTimerEnabled(true);
    QVERIFY(bar.pingPongTimerEnabled());
    // Taken after the window has been shown, so its first paints do not count towards the three
    // that the timer must cause.
    const int before = paints;
    QTRY_VERIFY(paints >= before + 3);
}

void TestKelvraProgress::percentageTextIsCentred() {
    TKelvraProgress bar;
    plain(bar, TKelvraProgressType::NORMAL, QSize(200, 30), 10);
    bar.setShowPercentage(true);
    // With a null picture no blocks are drawn, so the text is all that differs from the background
    // and its ink box can be measured.
    bar.setProgressImage(QPixmap());
    bar.setProgress(42);
    // Large bold strokes leave pixels of pure white even where the edges of the letters are
    // smoothed.
    QFont big = bar.font();
    big.setPixelSize(20);
    big.setBold(true);
    bar.setFont(big);
    const QImage shown = render(bar);
    const QRect text = inkBox(shown, Back, shown.rect());
    QVERIFY(!text.isEmpty());
    QVERIFY(qAbs(text.center().x() - 100) <= 2);
    QVERIFY(qAbs(text.center().y() - 15) <= 3);
    int white = 0;
    for (int y = text.top(); y <= text.bottom(); ++y)
        white += countInRow(shown, y, White);
    QVERIFY2(white > 0, "the text is drawn in the font colour, white");
    // "42 %" is wider than "4": the text is the number and the sign.
    QVERIFY(text.width() > QFontMetrics(bar.font()).horizontalAdvance(QStringLiteral("42")));

    bar.setShowPercentage(false);
    QCOMPARE(inkBox(render(bar), Back, shown.rect()), QRect());
}

void TestKelvraProgress::borderAndBackgroundImage() {
    TKelvraProgress bar;
    plain(bar, TKelvraProgressType::NORMAL, QSize(60, 10), 10);
    bar.setShowBorder(true);
    bar.setBackGroundImage(solid(3, 3, QColor(90, 90, 90)));
    const QImage shown = render(bar);
    // The four corners and a point in the middle of the bottom edge must be black. The pixels one
    // step further in show the background picture, so the frame is one pixel thick; progress is
    // still 0, so no block covers them.
    for (const QPoint p : {QPoint(0, 0), QPoint(59, 0), QPoint(0, 9), QPoint(59, 9), QPoint(30, 9)})
        QCOMPARE(at(shown, p.x(), p.y()), QColor(Qt::black));
    QCOMPARE(at(shown, 1, 1), QColor(90, 90, 90));
    QCOMPARE(at(shown, 58, 8), QColor(90, 90, 90));
}

QTEST_MAIN(TestKelvraProgress)
#include "tst_KelvraProgress.moc"
