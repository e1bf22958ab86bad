/*
 * Adds a repeat row to the task dialog and turns it into a weekday bit mask and back. The list and
 * the day toggles are the sole store of the choice: functions find them by object name and read
 * the mask from them when asked. InstallRepeatChoice has to run first, because most of the code
 * uses the controls without a null test. Opening a task goes through LoadRepeatChoice; at OK,
 * StoreRepeatChoice writes the mask and moves the times, and ConfirmTaskProblems checks a record
 * against the other tasks.
 */
#include "ui/Unit2Repeat.h"

#include "core/OleDate.h"
#include "core/RepeatSchedule.h"
#include "core/TaskCheck.h"
#include "core/TaskFile.h"
#include "core/TaskWindow.h"
#include "core/Texts.h"
#include "sched/TaskCheckContext.h"
#include "ui/Unit2.h"

#include "ui_Unit2.h"

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QToolButton>

#include <algorithm>
#include <vector>

namespace {

// The values are the list's indices, so their order must match the captions in
// LocalizeRepeatChoice.
enum RepeatItem { ItemOnce, ItemDaily, ItemMondayToFriday, ItemWeekly, ItemChosen };

constexpr int rowHeight = RepeatRowHeight;
// Day 0 of OLE dates. Counting from here gives the day number WeekdayBit takes: 1 January 1900, a
// Monday, is day 2.
const QDate oleEpoch(1899, 12, 30);

QComboBox* RepeatBox(const TForm2* form)
{
    return form->findChild<QComboBox*>(QStringLiteral("RepeatBox"));
}

QToolButton* DayBox(const TForm2* form, int day)
{
    return form->findChild<QToolButton*>(QStringLiteral("RepeatDay%1").arg(day));
}

// The weekday bit of the date box's day.
uint8_t DateBoxDay(const TForm2* form)
{
    return WeekdayBit(static_cast<double>(oleEpoch.daysTo(form->ui->DateTimePicker1->date())));
}

// Day n sets bit n - 1: Monday and Wednesday ticked give 1 + 4 = 5.
uint8_t DaysTicked(const TForm2* form)
{
    uint8_t mask = 0;
    for (int day = 1; day <= 7; ++day)
        if (QToolButton* box = DayBox(form, day); box && box->isChecked())
            mask |= static_cast<uint8_t>(1u << (day - 1));
    return mask;
}

// The day boxes show what the choice means; only "Chosen days" lets the user tick them.
void ShowDays(TForm2* form)
{
    const int item = RepeatBox(form)->currentIndex();
    const bool chosen = item == ItemChosen;
    // For chosen days the mask comes from the boxes themselves, so switching to that choice keeps
    // the ticks the previous one showed as a starting point.
    const uint8_t mask = chosen ? DaysTicked(form) : ChosenRepeatMask(form);
    for (int day = 1; day <= 7; ++day) {
        QToolButton* box = DayBox(form, day);
        box->setEnabled(chosen);
        box->setChecked(mask & (1u << (day - 1)));
    }
}

// The list where the other boxes begin, or after a longer label; the days as
// toggles side by side from there to the right margin.
void LayOutRepeatRow(TForm2* form)
{
    auto* label = form->findChild<QLabel*>(QStringLiteral("RepeatLabel"));
    QComboBox* list = RepeatBox(form);
    const int height = form->ui->DateTimePicker1->height();
    // Needs the label's final width, so the label must have been sized to its caption before.
    const int left = std::max(form->ui->DateTimePicker1->x(), label->x() + label->width() + 6);
    list->setGeometry(left, list->y(), 110, height);
    const int daysLeft = left + 116;
    // Whole pixels: with 176 left, each day gets 25, of which 2 are the gap, and the odd pixel
    // stays at the right.
    const int dayWidth = (form->width() - 8 - daysLeft) / 7;
    for (int day = 1; day <= 7; ++day)
        DayBox(form, day)->setGeometry(daysLeft + (day - 1) * dayWidth, list->y(), dayWidth - 2, height);
}

} // namespace

void InstallRepeatChoice(TForm2* form)
{
    Ui::TForm2* ui = form->ui.get();
    // Read before the buttons move, since the new row takes the place they leave.
    const int top = std::max(ui->Button2->y(), ui->Button3->y());
    for (QWidget* button : { static_cast<QWidget*>(ui->Button2), static_cast<QWidget*>(ui->Button3) })
        button->move(button->x(), button->y() + rowHeight);
    form->setFixedSize(form->width(), form->height() + rowHeight);

    auto* label = new QLabel(form);
    label->setObjectName(QStringLiteral("RepeatLabel"));
    auto* list = new QComboBox(form);
    list->setObjectName(QStringLiteral("RepeatBox"));
    // Empty entries fix the indices now; LocalizeRepeatChoice fills in the texts.
    for (int item = ItemOnce; item <= ItemChosen; ++item)
        list->addItem(QString());
    label->move(ui->Label2->x(), top + 4);
    list->move(ui->DateTimePicker1->x(), top);
    for (int day = 1; day <= 7; ++day) {
        auto* box = new QToolButton(form);
        box->setObjectName(QStringLiteral("RepeatDay%1").arg(day));
        box->setCheckable(true);
    }
    // Last in the tab order, after the audio track box.
    QWidget::setTabOrder(ui->ComboBox7, list);
    QWidget::setTabOrder(list, DayBox(form, 1));
    for (int day = 1; day < 7; ++day)
        QWidget::setTabOrder(DayBox(form, day), DayBox(form, day + 1));

    // Connected after the items and day boxes exist: adding the first item changes the index to 0,
    // and ShowDays would then have found no day boxes.
    QObject::connect(list, &QComboBox::currentIndexChanged, form, [form] { ShowDays(form); });
    // "Weekly" follows the date box's weekday.
    QObject::connect(ui->DateTimePicker1, &QDateEdit::dateChanged, form, [form] {
        if (RepeatBox(form)->currentIndex() == ItemWeekly)
            ShowDays(form);
    });
    LocalizeRepeatChoice(form);
    ShowDays(form);
}

void LocalizeRepeatChoice(TForm2* form)
{
    QComboBox* list = RepeatBox(form);
    // Without the row there is nothing to caption, so the call does nothing.
    if (!list)
        return;
    auto* label = form->findChild<QLabel*>(QStringLiteral("RepeatLabel"));
    label->setText(QString::fromStdString(Text("check.repeat_label")));
    label->adjustSize();
    // In the order of RepeatItem. Replacing the texts in place leaves the selected index alone, so
    // a language change keeps the user's choice.
    const char* items[] = { "check.repeat_once", "check.repeat_daily", "check.repeat_weekdays", "check.repeat_weekly",
        "check.repeat_chosen" };
    for (int item = ItemOnce; item <= ItemChosen; ++item)
        list->setItemText(item, QString::fromStdString(Text(items[item])));
    for (int day = 1; day <= 7; ++day)
        DayBox(form, day)->setText(QString::fromStdString(Text("check.day_" + std::to_string(day))));
    LayOutRepeatRow(form);
}

// The date box must already show the task's date. A mask of 4, Wednesday alone, loads as Weekly
// when that date is a Wednesday, and as Chosen days with Wednesday ticked when it is a Thursday.
void LoadRepeatChoice(TForm2* form, uint8_t mask)
{
    QComboBox* list = RepeatBox(form);
    // Bits outside the days would make the comparisons below fail.
    mask &= RepeatDaysMask;
    int item = ItemChosen;
    if (mask == RepeatOnce)
        item = ItemOnce;
    else if (mask == RepeatDaily)
        item = ItemDaily;
    else if (mask == RepeatMondayToFriday)
        item = ItemMondayToFriday;
    else if (mask == DateBoxDay(form))
        item = ItemWeekly;
    // Ticked before the index changes, because ShowDays reads the mask for chosen days back from
    // these boxes.
    if (item == ItemChosen)
        for (int day = 1; day <= 7; ++day)
            DayBox(form, day)->setChecked(mask & (1u << (day - 1)));
    list->setCurrentIndex(item);
    // Setting an index that is already current sends no signal, so the boxes are brought up to
    // date here as well.
    ShowDays(form);
}

uint8_t ChosenRepeatMask(const TForm2* form)
{
    switch (RepeatBox(form)->currentIndex()) {
    case ItemDaily:
        return RepeatDaily;
    case ItemMondayToFriday:
        return RepeatMondayToFriday;
    case ItemWeekly:
        return DateBoxDay(form);
    case ItemChosen:
        return DaysTicked(form);
    // Covers Once and also -1, a list with no selection.
    default:
        return RepeatOnce;
    }
}

// The record's StartTime and EndTime must be filled in before this call, as both are shifted from
// their present values.
void StoreRepeatChoice(const TForm2* form, TTaskRecord& task)
{
    const uint8_t mask = ChosenRepeatMask(form);
    SetRepeatMask(task, mask);
    const TDateTime start = FirstOccurrenceOnOrAfter(task.StartTime, mask);
    // The end moves first, while StartTime still holds the old value, so the length is kept:
    // Saturday 20:00 to 21:00 becomes Monday 20:00 to 21:00 for Monday to Friday.
    task.EndTime += start - task.StartTime;
    task.StartTime = start;
}

bool ConfirmTaskProblems(TForm2* form, const TTaskRecord& task, int row)
{
    // The list as it will be: the task in its row among the others.
    const int32_t count = std::max<int32_t>(TaskCount, row);
    // Rows count from 1, so one more element than count is copied. With three tasks and a new one
    // at row 4, elements 0 to 4 are copied and the last is overwritten. Working on a copy leaves
    // TaskTable unchanged whatever the user answers.
    std::vector<TTaskRecord> tasks(TaskTable.begin(), TaskTable.begin() + count + 1);
    tasks[static_cast<size_t>(row)] = task;
    const std::vector<TaskFinding> findings = CheckTask(tasks.data(), count, row, SchedulerTaskCheckOptions());
    if (!HasProblem(findings))
        return true;
    QStringList lines;
    // Once there is a problem, every finding is listed, notes included.
    for (const TaskFinding& f : findings)
        lines << QStringLiteral("\u2022 ") + QString::fromStdString(f.text);
    QString text = QString::fromStdString(Text("check.save_anyway", { lines.join(QLatin1Char('\n')).toStdString() }));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Velnaro"), text, QMessageBox::Yes | QMessageBox::No, form);
    box.setObjectName(QStringLiteral("TaskProblemsBox"));
    box.setTextFormat(Qt::PlainText); // names and addresses come from the user and the channel list
    // Enter and Escape both mean No, so saving despite problems takes a deliberate Yes.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
