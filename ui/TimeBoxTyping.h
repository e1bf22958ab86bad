#pragma once

class QDateTimeEdit;

// Typing into a time box as in any desktop program. Qt's own box leaves the
// text cursor between the digits after a click, where typed digits are
// refused, and text typed over a full selection loses the hour. Here a click
// selects the part (hours, minutes, seconds) under it, so that digits typed
// replace it, typing over the whole text starts at its first part, and
// digits typed with the cursor in front of a part replace that part; the
// box's own rules then move on from part to part (also on a typed ":", but
// not twice where the box has just moved on by itself; the Shift pressed for
// the ":" counts for nothing).
void EnableTimeBoxTyping(QDateTimeEdit* box);
