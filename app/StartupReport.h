#pragma once

class QWidget;

// For the start-up benchmark only: when VELNARO_REPORT_SHOWN names a file,
// the moment the window is first painted is written to it once, as
// "shown <CLOCK_MONOTONIC nanoseconds>\n". Without the variable nothing happens.
void ReportWhenShown(QWidget* window);
