// What screen readers and desktop automation get from the skinned controls: role, name, states,
// value and actions, and that acting through the accessibility interface works like a user.
#include "KelvraAccessible.h"
#include "KelvraButton.h"
#include "KelvraProgress.h"
#include "KelvraSlider.h"
#include "SimpleKelvraButton.h"
#include "SkinWidgets.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Questions the skinned controls through Qt's accessibility interfaces, as a screen reader does,
// and compares the answers with the widgets themselves. Three helpers fetch a widget's interface
// and its action and value parts. The tests read role, name, description and state from them, then
// act through them and watch the widget's signals and properties for the effect. The widgets live
// under a local window that is never shown, so nothing here depends on focus or on the layout.
QAccessibleInterface* Accessible(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget);
}

// Null both when the widget has no accessible interface and when that interface offers no actions,
// so one QVERIFY on the result covers both.
QAccessibleActionInterface* Actions(QWidget* widget) {
    QAccessibleInterface* face = Accessible(widget);
    return face ? face->actionInterface() : nullptr;
}

// Null in the same two cases as Actions, for controls without a value.
QAccessibleValueInterface* Value(QWidget* widget) {
    QAccessibleInterface* face = Accessible(widget);
    return face ? face->valueInterface() : nullptr;
}

} // namespace

// Qt Test runs every private slot as a test of its own. A slot ending in _data is not a test; it
// supplies the rows for the slot of the same name.
class ControlsAccessibilityTest : public QObject {
    Q_OBJECT

  private slots:
    void spokenCaption_data();
    void spokenCaption();
    void buttonsArePushButtonsNamedByTheirCaption();
    void pressActionClicksOnlyAnEnabledButton();
    void switchesAreToggleButtonsWithTheirState();
    void pictureButtonsHaveAShortNameAndTheHintAsDescription();
    void sliderReportsAndTakesItsValue();
    void metersAreReadOnlyProgressBars();
    void namesFollowCaptionChanges();
};

// Each row pairs a caption as written for the button with the text to be spoken. A single & only
// marks the shortcut letter and disappears.
void ControlsAccessibilityTest::spokenCaption_data() {
    // QFETCH finds the columns by these names, so they have to match the variables in the test.
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("accelerator") << "&Record .."
                                 << "Record ..";
    QTest::newRow("inside a word") << "R&emove"
                                   << "Remove";
    // The doubled mark stands for a real ampersand and becomes one; the single mark before the R
    // is dropped.
    QTest::newRow("doubled ampersand") << "Rock && &Roll"
                                       << "Rock & Roll";
    // Spaces that pad a caption on the button are not part of its name.
    QTest::newRow("padding") << "&Edit      "
                             << "Edit";
    // A mark with no letter after it is dropped as well.
    QTest::newRow("trailing mark") << "Odd&"
                                   << "Odd";
    QTest::newRow("none") << "Schedule Details"
                          << "Schedule Details";
}

void ControlsAccessibilityTest::spokenCaption() {
    QFETCH(QString, caption);
    QFETCH(QString, spoken);
    QCOMPARE(KelvraAccessible::SpokenCaption(caption), spoken);
}

// Both button classes have to look alike to a screen reader, so the common checks run through
// their base class and only the texts are compared one by one.
void ControlsAccessibilityTest::buttonsArePushButtonsNamedByTheirCaption() {
    QWidget window;
    TKelvraButton skinned(&window);
    skinned.setCaption(QStringLiteral("Stop all Schedules &Now"));
    skinned.setToolTip(QStringLiteral("Stops every schedule that records"));
    TSimpleKelvraButton link(&window);
    link.setCaption(QStringLiteral("Setting the &Record Source"));
    // The list type is spelled out because the two pointers have different types, from which no
    // common one would be deduced.
    for (KelvraButtonBase* button : std::initializer_list<KelvraButtonBase*>{&skinned, &link}) {
        QAccessibleInterface* face = Accessible(button);
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::Button);
        // Only switches may be checkable; a plain button that claimed to be would be announced
        // with an on or off state.
        QVERIFY(!face->state().checkable);
        QVERIFY(Actions(button));
        QVERIFY(Actions(button)->actionNames().contains(QAccessibleActionInterface::pressAction()));
        QCOMPARE(face->parent()->object(), &window);
    }
    QCOMPARE(Accessible(&skinned)->text(QAccessible::Name), QStringLiteral("Stop all Schedules Now"));
    // The caption already supplies the name, so the tool tip is free to serve as the description.
    QCOMPARE(Accessible(&skinned)->text(QAccessible::Description),
             QStringLiteral("Stops every schedule that records"));
    QCOMPARE(Accessible(&link)->text(QAccessible::Name), QStringLiteral("Setting the Record Source"));
    // The & before the R of "Record" makes the shortcut Alt+R. It is compared in native text
    // because its spelling differs between platforms.
    QCOMPARE(Actions(&link)->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
             QStringList{QKeySequence(Qt::ALT | Qt::Key_R).toString(QKeySequence::NativeText)});
}

// The disabled press comes first and the same spy counts both, so the final count of 1 also proves
// that the refused press was not delivered later.
void ControlsAccessibilityTest::pressActionClicksOnlyAnEnabledButton() {
    QWidget window;
    TKelvraButton skinned(&window);
    skinned.setCaption(QStringLiteral("&Add .."));
    TSimpleKelvraButton link(&window);
    link.setCaption(QStringLiteral("Record Source"));
    for (KelvraButtonBase* button : std::initializer_list<KelvraButtonBase*>{&skinned, &link}) {
        QSignalSpy clicks(button, &KelvraButtonBase::OnClick);
        button->setEnabled(false);
        QVERIFY(Accessible(button)->state().disabled);
        Actions(button)->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(clicks.count(), 0);
        button->setEnabled(true);
        QVERIFY(!Accessible(button)->state().disabled);
        Actions(button)->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(clicks.count(), 1);
    }
}

void ControlsAccessibilityTest::switchesAreToggleButtonsWithTheirState() {
    QWidget window;
    // Unlike the plain buttons, a toggle offers the toggle action and reports a checked state.
    TKelvraButton* toggle = KelvraSkin::MakeToggleButton(&window, QStringLiteral("Automatic &Gain Control"),
                                                         "AutoGain", KelvraSkin::Glyph::Check);
    // A disabled button ignores actions, so the switch has to be enabled before it can be toggled.
    toggle->setEnabled(true);
    // The window turns the switch on when it hears the click.
    connect(toggle, &KelvraButtonBase::OnClick, toggle, [toggle] { toggle->setChecked(!toggle->checked()); });
    // Fetched once and kept: the interface must read the state from the widget at each question,
    // not hold a copy.
    QAccessibleInterface* face = Accessible(toggle);
    QCOMPARE(face->role(), QAccessible::Button);
    QVERIFY(face->state().checkable);
    QVERIFY(!face->state().checked);
    QVERIFY(Actions(toggle)->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    // The action has to act as a click and leave the state to the OnClick handler. If it also
    // flipped the state itself, the two changes would cancel out and this check would fail.
    Actions(toggle)->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(face->state().checked);
    Actions(toggle)->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(!face->state().checked);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Automatic Gain Control"));
}

// These buttons carry a picture and no caption, so the spoken name depends on the glyph and the
// longer hint becomes the description.
void ControlsAccessibilityTest::pictureButtonsHaveAShortNameAndTheHintAsDescription() {
    const std::pair<KelvraSkin::Glyph, QString> pictures[] = {
        {KelvraSkin::Glyph::Play, "Play"},       {KelvraSkin::Glyph::Pause, "Pause"},
        {KelvraSkin::Glyph::Stop, "Stop"},       {KelvraSkin::Glyph::Rewind, "Rewind"},
        {KelvraSkin::Glyph::Forward, "Forward"}, {KelvraSkin::Glyph::Record, "Record"}};
    QWidget window;
    for (const auto& [glyph, name] : pictures) {
        // The hint differs from the short name, so a mix-up of name and description cannot pass.
        const QString hint = QStringLiteral("What the %1 button does").arg(name);
        TKelvraButton* button = KelvraSkin::MakeTransportButton(&window, "picture", glyph, hint);
        QCOMPARE(Accessible(button)->text(QAccessible::Name), name);
        QCOMPARE(Accessible(button)->text(QAccessible::Description), hint);
    }
    // A picture without a short name falls back to its hint.
    TKelvraButton* other = KelvraSkin::MakeTransportButton(&window, "other", KelvraSkin::Glyph::Help,
                                                           QStringLiteral("Open the help"));
    QCOMPARE(Accessible(other)->text(QAccessible::Name), QStringLiteral("Open the help"));
    // The hint already serves as the name; repeating it as the description would have it read out
    // twice.
    QCOMPARE(Accessible(other)->text(QAccessible::Description), QString());
}

// Values set through accessibility must obey the same rules as the user's own: refused while
// disabled, kept within 0 to 100 and announced by signals.
void ControlsAccessibilityTest::sliderReportsAndTakesItsValue() {
    QWidget window;
    TKelvraSlider* slider = KelvraSkin::MakeSlider(&window, TKelvraSliderType::V_SLIDER, "Volume",
                                                   QStringLiteral("Playback volume"));
    slider->setPosition(40);
    // The line size is both the reported minimum step and the distance of one increase or decrease
    // action.
    slider->setLineSize(5);
    QAccessibleInterface* face = Accessible(slider);
    QCOMPARE(face->role(), QAccessible::Slider);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Playback volume"));
    QAccessibleValueInterface* value = Value(slider);
    QVERIFY(value);
    QCOMPARE(value->currentValue().toInt(), 40);
    QCOMPARE(value->minimumValue().toInt(), 0);
    QCOMPARE(value->maximumValue().toInt(), 100);
    QCOMPARE(value->minimumStepSize().toInt(), 5);

    // The spies are created after the position was set up, so they count only what comes through
    // the accessibility interface.
    QSignalSpy changes(slider, &TKelvraSlider::OnChange);
    QSignalSpy scrolls(slider, &TKelvraSlider::OnScroll);
    value->setCurrentValue(70); // a disabled slider does not move
    QCOMPARE(slider->position(), 40);
    QCOMPARE(changes.count(), 0);

    // The refusal above depends on the slider not being enabled until here.
    slider->setEnabled(true);
    value->setCurrentValue(70);
    QCOMPARE(slider->position(), 70);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(scrolls.count(), 1);
    // The second argument of OnScroll is the new position.
    QCOMPARE(scrolls.last().at(1).toInt(), 70);
    // One step of 5 takes 70 to 75; the two decreases below then lead to 65.
    Actions(slider)->doAction(QAccessibleActionInterface::increaseAction());
    QCOMPARE(slider->position(), 75);
    Actions(slider)->doAction(QAccessibleActionInterface::decreaseAction());
    Actions(slider)->doAction(QAccessibleActionInterface::decreaseAction());
    QCOMPARE(slider->position(), 65);
    value->setCurrentValue(250); // clamped, as a key press is
    QCOMPARE(slider->position(), 100);
    QCOMPARE(face->text(QAccessible::Value), QStringLiteral("100"));
}

// A meter uses the progress bar role but is an output only, so it must say that it is read-only
// and also behave that way.
void ControlsAccessibilityTest::metersAreReadOnlyProgressBars() {
    QWidget window;
    TKelvraProgress* left = KelvraSkin::MakeLevelMeter(&window, "LeftLevel");
    TKelvraProgress* right = KelvraSkin::MakeLevelMeter(&window, "RightLevel");
    KelvraSkin::MeterPair(&window, left, right);
    QCOMPARE(Accessible(left)->text(QAccessible::Name), QStringLiteral("Left level"));
    QCOMPARE(Accessible(right)->text(QAccessible::Name), QStringLiteral("Right level"));
    QCOMPARE(Accessible(left)->role(), QAccessible::ProgressBar);
    QVERIFY(Accessible(left)->state().readOnly);
    left->setProgress(63);
    QCOMPARE(Value(left)->currentValue().toInt(), 63);
    QCOMPARE(Value(left)->maximumValue().toInt(), 100);
    // The call must be ignored quietly, leaving the 63 set by the program.
    Value(left)->setCurrentValue(10); // a meter shows, it takes nothing
    QCOMPARE(left->progress(), 63);

    TKelvraProgress marquee(&window);
    marquee.setAccessibleName(QStringLiteral("Converting"));
    // In this mode there is no known end, which is expressed by the busy state together with a
    // maximum of 0.
    marquee.setProgressType(TKelvraProgressType::PING_PONG);
    QVERIFY(Accessible(&marquee)->state().busy);
    QCOMPARE(Value(&marquee)->maximumValue().toInt(), 0);
}

// The interface is fetched before the changes and must follow them, as a screen reader may hold on
// to it while the window changes its captions.
void ControlsAccessibilityTest::namesFollowCaptionChanges() {
    QWidget window;
    TKelvraButton* toggle = KelvraSkin::MakeToggleButton(&window, QStringLiteral("Disab&led"), "Grabber",
                                                         KelvraSkin::Glyph::Cross);
    QAccessibleInterface* face = Accessible(toggle);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Disabled"));
    // The mark sits inside the word here, and the new name must come out without it.
    toggle->setCaption(QStringLiteral("Enab&led"));
    toggle->setChecked(true);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Enabled"));
    QVERIFY(face->state().checked);
    // An explicit accessible name wins over the caption.
    toggle->setAccessibleName(QStringLiteral("Song Grabber"));
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Song Grabber"));
}

// Supplies a main with the QApplication that widgets need. The moc file is included below because
// the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(ControlsAccessibilityTest)
#include "tst_ControlsAccessibility.moc"
