#include "ui/Unit3Recordings.h"

#include "core/Settings.h"
#include "core/Texts.h"
#include "sched/Scheduler.h"
#include "ui/Unit3.h"

#include "ui_Unit3.h"

#include <QLabel>
#include <QSpinBox>

namespace {

constexpr int rowHeight = 32;
constexpr int boxWidth = 48;

QSpinBox* LimitBox(TForm3* form)
{
    return form->findChild<QSpinBox*>(QStringLiteral("RecordingLimitBox"));
}

} // namespace

void InstallRecordingLimitControls(TForm3* form)
{
    Ui::TForm3* ui = form->ui.get();
    // A row above the rule: the rule and the buttons move down, the dialog grows.
    const int top = form->AddRoomAboveRule(rowHeight);

    // In the columns of the rows above: the label at the left margin, the box below the lists.
    auto* label = new QLabel(form);
    label->setObjectName(QStringLiteral("RecordingLimitLabel"));
    label->setGeometry(ui->Label3->x(), top + 4, ui->ComboBox1->x() - ui->Label3->x() - 4, 13);
    auto* box = new QSpinBox(form);
    box->setObjectName(QStringLiteral("RecordingLimitBox"));
    box->setRange(1, MaxRecordingsLimit);
    box->setGeometry(ui->ComboBox1->x(), top, boxWidth, 21);
    label->setBuddy(box);
    auto* hint = new QLabel(form);
    hint->setObjectName(QStringLiteral("RecordingLimitHint"));
    const int hintLeft = box->x() + boxWidth + 6;
    hint->setGeometry(hintLeft, top + 4, form->width() - 7 - hintLeft, 13);

    // After the padding boxes when they are there, else after the last box of the rows above.
    QWidget* before = form->findChild<QWidget*>(QStringLiteral("EndLateBox"));
    QWidget::setTabOrder(before ? before : ui->CheckBox3, box);
    LocalizeRecordingLimitControls(form);
}

void LocalizeRecordingLimitControls(TForm3* form)
{
    const QString tip = QString::fromStdString(Text("settings.max_recordings_tip"));
    if (auto* label = form->findChild<QLabel*>(QStringLiteral("RecordingLimitLabel"))) {
        label->setText(QString::fromStdString(Text("settings.max_recordings")));
        label->setToolTip(tip);
    }
    if (auto* hint = form->findChild<QLabel*>(QStringLiteral("RecordingLimitHint"))) {
        hint->setText(QString::fromStdString(Text("settings.max_recordings_hint")));
        hint->setToolTip(tip);
    }
    if (QSpinBox* box = LimitBox(form))
        box->setToolTip(tip);
}

void LoadRecordingLimitBox(TForm3* form)
{
    LimitBox(form)->setValue(MaxRecordings);
}

void StoreRecordingLimitBox(TForm3* form)
{
    const int32_t before = MaxRecordings;
    MaxRecordings = LimitBox(form)->value();
    // A task that waits for a free recorder may start now, or must wait now.
    if (MaxRecordings != before)
        ScheduleNextTask();
}
