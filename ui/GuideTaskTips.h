#pragma once

// The task list's tooltips tell what the guide has in a task's window: the
// programmes on its channel between its start and end are added below the
// cell's own tooltip when it is shown (nothing is read before a tooltip is
// asked for, so a long list costs nothing).

class QWidget;

void InstallGuideTaskTips(QWidget* mainWindow);

// The lines added for task row (1-based); empty when the guide has nothing.
class QString;
QString GuideTaskTipLines(int row);
