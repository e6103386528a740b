#pragma once

class QWidget;

// The wheel over a control whose value it would step (a slider, a combo box, a spin box): the
// control takes the steps only while it has keyboard focus, which a click or Tab gives it.
// Without focus the wheel passes on to the widgets around it, so scrolling a pane stack never
// changes whatever control happens to pass under the pointer. GUI thread.
namespace HalvexWheelFocus {

// Puts inControl under that rule: its focus comes from clicks and Tab, never from the wheel, and
// a wheel event it gets without focus goes on to its parent. The kit's controls call this once
// for themselves (or for their inner slider).
void guard(QWidget* inControl);

} // namespace HalvexWheelFocus
