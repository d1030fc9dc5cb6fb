// TKelvraSlider: positions from clicks and drags (rounded half to even), keys, its events in
// order, the drawn groove, trail and knob, the tinted disabled look and the focus frame.

#include "ControlTesting.h"
#include "KelvraSlider.h"

#include <QtTest>

using namespace ControlTesting;

namespace {

// The form's colour has three different components, so a tint that mixed them up would show. The
// other colours are one for each part of the slider's picture.
const QColor FormColour(200, 100, 50);
const QColor Back(255, 255, 255);
const QColor Knob(250, 0, 250);
const QColor Trail(0, 0, 200);
const QColor Groove(128, 128, 128);

// A form of a known colour holding a 0..100 slider with a solid 10 x 20 knob on white.
struct Fixture {
    QWidget form;
    TKelvraSlider* slider;
    QStringList events;

    explicit Fixture(TKelvraSliderType type = TKelvraSliderType::H_SLIDER) {
        // The disabled look takes its tint from the form's window colour, so that colour is fixed
        // here instead of being left to the platform's palette.
        QPalette palette = form.palette();
        palette.setColor(QPalette::Window, FormColour);
        form.setPalette(palette);
        form.resize(300, 300);
        slider = new TKelvraSlider(&form);
        slider->setSliderType(type);
        // At 200 pixels long and with a range of 0..100, one step of the position is 2 pixels; the
        // tests count on this when they turn mouse points into positions.
        slider->resize(type == TKelvraSliderType::H_SLIDER ? QSize(200, 20) : QSize(20, 200));
        slider->setBackColor(Back);
        slider->setTrailColor(Trail);
        slider->setKnobPicture(type == TKelvraSliderType::H_SLIDER ? solid(10, 20, Knob)
                                                                   : solid(20, 10, Knob));
        // The mouse and change events are stored with the position read at that moment, so the
        // texts show both the order of the events and whether the position had already moved.
        // Scroll events keep the values they carry themselves.
        QObject::connect(slider, &TKelvraSlider::OnChange, [this] { log(QStringLiteral("change")); });
        QObject::connect(slider, &TKelvraSlider::OnMouseDown, [this] { log(QStringLiteral("down")); });
        QObject::connect(slider, &TKelvraSlider::OnMouseReleased,
                         [this] { log(QStringLiteral("released")); });
        QObject::connect(slider, &TKelvraSlider::OnKeyReleased,
                         [this] { events << QStringLiteral("key up"); });
        QObject::connect(slider, &TKelvraSlider::OnScroll, [this](int code, int position) {
            events << QStringLiteral("scroll %1 %2").arg(code).arg(position);
        });
    }

    // Asks the slider for its position while the signal is being sent, not afterwards; "down 0"
    // thus proves that the signal came before the click took effect.
    void log(const QString& what) { events << QStringLiteral("%1 %2").arg(what).arg(slider->position()); }
};

// Letters: k knob, t trail, g groove, . background.
const Legend Parts{{Knob, 'k'}, {Trail, 't'}, {Groove, 'g'}, {Back, '.'}};

QString row(const QImage& image, int y) {
    return rowLetters(image, y, Parts);
}

QString column(const QImage& image, int x) {
    return columnLetters(image, x, Parts);
}

} // namespace

class TestKelvraSlider : public QObject {
    Q_OBJECT

  private slots:
    void createdWithItsDefaults();
    void clickSetsPosition_data();
    void clickSetsPosition();
    void dragAndRelease();
    void dragPastTheEnd();
    void keys_data();
    void keys();
    void keyReleases_data();
    void keyReleases();
    void rightButtonOnlyReportsTheRelease();
    void settingPosition();
    void equalRangeKeepsTheKnob();
    void drawnGrooveTrailAndKnob_data();
    void drawnGrooveTrailAndKnob();
    void verticalGroove();
    void backgroundImageReplacesTheGroove();
    void transparentKnob();
    void disabledLookIsTinted();
    void focusFrameAndBorder();
};

void TestKelvraSlider::createdWithItsDefaults() {
    TKelvraSlider slider;
    QCOMPARE(slider.sliderType(), TKelvraSliderType::H_SLIDER);
    QCOMPARE(slider.position(), 0);
    QCOMPARE(slider.min(), 0);
    QCOMPARE(slider.max(), 100);
    QCOMPARE(slider.lineSize(), 1);
    QCOMPARE(slider.pageSize(), 2);
    QVERIFY(slider.showTrail() && !slider.showBorder() && !slider.knobTransparent() && !slider.tabStop());
    QCOMPARE(slider.trailColor(), QColor(0, 0, 0));
}

// The position is max x at / 200, with halves going to the even neighbour: pixel 1 gives 0.5 and
// becomes 0, pixel 3 gives 1.5 and becomes 2, pixel 5 gives 2.5 and becomes 2.
void TestKelvraSlider::clickSetsPosition_data() {
    QTest::addColumn<TKelvraSliderType>("type");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("percent");
    const auto H = TKelvraSliderType::H_SLIDER;
    QTest::newRow("a quarter") << H << 100 << 50 << 25 << 25;
    QTest::newRow("the start") << H << 100 << 0 << 0 << 0;
    QTest::newRow("the last pixel: 99.5 rounds to 100") << H << 100 << 199 << 100 << 100;
    QTest::newRow("0.5 rounds to 0") << H << 100 << 1 << 0 << 0;
    QTest::newRow("1.5 rounds to 2") << H << 100 << 3 << 2 << 2;
    QTest::newRow("2.5 rounds to 2") << H << 100 << 5 << 2 << 2;
    // The percentage comes from the mouse point, not from the rounded position: pixel 50 of 200 is
    // 25 %, while position 2 of 10 would make 20.
    QTest::newRow("range 0..10: 2.5 rounds to 2") << H << 10 << 50 << 2 << 25;
    QTest::newRow("range 0..1000: percent 25.5 rounds to 26") << H << 1000 << 51 << 255 << 26;
    // A vertical slider counts from the top down, so pixel 150 of 200 is position 75 and not 25.
    QTest::newRow("vertical: from the top") << TKelvraSliderType::V_SLIDER << 100 << 150 << 75 << 75;
}

void TestKelvraSlider::clickSetsPosition() {
    QFETCH(TKelvraSliderType, type);
    QFETCH(int, max);
    QFETCH(int, at);
    QFETCH(int, position);
    QFETCH(int, percent);
    Fixture f(type);
    f.slider->setMax(max);
    // The fixed coordinate, 10, is the middle of the 20-pixel thickness; the other one runs along
    // the slider.
    const QPoint point = type == TKelvraSliderType::H_SLIDER ? QPoint(at, 10) : QPoint(10, at);
    mouse(*f.slider, QEvent::MouseButtonPress, point);
    QCOMPARE(f.slider->position(), position);
    QCOMPARE(f.slider->percent(), percent);
    QCOMPARE(f.events, QStringList{QStringLiteral("down 0")}); // no change event before the release
}

void TestKelvraSlider::dragAndRelease() {
    Fixture f;
    // Keyboard focus needs an active window, so the form is shown and activated before the press
    // that should take it.
    QVERIFY(showActive(f.form));
    mouse(*f.slider, QEvent::MouseButtonPress, QPoint(20, 10));
    QVERIFY2(f.slider->hasFocus(), "a press takes the focus");
    // Pixel 100 gives position 50. The next two moves, to 150 and 160, would give 75 and 80, but
    // one has both buttons held and the other only the right one, so neither counts.
    mouse(*f.slider, QEvent::MouseMove, QPoint(100, 10), Qt::NoButton, Qt::LeftButton);
    mouse(*f.slider, QEvent::MouseMove, QPoint(150, 10), Qt::NoButton, Qt::LeftButton | Qt::RightButton);
    mouse(*f.slider, QEvent::MouseMove, QPoint(160, 10), Qt::NoButton, Qt::RightButton);
    QCOMPARE(f.slider->position(), 50); // moves count only with the left button alone
    // The release reports the position of the last move, then takes the release point.
    mouse(*f.slider, QEvent::MouseButtonRelease, QPoint(120, 10));
    // All three release events still carry 50, with scroll before change. The release point, pixel
    // 120, becomes position 60 only after they have been sent, and no further change event tells
    // of it.
    QCOMPARE(f.events, (QStringList{QStringLiteral("down 0"), QStringLiteral("scroll 4 50"),
                                    QStringLiteral("change 50"), QStringLiteral("released 50")}));
    QCOMPARE(f.slider->position(), 60);

    // The left button is given as held, yet the move is ignored: it is the press on the slider
    // that starts a drag, not the button state of a move.
    mouse(*f.slider, QEvent::MouseMove, QPoint(30, 10), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(f.slider->position(), 60); // no longer captured
}

void TestKelvraSlider::dragPastTheEnd() {
    Fixture f;
    mouse(*f.slider, QEvent::MouseButtonPress, QPoint(150, 10));
    // Pixel 260 lies past the 200-pixel slider and is held at the maximum; -40 below is held at 0
    // in the same way. The second move still counts after the focus has been taken away, so losing
    // the focus does not end the drag.
    mouse(*f.slider, QEvent::MouseMove, QPoint(260, 10), Qt::NoButton, Qt::LeftButton);
    focus(*f.slider, false); // no dotted focus frame over the knob
    QCOMPARE(f.slider->position(), 100);
    QCOMPARE(f.slider->percent(), 100);
    // Row 2 lies above the groove and the trail, so the knob is the one thing drawn there on the
    // background.
    QCOMPARE(row(render(*f.slider), 2).right(10), run('k', 10)); // the knob at W - knob width
    mouse(*f.slider, QEvent::MouseMove, QPoint(-40, 10), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(f.slider->position(), 0);
    QCOMPARE(row(render(*f.slider), 2).left(10), run('k', 10));
}

void TestKelvraSlider::keys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("lineSize");
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<int>("to");
    // Page Up and Up lower the position and Page Down and Down raise it, as fits a vertical slider
    // that counts from the top.
    QTest::newRow("Page Up") << int(Qt::Key_PageUp) << 50 << 1 << 2 << 48;
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 50 << 1 << 2 << 52;
    QTest::newRow("End") << int(Qt::Key_End) << 50 << 1 << 2 << 100;
    QTest::newRow("Home") << int(Qt::Key_Home) << 50 << 1 << 2 << 0;
    QTest::newRow("Left") << int(Qt::Key_Left) << 50 << 1 << 2 << 49;
    QTest::newRow("Up") << int(Qt::Key_Up) << 50 << 1 << 2 << 49;
    QTest::newRow("Right") << int(Qt::Key_Right) << 50 << 1 << 2 << 51;
    QTest::newRow("Down") << int(Qt::Key_Down) << 50 << 1 << 2 << 51;
    QTest::newRow("LineSize 5") << int(Qt::Key_Right) << 50 << 5 << 2 << 55;
    QTest::newRow("PageSize 20") << int(Qt::Key_PageUp) << 50 << 1 << 20 << 30;
    // 99 + 2 would be 101 and stops at 100; in the next row 0 - 1 stops at 0.
    QTest::newRow("clamped at the end") << int(Qt::Key_PageDown) << 99 << 1 << 2 << 100;
    QTest::newRow("clamped at the start") << int(Qt::Key_Left) << 0 << 1 << 2 << 0;
}

void TestKelvraSlider::keys() {
    QFETCH(int, key);
    QFETCH(int, from);
    QFETCH(int, lineSize);
    QFETCH(int, pageSize);
    QFETCH(int, to);
    Fixture f;
    f.slider->setPosition(from);
    f.slider->setLineSize(lineSize);
    f.slider->setPageSize(pageSize);
    QTest::keyPress(f.slider, Qt::Key(key));
    QCOMPARE(f.slider->position(), to);
    QCOMPARE(f.slider->percent(), to);
    // A key sends change before scroll, the reverse of a mouse release, and both carry the new
    // position. They are sent even when the position stays the same, as in the row that presses
    // Left at 0. The setters above add nothing to the list.
    QCOMPARE(f.events,
             (QStringList{QStringLiteral("change %1").arg(to), QStringLiteral("scroll 4 %1").arg(to)}));

    // A key with no meaning for the slider moves nothing and sends nothing. The list is emptied
    // first so that the events of the key above do not count.
    f.events.clear();
    QTest::keyPress(f.slider, Qt::Key_A);
    QCOMPARE(f.slider->position(), to);
    QCOMPARE(f.events, QStringList());
}

void TestKelvraSlider::keyReleases_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("autoRepeat");
    QTest::addColumn<bool>("reported");
    QTest::newRow("a letter") << int(Qt::Key_A) << false << true;
    QTest::newRow("an arrow") << int(Qt::Key_Left) << false << true;
    QTest::newRow("a repeated arrow") << int(Qt::Key_Left) << true << false;
    // The first entry names std::pair so that the type of the list can be deduced; the others are
    // converted to it. None of these keys may report its release.
    for (const auto& [name, key] : {std::pair{"Tab", Qt::Key_Tab},
                                    {"Enter", Qt::Key_Return},
                                    {"Shift", Qt::Key_Shift},
                                    {"Ctrl", Qt::Key_Control},
                                    {"Escape", Qt::Key_Escape}})
        QTest::newRow(name) << int(key) << false << false;
}

void TestKelvraSlider::keyReleases() {
    QFETCH(int, key);
    QFETCH(bool, autoRepeat);
    QFETCH(bool, reported);
    Fixture f;
    // The event is built by hand because it has to carry the auto-repeat flag. sendEvent delivers
    // it at once, so it can live on the stack.
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(f.slider, &release);
    QCOMPARE(f.events.count(QStringLiteral("key up")), reported ? 1 : 0);
}

void TestKelvraSlider::rightButtonOnlyReportsTheRelease() {
    Fixture f;
    f.slider->setPosition(30);
    // Pixel 150 would be position 75 for the left button. With the right button the press sends
    // nothing and the release sends its own event alone, without scroll or change.
    mouse(*f.slider, QEvent::MouseButtonPress, QPoint(150, 10), Qt::RightButton);
    mouse(*f.slider, QEvent::MouseButtonRelease, QPoint(150, 10), Qt::RightButton);
    QCOMPARE(f.events, QStringList{QStringLiteral("released 30")});
    QCOMPARE(f.slider->position(), 30);
}

void TestKelvraSlider::settingPosition() {
    Fixture f;
    f.slider->setPosition(30);
    QCOMPARE(f.slider->percent(), 30);
    // A value outside the range is refused and the old position stays, unlike keys and drags,
    // which stop at the nearer end.
    f.slider->setPosition(150);
    QCOMPARE(f.slider->position(), 30);
    f.slider->setPosition(-1);
    QCOMPARE(f.slider->position(), 30);
    QCOMPARE(f.events, QStringList()); // setting the position sends no event

    f.slider->setMax(200); // the percent follows at the next position change only
    QCOMPARE(f.slider->percent(), 30);
    // 150 was refused above but lies inside the new range of 0..200, and 150 / 200 gives 75 %.
    f.slider->setPosition(150);
    QCOMPARE(f.slider->percent(), 75);
}

void TestKelvraSlider::equalRangeKeepsTheKnob() {
    Fixture f;
    f.slider->setPosition(30);
    const QString before = row(render(*f.slider), 2);
    // With both ends at 40 the range has no length, so no percentage can be worked out from it.
    // The position is still accepted, as both ends belong to the range, but the percentage stays
    // at 30 and the knob, which follows it, stays where it was.
    f.slider->setMin(40);
    f.slider->setMax(40);
    f.slider->setPosition(40);
    QCOMPARE(f.slider->position(), 40);
    QCOMPARE(f.slider->percent(), 30);
    QCOMPARE(row(render(*f.slider), 2), before);
}

void TestKelvraSlider::drawnGrooveTrailAndKnob_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("showTrail");
    QTest::addColumn<int>("knobLeft");
    // 200 x 20: grey line at row 8, white at row 11, the trail in rows 9 and 10 up to the knob.
    QTest::newRow("30 %") << 30 << true << 55;
    QTest::newRow("30 %, no trail") << 30 << false << 55;
    QTest::newRow("0: knob kept inside") << 0 << true << 0;
    QTest::newRow("100: knob kept inside") << 100 << true << 190;
}

void TestKelvraSlider::drawnGrooveTrailAndKnob() {
    QFETCH(int, position);
    QFETCH(bool, showTrail);
    QFETCH(int, knobLeft);
    Fixture f;
    f.slider->setShowTrail(showTrail);
    f.slider->setPosition(position);
    const QImage shown = render(*f.slider);
    const QString knob = run('k', 10);
    const int after = 200 - knobLeft - 10;
    QCOMPARE(row(shown, 2), run('.', knobLeft) + knob + run('.', after));
    // The grey line goes on past both sides of the knob, while the trail in the rows below stops
    // at the knob's left edge.
    QCOMPARE(row(shown, 8), run('g', knobLeft) + knob + run('g', after));
    const QString inside = run(showTrail ? 't' : '.', knobLeft) + knob + run('.', after);
    QCOMPARE(row(shown, 9), inside);
    QCOMPARE(row(shown, 10), inside);
    // Samples the white line at the far right, or at the far left when the knob covers the last
    // pixel.
    QCOMPARE(at(shown, knobLeft + 10 < 200 ? 199 : 0, 11), QColor(Qt::white));
}

void TestKelvraSlider::verticalGroove() {
    // The same sums as for the horizontal slider: the knob covers rows 55 to 64 and 135 rows are
    // left below it.
    Fixture f(TKelvraSliderType::V_SLIDER);
    f.slider->setPosition(30);
    const QImage shown = render(*f.slider);
    // 20 x 200: grey column 8, white column 11, trail in columns 9 and 10 from the top to the knob at 55.
    QCOMPARE(column(shown, 8), run('g', 55) + run('k', 10) + run('g', 135));
    QCOMPARE(column(shown, 9), run('t', 55) + run('k', 10) + run('.', 135));
    QCOMPARE(column(shown, 2), run('.', 55) + run('k', 10) + run('.', 135));
    QCOMPARE(at(shown, 11, 199), QColor(Qt::white));
}

void TestKelvraSlider::backgroundImageReplacesTheGroove() {
    Fixture f;
    // The picture has the background colour, so rows 8 and 11 come out plain only if the grey and
    // white lines are left out. The trail moves from rows 9 and 10 to rows 1 and 2.
    f.slider->setBackGroundImage(solid(4, 4, Back));
    f.slider->setPosition(30);
    const QImage shown = render(*f.slider);
    const QString plain = run('.', 55) + run('k', 10) + run('.', 135);
    QCOMPARE(row(shown, 0), plain);
    QCOMPARE(row(shown, 1), run('t', 55) + run('k', 10) + run('.', 135)); // the trail along the top
    QCOMPARE(row(shown, 2), run('t', 55) + run('k', 10) + run('.', 135));
    QCOMPARE(row(shown, 8), plain);
    QCOMPARE(row(shown, 11), plain);
}

void TestKelvraSlider::transparentKnob() {
    Fixture f;
    f.slider->setShowTrail(false);
    // At position 50 the knob begins in column 95, so column 96 falls in the green margin of the
    // picture and column 98 in its coloured core. Making the knob transparent must remove the
    // margin and keep the core.
    f.slider->setKnobPicture(keyedGlyph(10, Qt::green, Knob));
    f.slider->setPosition(50);
    QCOMPARE(at(render(*f.slider), 96, 1), QColor(Qt::green));
    f.slider->setKnobTransparent(true);
    const QImage shown = render(*f.slider);
    QCOMPARE(at(shown, 96, 1), Back);
    QCOMPARE(at(shown, 98, 4), Knob);
}

void TestKelvraSlider::disabledLookIsTinted() {
    Fixture f;
    f.form.show(); // rendering a hidden widget resizes it, which would hide a stale cached look
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));
    f.slider->setPosition(30);
    f.slider->setEnabled(false);
    QImage shown = render(*f.slider);
    // White: grey level 240; the grey line: 179; each times the form colour / 255.
    QCOMPARE(at(shown, 120, 2), QColor(188, 94, 47));
    QCOMPARE(at(shown, 120, 8), QColor(140, 70, 35));

    QCOMPARE(at(shown, 60, 2), QColor(158, 79, 39)); // the knob: grey level 202

    f.slider->setPosition(80); // the tinted look follows changes made while disabled
    shown = render(*f.slider);
    // The knob has moved from columns 55..64 to 155..164, so column 60 shows background again and
    // column 160 the knob.
    QCOMPARE(at(shown, 60, 2), QColor(188, 94, 47));
    QCOMPARE(at(shown, 160, 2), QColor(158, 79, 39));

    // Pixel 20 would give position 10 and Home would give 0. A disabled slider keeps its 80 and
    // sends nothing, although setPosition still moved it above.
    mouse(*f.slider, QEvent::MouseButtonPress, QPoint(20, 10));
    mouse(*f.slider, QEvent::MouseButtonRelease, QPoint(20, 10));
    QTest::keyPress(f.slider, Qt::Key_Home);
    QCOMPARE(f.slider->position(), 80);
    QCOMPARE(f.events, QStringList());

    f.slider->setEnabled(true);
    QCOMPARE(at(render(*f.slider), 120, 2), Back);

    TKelvraSlider standalone; // not on a form: plain grey
    standalone.setBackColor(Back);
    standalone.setEnabled(false);
    QCOMPARE(at(render(standalone), 120, 2), QColor(240, 240, 240));
}

void TestKelvraSlider::focusFrameAndBorder() {
    Fixture f;
    f.slider->setShowTrail(false);
    f.slider->setPosition(50);
    focus(*f.slider, true);
    QImage shown = render(*f.slider);
    // Dotted: every other pixel of the edge inverted.
    QCOMPARE(at(shown, 120, 0), QColor(Qt::black));
    QCOMPARE(at(shown, 121, 0), Back);
    QCOMPARE(at(shown, 0, 10), QColor(Qt::black));
    QCOMPARE(at(shown, 0, 9), Back);

    focus(*f.slider, false);
    QCOMPARE(at(render(*f.slider), 120, 0), Back);

    f.slider->setShowBorder(true);
    shown = render(*f.slider);
    // (121, 0) and (0, 9) are points that the dotted frame leaves alone, so black there proves a
    // solid line. The other two points cover the right and bottom edges.
    for (const QPoint p : {QPoint(121, 0), QPoint(199, 5), QPoint(121, 19), QPoint(0, 9)})
        QCOMPARE(at(shown, p.x(), p.y()), QColor(Qt::black));
}

QTEST_MAIN(TestKelvraSlider)
#include "tst_KelvraSlider.moc"
