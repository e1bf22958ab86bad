#include "ui/Unit3Padding.h"

#include "core/Settings.h"
#include "core/Texts.h"
#include "sched/Scheduler.h"
#include "ui/Unit3.h"

#include "ui_Unit3.h"

#include <QLabel>
#include <QSpinBox>

#include <cmath>

namespace {

constexpr int rowHeight = 32;

QSpinBox* Box(TForm3* form, const char* name)
{
    return form->findChild<QSpinBox*>(QLatin1String(name));
}

int Minutes(int32_t seconds)
{
    return static_cast<int>(std::lround(seconds / 60.0));
}

// The seconds a box stands for: the stored value while the box still shows it.
int32_t Seconds(const QSpinBox* box, int32_t stored)
{
    return box->value() == Minutes(stored) ? stored : box->value() * 60;
}

} // namespace

void InstallPaddingControls(TForm3* form)
{
    Ui::TForm3* ui = form->ui.get();
    // A row above the rule: the rule and the buttons move down, the dialog grows.
    const int top = form->AddRoomAboveRule(rowHeight);

    struct Field {
        const char* label;
        const char* box;
        int labelLeft;
        int boxLeft;
    };
    // In the columns of the rows above: labels at the left margin and at the check boxes' column.
    const Field fields[] = {
        { "StartEarlyLabel", "StartEarlyBox", ui->Label3->x(), ui->ComboBox1->x() },
        { "EndLateLabel", "EndLateBox", ui->CheckBox3->x(), ui->CheckBox3->x() + 112 },
    };
    for (const Field& f : fields) {
        auto* label = new QLabel(form);
        label->setObjectName(QLatin1String(f.label));
        label->setGeometry(f.labelLeft, top + 4, f.boxLeft - f.labelLeft - 4, 13);
        auto* box = new QSpinBox(form);
        box->setObjectName(QLatin1String(f.box));
        box->setRange(0, MaxPaddingSeconds / 60);
        box->setGeometry(f.boxLeft, top, 72, 21);
        label->setBuddy(box);
    }
    QWidget::setTabOrder(ui->CheckBox3, Box(form, "StartEarlyBox"));
    QWidget::setTabOrder(Box(form, "StartEarlyBox"), Box(form, "EndLateBox"));
    LocalizePaddingControls(form);
}

void LocalizePaddingControls(TForm3* form)
{
    if (auto* label = form->findChild<QLabel*>(QStringLiteral("StartEarlyLabel")))
        label->setText(QString::fromStdString(Text("check.start_early")));
    if (auto* label = form->findChild<QLabel*>(QStringLiteral("EndLateLabel")))
        label->setText(QString::fromStdString(Text("check.end_late")));
    // "10 min": the unit after the number, as the language writes it.
    const QStringList parts = QString::fromStdString(Text("check.minutes")).split(QStringLiteral("%1"));
    for (const char* name : { "StartEarlyBox", "EndLateBox" })
        if (QSpinBox* box = Box(form, name); box && parts.size() == 2) {
            box->setPrefix(parts[0]);
            box->setSuffix(parts[1]);
        }
}

void LoadPaddingBoxes(TForm3* form)
{
    Box(form, "StartEarlyBox")->setValue(Minutes(StartEarly));
    Box(form, "EndLateBox")->setValue(Minutes(EndLate));
}

void StorePaddingBoxes(TForm3* form)
{
    const int32_t early = StartEarly;
    const int32_t late = EndLate;
    StartEarly = Seconds(Box(form, "StartEarlyBox"), StartEarly);
    EndLate = Seconds(Box(form, "EndLateBox"), EndLate);
    // The armed wake is for the old window: plan again with the new padding.
    if (StartEarly != early || EndLate != late)
        ScheduleNextTask();
}
