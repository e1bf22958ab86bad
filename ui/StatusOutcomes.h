#pragma once

// The status cells' outcomes kept with their cells (they move with the rows
// when the list is sorted or a row deleted), so that a language switch says
// every one of them again: its words and its tooltip.

#include "sched/TaskOutcome.h"

class QTableWidget;
class QTableWidgetItem;

void KeepTaskOutcome(QTableWidgetItem* statusCell, const TaskOutcome& outcome);
void ForgetTaskOutcome(QTableWidgetItem* statusCell);
// Every kept outcome in the current interface language (column 4).
void RestateTaskOutcomes(QTableWidget* grid);
