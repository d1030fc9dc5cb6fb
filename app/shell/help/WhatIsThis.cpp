/*
 * Gives a control a context menu of its own whose single action calls back with the control's help
 * context number.
 */
#include "WhatIsThis.h"

#include <QMenu>
#include <QWidget>

namespace help {

void AttachWhatIsThis(QWidget* control, int context, const std::function<void(int)>& showContext) {
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    control->setProperty("helpContext", context);
    QObject::connect(control, &QWidget::customContextMenuRequested, control,
                     [control, context, showContext](const QPoint& at) {
                         // exec() returns only once the menu has closed, so the menu can live on
                         // the stack.
                         QMenu menu(control);
                         menu.setObjectName(QStringLiteral("WhatIsThisMenu"));
                         menu.addAction(QStringLiteral("What is this"), control,
                                        [context, showContext] { showContext(context); });
                         menu.exec(control->mapToGlobal(at));
                     });
}

} // namespace help
