// TSimpleKelvraButton: colour and image faces in each look, the tinted disabled face, glyph,
// arrow and caption placement, and its clicks from mouse and keys.

#include "ControlTesting.h"
#include "SimpleKelvraButton.h"

#include <QtTest>

using namespace ControlTesting;

namespace {

// Each look has a face colour of its own, so one pixel is enough to tell which look was drawn.
const QColor FormColour(200, 100, 50);
const QColor Up(250, 250, 250);
const QColor Over(0, 160, 0);
const QColor Pressed(0, 0, 160);

// A form of a known colour holding one colour-mode button 100 x 30.
struct Fixture {
    // The form owns the button and deletes it. Its window colour, set below, is what the disabled
    // face is tinted with.
    QWidget form;
    TSimpleKelvraButton* button;

    Fixture() {
        QPalette palette = form.palette();
        palette.setColor(QPalette::Window, FormColour);
        form.setPalette(palette);
        form.resize(300, 200);
        button = new TSimpleKelvraButton(&form);
        button->resize(100, 30);
        button->setUpColor(Up);
        button->setMouseOverColor(Over);
        button->setDownColor(Pressed);
        // The caption colour is fixed to black here; otherwise it would come from the platform's
        // palette and the expected caption pixels would differ between systems.
        QPalette text = button->palette();
        text.setColor(QPalette::ButtonText, Qt::black);
        button->setPalette(text);
    }
};

// Pixel (2, 2) lies inside the one-pixel frame and away from a centred caption, so it shows the
// bare face. A new picture is rendered at every call, so the result follows the button's present
// state.
QColor cornerInside(TSimpleKelvraButton& button) {
    return at(render(button), 2, 2);
}

} // namespace

class TestSimpleKelvraButton : public QObject {
    Q_OBJECT

  private slots:
    void createdWithItsDefaults();
    void colourLooks();
    void frames_data();
    void frames();
    void imageLooks_data();
    void imageLooks();
    void disabledFaceIsTinted();
    void disabledImageFaceNeedsTheUpImage();
    void glyphAndArrowPlacement_data();
    void glyphAndArrowPlacement();
    void captionPlacement();
    void captionIsCutWithAnEllipsis();
    void mouseClicks_data();
    void mouseClicks();
    void keyboardClickReportsShortcutPress();
    void focusMovingAwayReleasesThePressedLook();
    void disabledButtonIgnoresInput();
};

void TestSimpleKelvraButton::createdWithItsDefaults() {
    TSimpleKelvraButton button;
    QCOMPARE(button.size(), QSize(75, 25));
    QCOMPARE(button.upColor(), QColor(255, 255, 255));
    QCOMPARE(button.mouseOverColor(), QColor(192, 192, 192));
    QCOMPARE(button.downColor(), QColor(128, 128, 128));
    QCOMPARE(button.alignment(), Qt::AlignHCenter);
    QVERIFY(button.glyphTransparent() && button.glyphAllowed() && button.drawFocus());
    QVERIFY(!button.drawMouseOverRect());
    QVERIFY(button.tabStop());
}

void TestSimpleKelvraButton::colourLooks() {
    Fixture f;
    QCOMPARE(cornerInside(*f.button), Up);
    enter(*f.button, QPoint(5, 5));
    QCOMPARE(f.button->look(), TSimpleKelvraButton::Look::MouseOver);
    QCOMPARE(cornerInside(*f.button), Over);
    mouse(*f.button, QEvent::MouseButtonPress, QPoint(5, 5));
    QCOMPARE(cornerInside(*f.button), Pressed);
    enter(*f.button, QPoint(5, 5));
    QCOMPARE(f.button->look(), TSimpleKelvraButton::Look::Down); // entering keeps the pressed look
    // Leaving while the button is pressed goes straight to the up look, not to the mouse-over one.
    leave(*f.button);
    QCOMPARE(cornerInside(*f.button), Up);
}

void TestSimpleKelvraButton::frames_data() {
    QTest::addColumn<bool>("hover");
    QTest::addColumn<bool>("drawMouseOverRect");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<bool>("drawFocus");
    // The expected colour of the outermost pixels: that of the frame, or of the face where no
    // frame is drawn. The two frame colours must match those set in frames().
    QTest::addColumn<QColor>("edge");
    const QColor rect(10, 20, 30);
    const QColor focus(40, 50, 60);
    QTest::newRow("no frame") << false << true << false << true << Up;
    QTest::newRow("mouse-over frame") << true << true << false << true << rect;
    QTest::newRow("mouse over without its frame") << true << false << false << true << Over;
    QTest::newRow("focus frame") << false << false << true << true << focus;
    QTest::newRow("focus frame switched off") << false << false << true << false << Up;
    // Both frames lie on the same pixels, so one has to win: the focus frame is drawn over the
    // mouse-over frame.
    QTest::newRow("focus frame over the mouse-over frame") << true << true << true << true << focus;
}

void TestSimpleKelvraButton::frames() {
    QFETCH(bool, hover);
    QFETCH(bool, drawMouseOverRect);
    QFETCH(bool, focused);
    QFETCH(bool, drawFocus);
    QFETCH(QColor, edge);
    Fixture f;
    f.button->setMouseOverRectColor(QColor(10, 20, 30));
    f.button->setDrawMouseOverRect(drawMouseOverRect);
    f.button->setFocusColor(QColor(40, 50, 60));
    f.button->setDrawFocus(drawFocus);
    if (hover)
        enter(*f.button, QPoint(5, 5));
    if (focused)
        focus(*f.button, true);
    const QImage shown = render(*f.button);
    for (const QPoint p : {QPoint(0, 0), QPoint(99, 0), QPoint(0, 29), QPoint(99, 29), QPoint(50, 29)})
        QCOMPARE(at(shown, p.x(), p.y()), edge);
    // One pixel in from the corner the face is seen again, so the frame is one pixel thick.
    QCOMPARE(at(shown, 1, 1), hover ? Over : Up);
}

void TestSimpleKelvraButton::imageLooks_data() {
    QTest::addColumn<bool>("withMouseOverImage");
    QTest::addColumn<bool>("onState");
    QTest::addColumn<QString>("steps"); // e enter, p press
    QTest::addColumn<QColor>("face");
    // One grey for each image; the same values are used to build the images in imageLooks() and
    // must be kept in step with it.
    const QColor upImage(11, 11, 11), downImage(22, 22, 22), overImage(33, 33, 33), onImage(44, 44, 44);
    QTest::newRow("up") << true << false << "" << upImage;
    QTest::newRow("down") << true << false << "p" << downImage;
    QTest::newRow("mouse over") << true << false << "e" << overImage;
    // Without a mouse-over image the up image stays, not the mouse-over colour.
    QTest::newRow("mouse over without its image") << false << false << "e" << upImage;
    // The on image replaces both the up and the mouse-over image, but a press still shows the down
    // image.
    QTest::newRow("OnState") << true << true << "" << onImage;
    QTest::newRow("OnState under the mouse") << true << true << "e" << onImage;
    QTest::newRow("OnState pressed") << true << true << "p" << downImage;
}

void TestSimpleKelvraButton::imageLooks() {
    QFETCH(bool, withMouseOverImage);
    QFETCH(bool, onState);
    QFETCH(QString, steps);
    QFETCH(QColor, face);
    Fixture f;
    f.button->setButtonUpImage(solid(8, 8, QColor(11, 11, 11)));
    f.button->setButtonDownImage(solid(8, 8, QColor(22, 22, 22)));
    if (withMouseOverImage)
        f.button->setMouseOverImage(solid(8, 8, QColor(33, 33, 33)));
    // Set in every row, also where OnState is false, so those rows check as well that the image
    // alone does not change the face.
    f.button->setOnStateImage(solid(8, 8, QColor(44, 44, 44)));
    f.button->setOnState(onState);
    if (steps.contains(QLatin1Char('e')))
        enter(*f.button, QPoint(5, 5));
    if (steps.contains(QLatin1Char('p')))
        mouse(*f.button, QEvent::MouseButtonPress, QPoint(5, 5));
    const QImage shown = render(*f.button);
    QCOMPARE(at(shown, 2, 2), face);
    QCOMPARE(at(shown, 97, 27), face); // stretched over the whole button
}

void TestSimpleKelvraButton::disabledFaceIsTinted() {
    Fixture f;
    f.button->setEnabled(false);
    // White: grey level 240, so each component of the form colour times 240 / 255.
    QCOMPARE(cornerInside(*f.button), QColor(188, 94, 47));

    // Changed while the button is disabled, so a tinted face kept from before would show. 132 x
    // 200 / 255 = 103.5, 132 x 100 / 255 = 51.8 and 132 x 50 / 255 = 25.9; the fractions are cut
    // off.
    f.button->setUpColor(QColor(0, 150, 0)); // grey level 132
    QCOMPARE(cornerInside(*f.button), QColor(103, 51, 25));

    f.button->setEnabled(true);
    QCOMPARE(cornerInside(*f.button), QColor(0, 150, 0));

    // The caption: the grey of its colour at strength 80 (black: 51), one pixel up and left, tinted.
    QFont big = f.button->font();
    big.setPixelSize(22);
    big.setBold(true);
    f.button->setFont(big);
    f.button->setUpColor(Up);
    f.button->setCaption(QStringLiteral("HIH"));
    // The ink box is measured against the face colour, so the enabled picture is compared with Up
    // and the disabled one with the tinted face.
    const QRect enabledInk = inkBox(render(*f.button), Up, f.button->rect());
    f.button->setEnabled(false);
    const QImage disabled = render(*f.button);
    QCOMPARE(inkBox(disabled, QColor(188, 94, 47), f.button->rect()), enabledInk.translated(-1, -1));
    // Looks along the middle of the caption, one row higher than in the enabled picture because
    // the disabled caption is moved up by one.
    QVERIFY(countInRow(disabled, enabledInk.center().y() - 1, QColor(104, 52, 26)) > 0);

    TSimpleKelvraButton standalone; // not on a form: plain grey
    standalone.setEnabled(false);
    QCOMPARE(cornerInside(standalone), QColor(240, 240, 240));
}

void TestSimpleKelvraButton::disabledImageFaceNeedsTheUpImage() {
    Fixture f;
    // A down image alone is enough to end the colour face, but the disabled look is made from the
    // up image. Until there is one, nothing is drawn and the window colour shows through.
    f.button->setButtonDownImage(solid(8, 8, QColor(22, 22, 22)));
    f.button->setEnabled(false);
    // Read after disabling, because the colours a widget's palette gives follow its enabled state.
    const QColor background = f.button->palette().color(QPalette::Window);
    QCOMPARE(inkBox(render(*f.button), background, f.button->rect()), QRect());

    f.button->setButtonUpImage(solid(8, 8, QColor(255, 255, 255)));
    QCOMPARE(cornerInside(*f.button), QColor(188, 94, 47));
}

void TestSimpleKelvraButton::glyphAndArrowPlacement_data() {
    QTest::addColumn<TSimpleKelvraButtonGlyphAlign>("align");
    QTest::addColumn<bool>("onState");
    QTest::addColumn<bool>("withHigh");
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<QColor>("glyphColour");
    // The top left corner of the glyph's core, which is the glyph's own corner plus a 2-pixel
    // margin. For "left" that is 5 + 2 and 4 + 2.
    QTest::addColumn<QPoint>("glyphCore");
    const QColor plain(255, 255, 0), high(0, 255, 255);
    // A 10-pixel glyph (6-pixel core 2 in), GlyphLeft 5, GlyphTop 4, on a 100-pixel button.
    QTest::newRow("left") << TSimpleKelvraButtonGlyphAlign::GLEFT << false << true << false << plain
                          << QPoint(7, 6);
    // GlyphLeft counts from the right edge here: 100 - 5 - 10 = 85, and 87 with the margin.
    // Centred, the glyph begins at (100 - 10) / 2 = 45, so its core is at 47.
    QTest::newRow("right") << TSimpleKelvraButtonGlyphAlign::GRIGHT << false << true << false << plain
                           << QPoint(87, 6);
    QTest::newRow("top, centred") << TSimpleKelvraButtonGlyphAlign::GTOP << false << true << false << plain
                                  << QPoint(47, 6);
    // A pressed button moves the glyph by one pixel to the right and one down.
    QTest::newRow("pressed") << TSimpleKelvraButtonGlyphAlign::GLEFT << false << true << true << plain
                             << QPoint(8, 7);
    QTest::newRow("OnState with GlyphHigh")
        << TSimpleKelvraButtonGlyphAlign::GLEFT << true << true << false << high << QPoint(7, 6);
    // With no high glyph set, the on state falls back to the normal glyph instead of drawing none.
    QTest::newRow("OnState without GlyphHigh")
        << TSimpleKelvraButtonGlyphAlign::GLEFT << true << false << false << plain << QPoint(7, 6);
}

// Magenta is the key colour around all three glyphs, and yellow, cyan and red tell their cores
// apart. The arrow is 6 pixels wide with a margin of 1, which leaves a core of 4.
void TSimpleKelvraButtonGlyphAndArrow(Fixture& f, bool withHigh) {
    f.button->setGlyph(keyedGlyph(10, Qt::magenta, QColor(255, 255, 0)));
    if (withHigh)
        f.button->setGlyphHigh(keyedGlyph(10, Qt::magenta, QColor(0, 255, 255)));
    f.button->setGlyphArrow(keyedGlyph(6, Qt::magenta, QColor(255, 0, 0), 1));
    f.button->setGlyphLeft(5);
    f.button->setGlyphTop(4);
}

// Finds the smallest box around all pixels of exactly this colour. It begins as a null rectangle,
// which a union ignores, so the result is QRect() when the colour does not occur.
QRect boxOf(const QImage& image, QColor colour) {
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (at(image, x, y) == colour)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

void TestSimpleKelvraButton::glyphAndArrowPlacement() {
    QFETCH(TSimpleKelvraButtonGlyphAlign, align);
    QFETCH(bool, onState);
    QFETCH(bool, withHigh);
    QFETCH(bool, pressed);
    QFETCH(QColor, glyphColour);
    QFETCH(QPoint, glyphCore);
    Fixture f;
    TSimpleKelvraButtonGlyphAndArrow(f, withHigh);
    f.button->setGlyphAlign(align);
    f.button->setOnState(onState);
    if (pressed)
        mouse(*f.button, QEvent::MouseButtonPress, QPoint(50, 20));
    const QImage shown = render(*f.button);
    QCOMPARE(boxOf(shown, glyphColour), QRect(glyphCore, QSize(6, 6)));
    // The arrow: left at glyph left + glyph width + 1, top at glyph top + half the glyph height.
    const QPoint glyphAt = glyphCore - QPoint(2, 2);
    // The glyph is 10 wide and 10 high, so the arrow begins 11 to its right and 5 below its top;
    // the added 1 is the arrow's margin. For "left" the glyph is at (5, 4) and the arrow's core at
    // (17, 10).
    const QRect arrow(glyphAt + QPoint(11 + 1, 5 + 1), QSize(4, 4));
    // With the glyph on the right the arrow's core would cover columns 97 to 100 of a button that
    // ends at 99, so the part outside is cut from the expected box.
    QCOMPARE(boxOf(shown, QColor(255, 0, 0)), arrow.intersected(f.button->rect()));
    // Glyphs are transparent by default, so nothing of the key colour may be left in the picture.
    QCOMPARE(boxOf(shown, Qt::magenta), QRect());
}

void TestSimpleKelvraButton::captionPlacement() {
    Fixture f;
    f.button->resize(200, 30);
    f.button->setCaption(QStringLiteral("Record"));
    f.button->setAlignment(Qt::AlignLeft);
    const QRect plain = inkBox(render(*f.button), Up, f.button->rect());
    // Letters may begin a pixel or two in from their origin, depending on the font. The later
    // checks are measured from this value, so they do not depend on it.
    QVERIFY(plain.left() >= 0 && plain.left() <= 2);

    f.button->setTextOffsetX(30);
    QCOMPARE(inkBox(render(*f.button), Up, f.button->rect()).left(), plain.left() + 30);

    // A left glyph moves the caption by its width + GlyphLeft + 4.
    f.button->setGlyph(keyedGlyph(10, Qt::magenta, Qt::yellow));
    f.button->setGlyphLeft(5);
    // Hides the glyph but keeps its room: the caption still moves by 10 + 5 + 4 = 19, and with no
    // glyph drawn the ink box holds the caption alone.
    f.button->setGlyphAllowed(false);
    QCOMPARE(inkBox(render(*f.button), Up, f.button->rect()).left(), plain.left() + 30 + 19);

    // A top glyph puts the caption below it, centred in what is left.
    f.button->setTextOffsetX(0);
    f.button->setAlignment(Qt::AlignHCenter);
    f.button->resize(200, 60);
    // Measured in the new height with the glyph still on the left, so that the change of alignment
    // is the one thing that moves the caption down.
    const QRect beside = inkBox(render(*f.button), Up, f.button->rect());
    f.button->setGlyphAlign(TSimpleKelvraButtonGlyphAlign::GTOP);
    f.button->setGlyphTop(6);
    const QRect below = inkBox(render(*f.button), Up, f.button->rect());
    QVERIFY(qAbs(below.center().x() - 100) <= 1);
    // The caption's room loses the glyph's 10 + 6 pixels at its top: its centre moves down by 8.
    QVERIFY(qAbs(below.top() - beside.top() - 8) <= 1);
}

void TestSimpleKelvraButton::captionIsCutWithAnEllipsis() {
    Fixture f;
    f.button->setGlyph(keyedGlyph(12, Qt::magenta, Qt::yellow));
    f.button->setGlyphLeft(2);
    const QString caption = QStringLiteral("Setting the Record Source");
    f.button->setCaption(caption);
    // Room for the caption: 100 - (12 + 2 + 4) pixels.
    const QString cut =
        QFontMetrics(f.button->font()).elidedText(caption, Qt::ElideRight, 82, Qt::TextShowMnemonic);
    // Guards the test itself: were the caption to fit in the font in use, the comparison below
    // would prove nothing.
    QVERIFY(cut != caption && cut.endsWith(QChar(0x2026)));
    const QImage shown = render(*f.button);
    // The shortened text fits the room and is not cut again, so the button must draw the same
    // picture for it as for the full caption. Comparing whole images avoids having to read the
    // text back.
    f.button->setCaption(cut);
    QCOMPARE(shown, render(*f.button));
}

void TestSimpleKelvraButton::mouseClicks_data() {
    // Steps: p press, r release inside, R release outside, o move outside, i move inside, d double click.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("events"); // D mouse down, C click, U mouse up
    QTest::addColumn<TSimpleKelvraButton::Look>("lookAfter");
    QTest::newRow("press and release") << "pr"
                                       << "DCU" << TSimpleKelvraButton::Look::Up;
    // A release without a press on the button sends mouse up but no click.
    QTest::newRow("release after a press elsewhere") << "r"
                                                     << "U" << TSimpleKelvraButton::Look::Up;
    // Once the mouse is dragged off the look goes back to up, and a release out there sends
    // neither a click nor mouse up.
    QTest::newRow("dragged off") << "po"
                                 << "D" << TSimpleKelvraButton::Look::Up;
    QTest::newRow("dragged off, released outside") << "poR"
                                                   << "D" << TSimpleKelvraButton::Look::Up;
    // Coming back with the button held shows the mouse-over look, not the pressed one, yet the
    // press is remembered: in the next row the release still clicks.
    QTest::newRow("dragged off and back") << "poi"
                                          << "D" << TSimpleKelvraButton::Look::MouseOver;
    QTest::newRow("dragged off and back, released") << "poir"
                                                    << "DCU" << TSimpleKelvraButton::Look::Up;
    // The second press arrives as a double click. It shows the pressed look but sends no mouse
    // down, and its release sends mouse up without a second click.
    QTest::newRow("double click clicks once") << "prdr"
                                              << "DCUU" << TSimpleKelvraButton::Look::Up;
}

void TestSimpleKelvraButton::mouseClicks() {
    QFETCH(QString, steps);
    QFETCH(QString, events);
    QFETCH(TSimpleKelvraButton::Look, lookAfter);
    Fixture f;
    QString seen;
    connect(f.button, &TSimpleKelvraButton::OnButtonMouseDown, [&] { seen += QLatin1Char('D'); });
    connect(f.button, &TSimpleKelvraButton::OnClick, [&] { seen += QLatin1Char('C'); });
    connect(f.button, &TSimpleKelvraButton::OnButtonMouseUp, [&] { seen += QLatin1Char('U'); });
    // The outer point is beyond the 100-pixel button but at the same height, so it is the x
    // coordinate that decides.
    const QPoint inside(30, 12), outside(130, 12);
    for (const QChar step : steps) {
        switch (step.toLatin1()) {
        case 'p':
            mouse(*f.button, QEvent::MouseButtonPress, inside);
            QCOMPARE(f.button->look(), TSimpleKelvraButton::Look::Down);
            break;
        case 'r':
            mouse(*f.button, QEvent::MouseButtonRelease, inside);
            break;
        case 'R':
            mouse(*f.button, QEvent::MouseButtonRelease, outside);
            break;
        case 'o':
            mouse(*f.button, QEvent::MouseMove, outside, Qt::NoButton, Qt::LeftButton);
            break;
        case 'i':
            mouse(*f.button, QEvent::MouseMove, inside, Qt::NoButton, Qt::LeftButton);
            break;
        case 'd':
            mouse(*f.button, QEvent::MouseButtonDblClick, inside);
            QCOMPARE(f.button->look(), TSimpleKelvraButton::Look::Down);
            break;
        }
    }
    QCOMPARE(seen, events);
    QCOMPARE(f.button->look(), lookAfter);
}

void TestSimpleKelvraButton::keyboardClickReportsShortcutPress() {
    Fixture f;
    f.button->setCaption(QStringLiteral("Record &Source"));
    // A second button is needed to hold the focus, so that Alt+S can be tried while the captioned
    // button does not have it.
    auto* other = new TSimpleKelvraButton(&f.form);
    other->move(0, 100);
    QVERIFY(showActive(f.form));
    f.button->setFocus();
    QString seen;
    // The letter tells how the button looked while the click was sent: a capital C for the pressed
    // look, a small c for another. Comparing the string therefore checks the look as well as the
    // order.
    connect(f.button, &TSimpleKelvraButton::OnClick, [&] {
        seen +=
            f.button->look() == TSimpleKelvraButton::Look::Down ? QStringLiteral("C") : QStringLiteral("c");
    });
    connect(f.button, &TSimpleKelvraButton::OnShortcutPress, [&] { seen += QLatin1Char('S'); });

    QTest::keyClick(f.button, Qt::Key_Space);
    QCOMPARE(seen, QStringLiteral("CS")); // pressed look while clicking, then the shortcut report
    QCOMPARE(f.button->look(), TSimpleKelvraButton::Look::Up);

    // Without Alt the letter is an ordinary key, even with the focus on the button, and nothing is
    // added.
    QTest::keyClick(f.button, Qt::Key_S);
    QCOMPARE(seen, QStringLiteral("CS"));
    other->setFocus();
    QTest::keyClick(other, Qt::Key_S, Qt::AltModifier);
    QCOMPARE(seen, QStringLiteral("CSCS"));

    // The capital C shows that a click from the program passes through the pressed look as well;
    // no S follows it.
    f.button->click(); // from the program: no shortcut report
    QCOMPARE(seen, QStringLiteral("CSCSC"));
}

void TestSimpleKelvraButton::focusMovingAwayReleasesThePressedLook() {
    Fixture f;
    auto* other = new TSimpleKelvraButton(&f.form);
    other->move(0, 100);
    QVERIFY(showActive(f.form));
    // The button needs the focus first, or giving it to the other one would take nothing away. The
    // mouse is neither released nor moved off, so the look can change through the focus alone.
    f.button->setFocus();
    mouse(*f.button, QEvent::MouseButtonPress, QPoint(5, 5));
    QCOMPARE(f.button->look(), TSimpleKelvraButton::Look::Down);
    other->setFocus();
    QCOMPARE(f.button->look(), TSimpleKelvraButton::Look::Up);
}

void TestSimpleKelvraButton::disabledButtonIgnoresInput() {
    Fixture f;
    f.button->setCaption(QStringLiteral("&Go"));
    QVERIFY(showActive(f.form));
    // Disabled only after the form is shown and active, so that the keys below reach a window that
    // does take keyboard input.
    f.button->setEnabled(false);
    QSignalSpy clicked(f.button, &TSimpleKelvraButton::OnClick);
    QSignalSpy downs(f.button, &TSimpleKelvraButton::OnButtonMouseDown);
    enter(*f.button, QPoint(5, 5));
    mouse(*f.button, QEvent::MouseButtonPress, QPoint(5, 5));
    mouse(*f.button, QEvent::MouseButtonRelease, QPoint(5, 5));
    QTest::keyClick(f.button, Qt::Key_Return);
    // Sent to the form because the shortcut in the caption works for the whole window and not just
    // for the focused widget.
    QTest::keyClick(&f.form, Qt::Key_G, Qt::AltModifier);
    // A click from the program counts as input too: a disabled button must send nothing for it.
    f.button->click();
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(downs.count(), 0);
    QCOMPARE(f.button->look(), TSimpleKelvraButton::Look::Up);
}

QTEST_MAIN(TestSimpleKelvraButton)
#include "tst_SimpleKelvraButton.moc"
