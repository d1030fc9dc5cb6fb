// TKelvraButton: its three-part face in each look, greying, glyph and caption placement, and how
// mouse, keys, accelerators and the dialog result drive its clicks.

#include "ControlTesting.h"
#include "KelvraButton.h"

#include <QDialog>
#include <QtTest>

using namespace ControlTesting;

namespace {

// One flat colour for each of the three images that make up a look. With different colours a
// single pixel tells which image was drawn there.
struct Triplet {
    QColor left, middle, right;
};
// The nine colours of the three looks are all different, so a pixel identifies both look and part.
// The normal ones also enter the worked grey values in disabledFaceIsGreyed.
const Triplet NormalLook{QColor(200, 0, 0), QColor(0, 150, 0), QColor(0, 0, 200)};
const Triplet HighLook{QColor(250, 200, 0), QColor(0, 200, 200), QColor(200, 0, 200)};
const Triplet DownLook{QColor(90, 0, 90), QColor(20, 20, 20), QColor(0, 90, 90)};
// The face for caption and glyph tests. Greyed it becomes 126: 60 * (765 - 120) / 300 = 129, and
// 255 - 129 = 126.
const QColor Face(40, 40, 40);

// Relies on the left, middle and right image of a look being consecutive in the enum, with first
// naming the left one. The middle is only 4 pixels wide whatever the button's width, so the button
// has to fill the space between the caps from it.
void setTriplet(TKelvraButton& button, int first, const Triplet& look, int capWidth) {
    button.setImage(TKelvraButton::Image(first), solid(capWidth, 25, look.left));
    button.setImage(TKelvraButton::Image(first + 1), solid(4, 25, look.middle));
    button.setImage(TKelvraButton::Image(first + 2), solid(capWidth, 25, look.right));
}

// The default cap of 10 stays below a fifth of a default button (75 / 5 = 15), so the caps keep
// their width and the middle covers x 10 to 64.
void skin(TKelvraButton& button, int capWidth = 10) {
    setTriplet(button, TKelvraButton::NormalLeftImage, NormalLook, capWidth);
    setTriplet(button, TKelvraButton::HighLeftImage, HighLook, capWidth);
    setTriplet(button, TKelvraButton::DownLeftImage, DownLook, capWidth);
}

// All nine images one colour, so captions and glyphs stand out.
void plainSkin(TKelvraButton& button) {
    for (int i = 0; i < TKelvraButton::ImageCount; ++i)
        button.setImage(TKelvraButton::Image(i), solid(6, 25, Face));
    // Fixed text colours keep the results independent of the platform's palette: white for the
    // normal caption, black for the disabled one.
    QPalette palette = button.palette();
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Dark, Qt::black);
    button.setPalette(palette);
}

// Renders the button afresh and reads the centre column in row 2, which is below the one-pixel
// focus frame and near the top edge, away from the caption.
QColor middleOf(TKelvraButton& button) {
    return at(render(button), button.width() / 2, 2);
}

QColor grey(int level) {
    return QColor(level, level, level);
}

} // namespace

// Each test builds its own button, so no state passes from one to the next. Most input goes
// straight to the button through the helpers and needs no window on screen; tests that depend on
// real focus or on accelerators call showActive first. A slot ending in _data supplies the rows
// for the slot of the same name.
class TestKelvraButton : public QObject {
    Q_OBJECT

  private slots:
    void createdWithItsDefaults();
    void missingImagePaintsNothing();
    void capsAreAFifthAtMost_data();
    void capsAreAFifthAtMost();
    void looks_data();
    void looks();
    void disabledFaceIsGreyed();
    void glyphPlacement_data();
    void glyphPlacement();
    void captionIsCutWithAnEllipsis();
    void captionMovesWhenPressedOrDisabled();
    void focusFrame();
    void mouseClicks_data();
    void mouseClicks();
    void releaseFocusesTheButton();
    void keys_data();
    void keys();
    void altAcceleratorClicks();
    void disabledButtonIgnoresInput();
    void modalResultClosesTheDialogBeforeOnClick();
    void affectOtherControlsRestylesSiblingsOnly();
};

void TestKelvraButton::createdWithItsDefaults() {
    TKelvraButton button;
    // Other tests rely on this size without setting it, among them the focus frame's corners and
    // the pixels read from the disabled face.
    QCOMPARE(button.size(), QSize(75, 25));
    QVERIFY(button.tabStop());
    QCOMPARE(button.focusColor(), QColor(0, 0, 255));
    QCOMPARE(button.glyphAlign(), TKelvraButtonGlyphAlign::GLEFT);
    QVERIFY(!button.cancel() && !button.isDefault() && !button.checked() && !button.onState());
}

void TestKelvraButton::missingImagePaintsNothing() {
    QWidget form;
    auto* button = new TKelvraButton(&form);
    skin(*button);
    button->setCaption(QStringLiteral("Record"));
    // The button is in its normal look and does not need this image at the moment. Its absence
    // must still suppress the whole painting, caption included.
    button->setImage(TKelvraButton::DownRightImage, QPixmap());
    // Nothing of its own: only the background it stands on.
    const QImage shown = render(*button);
    const QColor background = button->palette().color(QPalette::Window);
    // A null rectangle means that no pixel differs from the background.
    QCOMPARE(inkBox(shown, background, shown.rect()), QRect());
}

// The expected cap is the smaller of the image's width and a fifth of the button: 100 / 5 = 20
// cuts 30 to 20, 75 / 5 = 15 leaves 10 alone, and 42 / 5 gives 8 in whole numbers.
void TestKelvraButton::capsAreAFifthAtMost_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("capImage");
    QTest::addColumn<int>("cap");
    QTest::newRow("wide caps are cut to a fifth") << 100 << 30 << 20;
    QTest::newRow("narrow caps keep their width") << 75 << 10 << 10;
    QTest::newRow("a fifth rounds down") << 42 << 30 << 8;
}

void TestKelvraButton::capsAreAFifthAtMost() {
    QFETCH(int, width);
    QFETCH(int, capImage);
    QFETCH(int, cap);
    QWidget form;
    auto* button = new TKelvraButton(&form);
    skin(*button, capImage);
    button->resize(width, 25);
    const QImage shown = render(*button);
    const int y = 12;
    // Reads the pixels on both sides of each seam, so a cap one pixel too wide or too narrow
    // fails. With width 42 and cap 8, the left cap is 0 to 7, the middle 8 to 33 and the right cap
    // 34 to 41.
    QCOMPARE(at(shown, 0, y), NormalLook.left);
    QCOMPARE(at(shown, cap - 1, y), NormalLook.left);
    QCOMPARE(at(shown, cap, y), NormalLook.middle);
    QCOMPARE(at(shown, width - cap - 1, y), NormalLook.middle);
    QCOMPARE(at(shown, width - cap, y), NormalLook.right);
    QCOMPARE(at(shown, width - 1, y), NormalLook.right);
}

// The rows fix the order of precedence: pressed wins over OnState, OnState wins over normal, and
// hovering changes neither.
void TestKelvraButton::looks_data() {
    QTest::addColumn<bool>("onState");
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<QColor>("middle");
    QTest::newRow("normal") << false << false << false << NormalLook.middle;
    QTest::newRow("down") << false << true << false << DownLook.middle;
    QTest::newRow("hot: no hover look") << false << false << true << NormalLook.middle;
    QTest::newRow("lit by OnState") << true << false << false << HighLook.middle;
    QTest::newRow("lit and hot") << true << false << true << HighLook.middle;
    QTest::newRow("lit but pressed") << true << true << false << DownLook.middle;
}

void TestKelvraButton::looks() {
    QFETCH(bool, onState);
    QFETCH(bool, pressed);
    QFETCH(bool, hovered);
    QFETCH(QColor, middle);
    QWidget form;
    auto* button = new TKelvraButton(&form);
    skin(*button);
    button->setOnState(onState);
    if (hovered)
        enter(*button, QPoint(30, 10));
    if (pressed)
        mouse(*button, QEvent::MouseButtonPress, QPoint(30, 10));
    QCOMPARE(middleOf(*button), middle);
}

void TestKelvraButton::disabledFaceIsGreyed() {
    QWidget form;
    auto* button = new TKelvraButton(&form);
    skin(*button);
    // An almost white right cap brings in the case where the formula's result is replaced by 240.
    button->setImage(TKelvraButton::NormalRightImage, solid(10, 25, QColor(250, 250, 250)));
    button->setOnState(true); // a disabled button is composed from the normal images all the same
    button->setEnabled(false);
    const QImage shown = render(*button);
    // Strength 60: a = 60 * (765 - R - G - B) / 300, grey 255 - a, or 240 when a is 14 or less.
    QCOMPARE(at(shown, 2, 12), grey(142));  // (200, 0, 0): a = 113
    QCOMPARE(at(shown, 37, 12), grey(132)); // (0, 150, 0): a = 123
    QCOMPARE(at(shown, 72, 12), grey(240)); // (250, 250, 250): a = 3

    // The greyed face has already been painted once, so this also checks that a new image replaces
    // it while the button stays disabled.
    button->setImage(TKelvraButton::NormalMiddleImage, solid(4, 25, Qt::black));
    QCOMPARE(middleOf(*button), grey(102)); // the darkest grey: a = 153

    // OnState was kept while the button was disabled, so enabling brings back the lit look and not
    // the normal one.
    button->setEnabled(true);
    QCOMPARE(middleOf(*button), HighLook.middle);
}

void TestKelvraButton::glyphPlacement_data() {
    QTest::addColumn<TKelvraButtonGlyphAlign>("align");
    QTest::addColumn<int>("glyphLeft");
    QTest::addColumn<int>("glyphRight");
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<bool>("onState");
    QTest::addColumn<QPoint>("core");
    QTest::addColumn<QColor>("colour");
    const QColor plain(255, 255, 0);
    const QColor high(0, 255, 255);
    // A 10-pixel glyph with a 6-pixel core 2 pixels in; GlyphTop is 3.
    QTest::newRow("left edge") << TKelvraButtonGlyphAlign::GLEFT << 5 << 0 << false << false << QPoint(7, 5)
                               << plain;
    // On the right, GlyphLeft counts from the right edge: 100 - 8 - 10 = 82 is the glyph's left
    // side, and its core starts 2 pixels further at 84.
    QTest::newRow("right edge, GlyphLeft 8 from it")
        << TKelvraButtonGlyphAlign::GRIGHT << 8 << 0 << false << false << QPoint(84, 5) << plain;
    QTest::newRow("GlyphRight has no effect")
        << TKelvraButtonGlyphAlign::GRIGHT << 8 << 30 << false << false << QPoint(84, 5) << plain;
    // The shift goes both right and down, from (7, 5) to (8, 6).
    QTest::newRow("pressed moves it by one")
        << TKelvraButtonGlyphAlign::GLEFT << 5 << 0 << true << false << QPoint(8, 6) << plain;
    QTest::newRow("OnState shows GlyphHigh")
        << TKelvraButtonGlyphAlign::GLEFT << 5 << 0 << false << true << QPoint(7, 5) << high;
}

void TestKelvraButton::glyphPlacement() {
    QFETCH(TKelvraButtonGlyphAlign, align);
    QFETCH(int, glyphLeft);
    QFETCH(int, glyphRight);
    QFETCH(bool, pressed);
    QFETCH(bool, onState);
    QFETCH(QPoint, core);
    QFETCH(QColor, colour);
    QWidget form;
    auto* button = new TKelvraButton(&form);
    plainSkin(*button);
    button->resize(100, 25);
    const QColor key(255, 0, 255);
    // The two glyphs differ only in their core colour, so the colour found tells which was drawn
    // and its position tells where.
    button->setGlyph(keyedGlyph(10, key, QColor(255, 255, 0)));
    button->setGlyphHigh(keyedGlyph(10, key, QColor(0, 255, 255)));
    button->setGlyphAlign(align);
    button->setGlyphLeft(glyphLeft);
    button->setGlyphRight(glyphRight);
    button->setGlyphTop(3);
    button->setOnState(onState);
    if (pressed)
        mouse(*button, QEvent::MouseButtonPress, QPoint(50, 10));
    const QImage shown = render(*button);
    // Grows into the bounding box of the core's pixels. It stays null if the colour is not found,
    // and then the comparison at the end fails.
    QRect drawn;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (at(shown, x, y) == colour)
                drawn |= QRect(x, y, 1, 1);
            QVERIFY2(at(shown, x, y) != key, "the glyph's key colour must be transparent");
        }
    }
    QCOMPARE(drawn, QRect(core, QSize(6, 6)));
}

void TestKelvraButton::captionIsCutWithAnEllipsis() {
    QWidget form;
    auto* button = new TKelvraButton(&form);
    plainSkin(*button);
    button->resize(90, 25);
    button->setGlyph(keyedGlyph(16, Qt::magenta, Qt::yellow));
    button->setGlyphLeft(4);
    const QString caption = QStringLiteral("Setting the Record Source");
    button->setCaption(caption);
    const QImage shown = render(*button);

    // The caption's room starts after the glyph: 16 + 4 pixels in, 70 pixels wide.
    const QString cut =
        QFontMetrics(button->font()).elidedText(caption, Qt::ElideRight, 70, Qt::TextShowMnemonic);
    // Makes sure that the caption is really too long for 70 pixels in the font at hand. Otherwise
    // the comparison below would prove nothing about cutting.
    QVERIFY(cut != caption && cut.endsWith(QChar(0x2026)));
    // A second button gets the text already cut, which fits and is not cut again. Equal pictures
    // then prove both the wording and the position of the caption, without depending on the shape
    // of the font.
    auto* reference = new TKelvraButton(&form);
    plainSkin(*reference);
    reference->resize(90, 25);
    reference->setGlyph(button->glyph());
    reference->setGlyphLeft(4);
    reference->setCaption(cut);
    QCOMPARE(shown, render(*reference));

    // The search starts at x 20 to leave out the glyph, which is ink against the face as well.
    const QRect ink = inkBox(shown, Face, QRect(20, 0, 70, 25));
    QVERIFY(!ink.isEmpty());
    QVERIFY(ink.right() < 90 && ink.left() >= 20);
}

void TestKelvraButton::captionMovesWhenPressedOrDisabled() {
    QWidget form;
    auto* button = new TKelvraButton(&form);
    plainSkin(*button);
    button->setCaption(QStringLiteral("OK"));
    const QRect normal = inkBox(render(*button), Face, button->rect());
    QVERIFY(!normal.isEmpty());

    mouse(*button, QEvent::MouseButtonPress, QPoint(10, 10));
    QCOMPARE(inkBox(render(*button), Face, button->rect()), normal.translated(1, 1));

    // The button is still pressed here. Disabling must cancel that shift, since the caption is
    // expected one pixel up and left of its normal place, not of its pressed one.
    button->setEnabled(false);
    const QImage disabled = render(*button);
    const QColor greyFace = grey(126); // (40, 40, 40) greyed
    QCOMPARE(at(disabled, 1, 1), greyFace);
    QCOMPARE(inkBox(disabled, greyFace, button->rect()), normal.translated(-1, -1));
    // The disabled caption is drawn in the button-shadow colour (black here), greyed: 102.
    QVERIFY(countInRow(disabled, normal.center().y() - 1, grey(102)) > 0);
}

void TestKelvraButton::focusFrame() {
    QWidget form;
    auto* button = new TKelvraButton(&form);
    skin(*button);
    button->setFocusColor(QColor(1, 2, 3));
    focus(*button, true);
    QImage shown = render(*button);
    // On a 75 by 25 button the last column is 74 and the last row 24. The point (37, 0) adds the
    // middle of the top edge, and the check at (37, 1) shows that the frame is one pixel thick.
    for (const QPoint corner : {QPoint(0, 0), QPoint(74, 0), QPoint(0, 24), QPoint(74, 24), QPoint(37, 0)})
        QCOMPARE(at(shown, corner.x(), corner.y()), QColor(1, 2, 3));
    QCOMPARE(at(shown, 37, 1), NormalLook.middle);

    // Losing the focus during a press must end the pressed look without any release, and take the
    // frame away with it.
    mouse(*button, QEvent::MouseButtonPress, QPoint(10, 10));
    focus(*button, false);
    QCOMPARE(button->look(), TKelvraButton::Look::Normal);
    QCOMPARE(at(render(*button), 37, 0), NormalLook.middle);
}

void TestKelvraButton::mouseClicks_data() {
    // Steps: p press, r release inside, R release outside, o move outside, i move inside, d double click.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<TKelvraButton::Look>("lookAfter");
    QTest::newRow("press and release") << "pr" << 1 << TKelvraButton::Look::Normal;
    // A release over the button is enough for a click, even if the button never saw the press.
    QTest::newRow("release after a press elsewhere") << "r" << 1 << TKelvraButton::Look::Normal;
    QTest::newRow("pressed only") << "p" << 0 << TKelvraButton::Look::Down;
    QTest::newRow("dragged off") << "po" << 0 << TKelvraButton::Look::Normal;
    QTest::newRow("dragged off and released outside") << "poR" << 0 << TKelvraButton::Look::Normal;
    QTest::newRow("dragged off and back, released over it") << "poir" << 1 << TKelvraButton::Look::Normal;
    // The double click event takes the place of the second press, so the release after it makes
    // the second click.
    QTest::newRow("double click clicks twice") << "prdr" << 2 << TKelvraButton::Look::Normal;
}

void TestKelvraButton::mouseClicks() {
    QFETCH(QString, steps);
    QFETCH(int, clicks);
    QFETCH(TKelvraButton::Look, lookAfter);
    QWidget form;
    auto* button = new TKelvraButton(&form);
    skin(*button);
    QSignalSpy clicked(button, &TKelvraButton::OnClick);
    const QPoint inside(30, 12);
    // The default button is 75 wide, so x 130 is well past its right edge.
    const QPoint outside(130, 12);
    for (const QChar step : steps) {
        switch (step.toLatin1()) {
        case 'p':
            mouse(*button, QEvent::MouseButtonPress, inside);
            break;
        case 'r':
            mouse(*button, QEvent::MouseButtonRelease, inside);
            break;
        case 'R':
            mouse(*button, QEvent::MouseButtonRelease, outside);
            break;
        case 'o':
            // A move event names no changed button; that the left one is still held is passed
            // separately.
            mouse(*button, QEvent::MouseMove, outside, Qt::NoButton, Qt::LeftButton);
            break;
        case 'i':
            mouse(*button, QEvent::MouseMove, inside, Qt::NoButton, Qt::LeftButton);
            break;
        case 'd':
            mouse(*button, QEvent::MouseButtonDblClick, inside);
            // Checked at once, because the release that follows sets the look back to normal and
            // would hide a missed press.
            QCOMPARE(button->look(), TKelvraButton::Look::Down);
            break;
        }
    }
    QCOMPARE(clicked.count(), clicks);
    QCOMPARE(button->look(), lookAfter);
}

void TestKelvraButton::releaseFocusesTheButton() {
    QWidget form;
    auto* other = new TKelvraButton(&form);
    auto* button = new TKelvraButton(&form);
    button->move(100, 0);
    // hasFocus() is true only in an active window, so the form must be shown and activated before
    // focus can be tested.
    QVERIFY(showActive(form));
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());

    mouse(*button, QEvent::MouseButtonPress, QPoint(10, 10));
    QVERIFY2(other->hasFocus(), "the press alone does not move the focus");
    // The focus moves on the release, so until then the old control keeps it and can still react
    // to losing it.
    mouse(*button, QEvent::MouseButtonRelease, QPoint(10, 10));
    QVERIFY(button->hasFocus());

    QSignalSpy clicked(other, &TKelvraButton::OnClick);
    // The right button is tried on the control without focus, so that a wrong focus change would
    // show as well as a wrong click.
    mouse(*other, QEvent::MouseButtonPress, QPoint(10, 10), Qt::RightButton);
    mouse(*other, QEvent::MouseButtonRelease, QPoint(10, 10), Qt::RightButton);
    QCOMPARE(clicked.count(), 0);
    QVERIFY(button->hasFocus());
}

void TestKelvraButton::keys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("clicks");
    QTest::newRow("Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << false << true;
    // The keypad's Enter arrives with its own modifier, which must not block the click as Shift
    // and Ctrl do.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << false
                                  << true;
    QTest::newRow("Space") << int(Qt::Key_Space) << Qt::KeyboardModifiers() << false << true;
    QTest::newRow("Escape on a Cancel button")
        << int(Qt::Key_Escape) << Qt::KeyboardModifiers() << true << true;
    QTest::newRow("Escape on another button")
        << int(Qt::Key_Escape) << Qt::KeyboardModifiers() << false << false;
    QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false
                                 << false;
    QTest::newRow("Ctrl+Space") << int(Qt::Key_Space) << Qt::KeyboardModifiers(Qt::ControlModifier) << false
                                << false;
    QTest::newRow("the accelerator letter alone")
        << int(Qt::Key_R) << Qt::KeyboardModifiers() << false << false;
}

void TestKelvraButton::keys() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, cancel);
    QFETCH(bool, clicks);
    QWidget form;
    auto* button = new TKelvraButton(&form);
    skin(*button);
    button->setCaption(QStringLiteral("&Record .."));
    button->setCancel(cancel);
    QVERIFY(showActive(form));
    button->setFocus();
    QList<TKelvraButton::Look> looksWhileClicking;
    // The look has to be recorded inside the handler, since it is back to normal when sendEvent
    // returns.
    connect(button, &TKelvraButton::OnClick, [&] { looksWhileClicking << button->look(); });

    // Only a press is sent, which shows that keys click on the press and need no release. Building
    // the event here also allows its accepted flag to be read afterwards.
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(button, &press);

    QCOMPARE(looksWhileClicking.count(), clicks ? 1 : 0);
    if (clicks)
        QCOMPARE(looksWhileClicking.first(), TKelvraButton::Look::Down); // pressed look during the click
    QCOMPARE(button->look(), TKelvraButton::Look::Normal);
    // The plain letter makes no click, yet it must be consumed and not passed on to the parent.
    if (key == Qt::Key_R)
        QVERIFY2(press.isAccepted(), "the accelerator letter is swallowed");
}

void TestKelvraButton::altAcceleratorClicks() {
    QWidget form;
    auto* button = new TKelvraButton(&form);
    auto* other = new TKelvraButton(&form);
    other->move(0, 40);
    button->setCaption(QStringLiteral("Kee&p"));
    QVERIFY(showActive(form));
    other->setFocus();
    QSignalSpy clicked(button, &TKelvraButton::OnClick);

    // The key goes to the focused control, not to the button with the accelerator, which has to be
    // found through the window.
    QTest::keyClick(other, Qt::Key_P, Qt::AltModifier);
    QCOMPARE(clicked.count(), 1);

    // A new caption must replace the accelerator. Alt+P no longer counts and Alt+R does, so two
    // keys raise the count only from 1 to 2.
    button->setCaption(QStringLiteral("&Record .."));
    QTest::keyClick(other, Qt::Key_P, Qt::AltModifier);
    QTest::keyClick(other, Qt::Key_R, Qt::AltModifier);
    QCOMPARE(clicked.count(), 2);

    // A hidden button must give up its accelerator, so the count stays at 2.
    button->hide();
    QTest::keyClick(other, Qt::Key_R, Qt::AltModifier);
    QCOMPARE(clicked.count(), 2);
}

void TestKelvraButton::disabledButtonIgnoresInput() {
    QWidget form;
    auto* button = new TKelvraButton(&form);
    skin(*button);
    button->setCaption(QStringLiteral("&Record"));
    QVERIFY(showActive(form));
    button->setEnabled(false);
    QSignalSpy clicked(button, &TKelvraButton::OnClick);
    // Mouse, Enter, accelerator and a direct click() are tried in turn, and a single count at the
    // end covers them all.
    mouse(*button, QEvent::MouseButtonPress, QPoint(10, 10));
    QCOMPARE(button->look(), TKelvraButton::Look::Normal);
    mouse(*button, QEvent::MouseButtonRelease, QPoint(10, 10));
    QTest::keyClick(button, Qt::Key_Return);
    QTest::keyClick(&form, Qt::Key_R, Qt::AltModifier);
    button->click();
    QCOMPARE(clicked.count(), 0);

    button->setEnabled(true);
    QCOMPARE(middleOf(*button), NormalLook.middle);
    // A lone release is enough to click, as in mouseClicks, and shows that input works again after
    // enabling.
    mouse(*button, QEvent::MouseButtonRelease, QPoint(10, 10));
    QCOMPARE(clicked.count(), 1);
}

void TestKelvraButton::modalResultClosesTheDialogBeforeOnClick() {
    QDialog dialog;
    auto* ok = new TKelvraButton(&dialog);
    ok->setModalResult(QDialog::Accepted);
    auto* other = new TKelvraButton(&dialog);
    other->move(0, 40);
    // show() returns at once, whereas exec() would hold the test in the dialog's own event loop.
    dialog.show();
    // Starts as true so that the last check also fails if OnClick is never emitted.
    bool visibleDuringClick = true;
    connect(ok, &TKelvraButton::OnClick, [&] { visibleDuringClick = dialog.isVisible(); });
    QSignalSpy otherClicked(other, &TKelvraButton::OnClick);

    other->click();
    QCOMPARE(otherClicked.count(), 1);
    QVERIFY2(dialog.isVisible(), "a button without a modal result leaves the dialog open");

    // The dialog is already hidden when OnClick runs, so a handler cannot count on it being open.
    ok->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY2(!visibleDuringClick, "the dialog's result is set before OnClick");
}

void TestKelvraButton::affectOtherControlsRestylesSiblingsOnly() {
    QWidget form;
    auto* source = new TKelvraButton(&form);
    auto* sibling = new TKelvraButton(&form);
    auto* panel = new QWidget(&form);
    // Its parent is the panel and not the form, so it is no sibling of the source although it
    // stands in the same window.
    auto* inPanel = new TKelvraButton(panel);
    for (auto* button : {source, sibling, inPanel})
        skin(*button);
    inPanel->move(0, 40);
    form.show(); // rendering a hidden widget resizes it, which would hide a stale cached look
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    sibling->setEnabled(false);
    render(*sibling); // caches its greyed face

    source->setAffectOtherControls(true);
    const QPixmap newMiddle = solid(4, 25, QColor(255, 255, 255));
    source->setImage(TKelvraButton::NormalMiddleImage, newMiddle);

    for (int i = 0; i < TKelvraButton::ImageCount; ++i)
        QCOMPARE(sibling->image(TKelvraButton::Image(i)).cacheKey(),
                 source->image(TKelvraButton::Image(i)).cacheKey());
    // White gives a = 60 * (765 - 765) / 300 = 0, which is in the range that turns into 240.
    QCOMPARE(middleOf(*sibling), grey(240)); // its greyed face follows the new images
    sibling->setEnabled(true);
    QCOMPARE(middleOf(*sibling), QColor(255, 255, 255));
    QCOMPARE(middleOf(*inPanel), NormalLook.middle);

    source->setAffectOtherControls(false);
    // With the switch off the change stays with the source. The sibling keeps the white middle it
    // was given before and does not fall back to its own.
    source->setImage(TKelvraButton::NormalMiddleImage, solid(4, 25, QColor(1, 1, 1)));
    QCOMPARE(middleOf(*sibling), QColor(255, 255, 255));
}

QTEST_MAIN(TestKelvraButton)
#include "tst_KelvraButton.moc"
