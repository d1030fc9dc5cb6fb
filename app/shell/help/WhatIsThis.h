#pragma once

// "What is this": a popup menu on a control (right click, the menu key or Shift+F10) whose one
// item opens the help page of the control's help context.

#include <functional>

class QWidget;

namespace help {

void AttachWhatIsThis(QWidget* control, int context, const std::function<void(int)>& showContext);

} // namespace help
