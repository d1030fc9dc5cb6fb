// The main window as a screen reader and desktop automation see it: a walk of its accessibility
// tree finds every skinned control with its role, a name and the actions a user can take.
#include "KelvraButton.h"
#include "KelvraProgress.h"
#include "KelvraSlider.h"
#include "MainUnit.h"
#include "ShellTestSupport.h"
#include "SimpleKelvraButton.h"

#include <QAccessible>
#include <QSet>

namespace {

// One step of the walk. The interface pointer is not owned: Qt's accessibility layer keeps it.
struct Node {
    QAccessibleInterface* face;
    QString path; // the names from the window down, for the failure message
};

// Every node below `root`, depth first.
QList<Node> Walk(QAccessibleInterface* root) {
    // Walks with an explicit stack instead of recursion. The root itself is the first node of the
    // result.
    QList<Node> nodes;
    QList<Node> pending{{root, root->text(QAccessible::Name)}};
    while (!pending.isEmpty()) {
        const Node node = pending.takeLast();
        nodes.append(node);
        // Children are pushed last to first, because takeLast() pops from the end: for A, B, C the
        // stack gets C, B, A, and A is visited next. A null or invalid child is left out together
        // with what lies below it.
        for (int i = node.face->childCount() - 1; i >= 0; --i) {
            QAccessibleInterface* child = node.face->child(i);
            if (child && child->isValid()) {
                const QString name = child->text(QAccessible::Name);
                // An unnamed child shows up in the path under its object name, or as "?" when no
                // QObject stands behind it, so a failure message still tells where it sits.
                const QString label = !name.isEmpty()   ? name
                                      : child->object() ? child->object()->objectName()
                                                        : QStringLiteral("?");
                pending.append({child, node.path + " / " + label});
            }
        }
    }
    return nodes;
}

// qobject_cast gives null for a null pointer, so a node without a QObject counts as not skinned.
// The test below relies on this when it uses object() after the check.
bool IsSkinned(QObject* object) {
    return qobject_cast<KelvraButtonBase*>(object) || qobject_cast<TKelvraSlider*>(object) ||
           qobject_cast<TKelvraProgress*>(object);
}

// What a node of this role must offer; empty when it is fine.
QString Fault(QAccessibleInterface* face) {
    // A name made of blanks counts as missing, since a screen reader would have nothing to say.
    if (face->text(QAccessible::Name).trimmed().isEmpty())
        return QStringLiteral("has no name");
    const QStringList actions =
        face->actionInterface() ? face->actionInterface()->actionNames() : QStringList();
    switch (face->role()) {
    case QAccessible::Button:
        // Either action will do, because a switch may offer toggling in place of pressing.
        if (!actions.contains(QAccessibleActionInterface::pressAction()) &&
            !actions.contains(QAccessibleActionInterface::toggleAction()))
            return QStringLiteral("cannot be pressed");
        return QString();
    case QAccessible::Slider:
        if (!face->valueInterface())
            return QStringLiteral("has no value");
        if (!actions.contains(QAccessibleActionInterface::increaseAction()))
            return QStringLiteral("cannot be moved");
        return QString();
    case QAccessible::ProgressBar:
        return face->valueInterface() ? QString() : QStringLiteral("has no value");
    // A custom-painted widget without an accessible interface of its own gets Qt's generic role
    // and ends here, with the role's number in the message.
    default:
        return QStringLiteral("has the role %1 of a plain pane").arg(int(face->role()));
    }
}

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

  private slots:
    void everySkinnedControlHasRoleNameAndAction();
    void namesAndRolesOfTheMainControls_data();
    void namesAndRolesOfTheMainControls();

  private:
    void start();
    QWidget* find(const char* name) const;

    // Made by the first start() and shared by the later test functions and rows. They only read
    // from it, so their order does not matter.
    std::unique_ptr<TKelvraRecordMainForm> form_;
};

// Called at the top of both test functions; once the window exists it returns at once. A QVERIFY
// in here marks the running test as failed but returns from start() only.
void AccessibilityTest::start() {
    if (form_)
        return;
    form_ = std::make_unique<TKelvraRecordMainForm>(QStringLiteral(KR_TEST_LIBRARIES_DIR "/complete"));
    // Lives through start-up with nothing queued, so a modal dialog opened on the way is dismissed
    // instead of blocking the test.
    DialogDriver driver;
    QVERIFY(form_->InitApplicationAfterFormsCreation());
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

QWidget* AccessibilityTest::find(const char* name) const {
    return form_->findChild<QWidget*>(QLatin1String(name));
}

// Works in two directions. The walk first checks the skinned controls it meets and gathers their
// faults, so one run lists them together. The window's widgets are then compared with those met,
// which catches a control missing from the accessibility tree.
void AccessibilityTest::everySkinnedControlHasRoleNameAndAction() {
    start();
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(form_.get());
    QVERIFY(root);
    QSet<QObject*> reached;
    QStringList faults;
    for (const Node& node : Walk(root)) {
        if (!IsSkinned(node.face->object()))
            continue;
        reached.insert(node.face->object());
        if (const QString fault = Fault(node.face); !fault.isEmpty())
            faults << node.path + ": " + node.face->object()->objectName() + " " + fault;
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));

    // The walk reaches every skinned control of the window, visible or not.
    QStringList missed;
    for (QWidget* widget : form_->findChildren<QWidget*>())
        if (IsSkinned(widget) && !reached.contains(widget))
            missed << widget->objectName();
    QVERIFY2(missed.isEmpty(), qPrintable(missed.join(", ")));
    // If the window had no skinned controls, both lists would be empty and the checks above would
    // pass. This lower bound rules that out. The set counts a control once, even if the walk met
    // it twice.
    QVERIFY(reached.size() >= 24);
}

// A row holds a control's object name, its role as an int, the accessible name expected after
// start-up, and whether it is a checkable switch.
void AccessibilityTest::namesAndRolesOfTheMainControls_data() {
    QTest::addColumn<QString>("object");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("toggle");
    QTest::newRow("caption") << "AddScheduleButton" << int(QAccessible::Button) << "Add .." << false;
    QTest::newRow("long caption") << "StopScheduleRecordingButton" << int(QAccessible::Button)
                                  << "Stop all Schedules Now" << false;
    QTest::newRow("picture") << "StartPlaybackButton" << int(QAccessible::Button) << "Play" << false;
    QTest::newRow("picture stop") << "StopPlaybackButton" << int(QAccessible::Button) << "Stop" << false;
    QTest::newRow("link") << "RecordSourcePopupButton" << int(QAccessible::Button) << "Record Source"
                          << false;
    QTest::newRow("song grabber switch")
        << "SongGrabberEnableButton" << int(QAccessible::Button) << "Disabled" << true;
    QTest::newRow("gain switch") << "AutoGainButton" << int(QAccessible::Button) << "Automatic Gain Control"
                                 << true;
    QTest::newRow("position") << "PlaybackSlider" << int(QAccessible::Slider) << "Playback position" << false;
    QTest::newRow("volume") << "PlaybackVolumeSlider" << int(QAccessible::Slider) << "Playback volume"
                            << false;
    QTest::newRow("meter") << "LeftInstantRecLevel" << int(QAccessible::ProgressBar) << "Left level" << false;
}

void AccessibilityTest::namesAndRolesOfTheMainControls() {
    QFETCH(QString, object);
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(bool, toggle);
    start();
    // The temporary byte array lives until the end of this statement, so the pointer is valid
    // during the call.
    QWidget* widget = find(object.toLatin1().constData());
    QVERIFY(widget);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    QCOMPARE(int(face->role()), role);
    QCOMPARE(face->text(QAccessible::Name), name);
    QCOMPARE(bool(face->state().checkable), toggle);
    if (toggle) {
        // An unchecked cast: a row may set `toggle` only for a control derived from
        // KelvraButtonBase.
        auto* button = static_cast<KelvraButtonBase*>(widget);
        QCOMPARE(bool(face->state().checked), button->checked());
    }
    // Compared with the live widget and not with a fixed value, so a row holds whether its control
    // is enabled or not.
    QCOMPARE(bool(face->state().disabled), !widget->isEnabled());
}

// The test class sits in a source file, so its moc output has to be included by hand after it.
KR_QTEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
