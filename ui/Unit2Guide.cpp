/*
 * Adds a guide button to the task editor and keeps a tooltip naming the programme on air at the
 * chosen start. The editor's channel, date and start boxes are the only state: their change
 * signals refresh the tooltip, and a picked programme is written back into them. Those writes also
 * run the editor's own time handlers, which work out the duration.
 */
#include "ui/Unit2Guide.h"

#include "core/FileTypes.h"
#include "core/PlainTextTip.h"
#include "core/Texts.h"
#include "sched/GuideCommands.h"
#include "ui/GuidePicker.h"
#include "ui/GuideShared.h"
#include "ui/Unit2.h"
#include "ui_Unit2.h"

#include <QDateTime>
#include <QPushButton>

namespace {

QString text(const char* key, const std::vector<std::string>& arguments = {})
{
    return QString::fromStdString(Text(key, arguments));
}

// The editor's start as an instant (its date and start boxes).
int64_t editorStart(const TForm2* form)
{
    return QDateTime(form->ui->DateTimePicker1->date(), form->ui->DateTimePicker2->time()).toSecsSinceEpoch();
}

void pickFromGuide(TForm2* form)
{
    const int channel = form->ui->ComboBox1->currentIndex() + 1;
    const int64_t start = editorStart(form);
    // From an hour before the editor's start: the programme may have begun a little earlier.
    if (const std::optional<GuideEntry> picked = PickProgramme(form, channel, start - 3600))
        FillEditorFromProgramme(form, *picked, false);
}

} // namespace

void InstallEditorGuide(TForm2* form)
{
    auto* button = new QPushButton(form);
    button->setObjectName(QStringLiteral("GuideButton"));
    // Push buttons in a dialog are auto-default, so without this Enter could open the guide
    // instead of confirming the task.
    button->setAutoDefault(false);
    const QPushButton* ok = form->ui->Button2;
    // Fills the space left of OK, from 8 pixels in to a 6-pixel gap: with OK at x = 200 the width
    // is 186.
    button->setGeometry(8, ok->y(), ok->x() - 8 - 6, ok->height());
    QObject::connect(button, &QPushButton::clicked, form, [form] { pickFromGuide(form); });
    const auto changed = [form] { ShowEditorProgramme(form); };
    QObject::connect(form->ui->ComboBox1, &QComboBox::currentIndexChanged, form, changed);
    QObject::connect(form->ui->DateTimePicker1, &QDateEdit::dateChanged, form, changed);
    QObject::connect(form->ui->DateTimePicker2, &QTimeEdit::timeChanged, form, changed);
    LocalizeEditorGuide(form);
}

void LocalizeEditorGuide(TForm2* form)
{
    if (auto* button = form->findChild<QPushButton*>(QStringLiteral("GuideButton")))
        button->setText(text("guidewin.editor.from-guide"));
    ShowEditorProgramme(form);
}

void ShowEditorProgramme(TForm2* form)
{
    QString tip;
    const int channel = form->ui->ComboBox1->currentIndex() + 1;
    // With no channel selected the index is -1, so channel is 0, no store is asked for, and the
    // empty tip clears the old one.
    if (GuideStore* store = channel > 0 ? SharedGuideStore() : nullptr) {
        const int64_t start = editorStart(form);
        // A one-second span, so only what is on at the start itself counts.
        const std::vector<GuideEntry> on = store->onChannelBetween(channel, start, start + 1, false);
        if (!on.empty())
            tip = text("guidewin.editor.on-at-start", { ProgrammeLine(on.front()).toStdString() });
    }
    tip = PlainTextTip(tip);
    for (QWidget* box :
        { static_cast<QWidget*>(form->ui->DateTimePicker2), static_cast<QWidget*>(form->ui->ComboBox1) })
        if (box->toolTip() != tip)
            box->setToolTip(tip);
}

bool FillEditorFromProgramme(TForm2* form, const GuideEntry& programme, bool withName)
{
    const int32_t row = ProgrammeChannelRow(programme);
    // Leaves before any box is touched, so a refused programme changes nothing.
    if (row == 0)
        return false;
    Ui::TForm2* ui = form->ui.get();
    ui->ComboBox1->setCurrentIndex(row - 1);
    const QDateTime start = QDateTime::fromSecsSinceEpoch(programme.start);
    const QDateTime stop = QDateTime::fromSecsSinceEpoch(programme.stop);
    ui->DateTimePicker1->setDate(start.date());
    // The start moves the end by the duration; the end then sets the duration.
    ui->DateTimePicker2->setTime(start.time());
    // For 23:30 to 00:15 the difference is negative, so the end handler adds a day and the
    // duration becomes 45 minutes.
    ui->DateTimePicker3->setTime(stop.time());
    if (withName)
        ui->Edit1->setText(QString::fromStdString(ProgrammeFileName(programme, 1)));
    ShowEditorProgramme(form);
    return true;
}
