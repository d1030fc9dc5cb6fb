/*
 * Gives Qt's accessibility layer something to ask about the self-painted controls. Qt calls
 * skinFactory with an object, and the class of that object decides which interface wraps it. The
 * interfaces keep no copy of the control's data: a query reads the widget at that moment, and an
 * action goes back through the widget's own click() or moveTo(), as if the user had done it. News
 * travels the other way through the Notify functions, which a control calls after storing its new
 * state, because a client may answer the event by asking for that state at once.
 */
#include "KelvraAccessible.h"

#include "KelvraButtonBase.h"
#include "KelvraProgress.h"
#include "KelvraSlider.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeySequence>

namespace {

// Texts are tried in the order given, and one made only of spaces counts as empty. The winner
// comes back trimmed; if none qualifies the result is a null string.
QString firstNonEmpty(std::initializer_list<QString> texts) {
    for (const QString& text : texts)
        if (!text.trimmed().isEmpty())
            return text.trimmed();
    return QString();
}

// The push buttons and the on/off switches (a button the window marks checkable).
class SkinButtonAccessible : public QAccessibleWidget {
  public:
    explicit SkinButtonAccessible(KelvraButtonBase* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override {
        switch (kind) {
        case QAccessible::Name:
            // An explicitly set accessible name wins over the caption, and the tooltip is the last
            // resort, which is what names a picture button without either.
            return firstNonEmpty({button()->accessibleName(),
                                  KelvraAccessible::SpokenCaption(button()->caption()), button()->toolTip()});
        case QAccessible::Description: {
            const QString description = button()->accessibleDescription();
            if (!description.isEmpty())
                return description;
            // A picture button's hint says more than its short name; a caption's tooltip is not repeated.
            const QString hint = button()->toolTip();
            // When the tooltip already had to serve as the name, the description stays empty, so a
            // reader does not say the same words twice.
            return hint == text(QAccessible::Name) ? QString() : hint;
        }
        case QAccessible::Accelerator:
            // For the caption "&Record" this gives the platform's spelling of Alt+R; a caption
            // without a mark gives an empty string, which keyBindingsForAction tests for.
            return QKeySequence::mnemonic(button()->caption()).toString(QKeySequence::NativeText);
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // The checked flag is reported only for a switch, so a plain push button does not appear
        // as a toggle that is off.
        if (button()->isCheckable()) {
            state.checkable = true;
            state.checked = button()->checked();
        }
        state.defaultButton = button()->isDefault();
        return state;
    }

    // The button's own action comes first, followed by what QAccessibleWidget offers.
    QStringList actionNames() const override {
        QStringList names{button()->isCheckable() ? toggleAction() : pressAction()};
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        // Both names are accepted whatever kind of button this is, since both end in the same
        // click(). A disabled button swallows the action here instead of passing it to the base
        // class.
        if (action == pressAction() || action == toggleAction()) {
            if (button()->isEnabled())
                button()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    // Only the press and toggle actions have the accelerator as their key; other actions, and
    // captions without a mark, fall back to the base class.
    QStringList keyBindingsForAction(const QString& action) const override {
        const QString accelerator = text(QAccessible::Accelerator);
        if ((action == pressAction() || action == toggleAction()) && !accelerator.isEmpty())
            return {accelerator};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

  private:
    // The unchecked cast relies on skinFactory, which creates this class only after a qobject_cast
    // to KelvraButtonBase has succeeded. The casts in the slider and progress classes rest on the
    // same rule.
    KelvraButtonBase* button() const { return static_cast<KelvraButtonBase*>(object()); }
};

// Shared by the slider and the meters: a value between a minimum and a maximum.
class SkinValueAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    SkinValueAccessible(QWidget* control, QAccessible::Role role) : QAccessibleWidget(control, role) {}

    // Clients reach the value methods only through this call. The static_cast matters: the value
    // interface is the second base class, so its address differs from this, and a plain conversion
    // to void* would hand out the wrong pointer.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return firstNonEmpty({widget()->accessibleName(), widget()->toolTip()});
        // Goes through the virtual currentValue(), so the spoken value and the numeric one agree
        // in each subclass.
        if (kind == QAccessible::Value)
            return currentValue().toString();
        return QAccessibleWidget::text(kind);
    }
};

class SkinSliderAccessible : public SkinValueAccessible {
  public:
    explicit SkinSliderAccessible(TKelvraSlider* slider) : SkinValueAccessible(slider, QAccessible::Slider) {}

    QVariant currentValue() const override { return slider()->position(); }
    // A disabled slider ignores the request. moveTo() is used so that the slider itself carries
    // out the change.
    void setCurrentValue(const QVariant& value) override {
        if (slider()->isEnabled())
            slider()->moveTo(value.toInt());
    }
    QVariant maximumValue() const override { return slider()->max(); }
    QVariant minimumValue() const override { return slider()->min(); }
    QVariant minimumStepSize() const override { return slider()->lineSize(); }

    QStringList actionNames() const override {
        return QStringList{increaseAction(), decreaseAction()} + QAccessibleWidget::actionNames();
    }

    // One step is the slider's lineSize: at position 40 with a line size of 5, increase asks for
    // 45 and decrease for 35. Both go through setCurrentValue, which keeps the check for a
    // disabled slider in one place.
    void doAction(const QString& action) override {
        if (action == increaseAction())
            setCurrentValue(slider()->position() + slider()->lineSize());
        else if (action == decreaseAction())
            setCurrentValue(slider()->position() - slider()->lineSize());
        else
            QAccessibleWidget::doAction(action);
    }

  private:
    TKelvraSlider* slider() const { return static_cast<TKelvraSlider*>(object()); }
};

// Level meters and the progress bar of the file jobs: read-only percentages. The running marquee
// shows activity, not an amount, so it reports an empty range as a busy indicator does.
class SkinProgressAccessible : public SkinValueAccessible {
  public:
    explicit SkinProgressAccessible(TKelvraProgress* bar)
        : SkinValueAccessible(bar, QAccessible::ProgressBar) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        // The same marquee() test also sets value and maximum to 0, so the busy flag and the empty
        // range 0 to 0 appear and vanish together.
        state.busy = marquee();
        return state;
    }

    QVariant currentValue() const override { return marquee() ? 0 : bar()->progress(); }
    // The value interface requires this method; the empty body keeps the bar unchangeable, in line
    // with the readOnly state.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return marquee() ? 0 : 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

  private:
    TKelvraProgress* bar() const { return static_cast<TKelvraProgress*>(object()); }
    bool marquee() const { return bar()->progressType() == TKelvraProgressType::PING_PONG; }
};

// The class name Qt passes is ignored, as qobject_cast also accepts subclasses. A new interface
// belongs to Qt once returned.
QAccessibleInterface* skinFactory(const QString&, QObject* object) {
    if (auto* button = qobject_cast<KelvraButtonBase*>(object))
        return new SkinButtonAccessible(button);
    if (auto* slider = qobject_cast<TKelvraSlider*>(object))
        return new SkinSliderAccessible(slider);
    if (auto* bar = qobject_cast<TKelvraProgress*>(object))
        return new SkinProgressAccessible(bar);
    // A null result tells Qt that this factory does not handle the object, so it goes on to its
    // other factories and defaults.
    return nullptr;
}

} // namespace

namespace KelvraAccessible {

void InstallFactory() {
    // A function-local static is initialised once, so the lambda runs on the first call and later
    // calls, one per button made, do nothing.
    static const bool installed = [] {
        QAccessible::installFactory(skinFactory);
        return true;
    }();
    (void)installed;
}

QString SpokenCaption(const QString& caption) {
    QString spoken;
    spoken.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            // Skipping the mark and copying whatever follows handles both cases: "&R" yields "R"
            // and "&&" yields a single "&". A lone mark at the very end has nothing after it and
            // is dropped.
            ++i;
            if (i == caption.size())
                break;
        }
        spoken += caption[i];
    }
    // Also turns line breaks and runs of spaces into single spaces.
    return spoken.simplified();
}

void NotifyNameChanged(QWidget* control) {
    // Without an accessibility client there is nobody to tell, so the event is not even built.
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(control, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void NotifyCheckedChanged(QWidget* control) {
    if (!QAccessible::isActive())
        return;
    // These flags say which states changed, not their new values, so checked is set to true for
    // switching off as well. The client reads the new value from state(), which is why the control
    // must store it before calling this.
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(control, changed);
    QAccessible::updateAccessibility(&event);
}

void NotifyValueChanged(QWidget* control, int value) {
    if (!QAccessible::isActive())
        return;
    // Unlike the other two events, this one carries the new value itself.
    QAccessibleValueChangeEvent event(control, value);
    QAccessible::updateAccessibility(&event);
}

} // namespace KelvraAccessible
