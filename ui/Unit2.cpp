#include "ui/Unit2.h"

#include "ui_Unit2.h"

#include "app/VistaFuncs.h"
#include "components/ExtComDlg.h"
#include "core/ChannelList.h"
#include "core/CommandLine.h"
#include "core/FileNameEntry.h"
#include "core/FileTypes.h"
#include "core/Language.h"
#include "core/OleDate.h"
#include "core/Settings.h"
#include "core/TaskFile.h"
#include "core/TaskRowName.h"
#include "core/TaskWindow.h"
#include "core/Texts.h"
#include "sched/PlayerCommand.h"
#include "sched/Scheduler.h"
#include "ui/ChannelPicker.h"
#include "ui/ErrorBox.h"
#include "ui/QtTranslations.h"
#include "ui/TagCaptions.h"
#include "ui/TimeBoxTyping.h"
#include "ui/Unit1.h"
#include "ui/Unit2Guide.h"
#include "ui/Unit2Repeat.h"

#include <QKeyEvent>
#include <QLocale>
#include <QTimeEdit>

#include <cmath>
#include <limits>
#include <stdexcept>

bool EditingTask = false;
bool AudioOnlyType = false;
TForm2* Form2 = nullptr;

namespace {

constexpr int msPerDay = 86400000;
constexpr int msPerHalfHour = 1800000;
const QDate oleEpoch(1899, 12, 30);

int msecsOf(const QTimeEdit* box)
{
    return box->time().msecsSinceStartOfDay();
}

// The time-of-day part of a day count, in milliseconds (0 <= result < one day).
int timeOfDayMsecs(double days)
{
    long long ms = std::llround((days - std::floor(days)) * msPerDay) % msPerDay;
    return static_cast<int>(ms < 0 ? ms + msPerDay : ms);
}

} // namespace

int32_t StrToInt(const QString& text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    const long long value = trimmed.toLongLong(&ok, 10);
    if (!ok || value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        throw std::runtime_error(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
    return static_cast<int32_t>(value);
}

TForm2::TForm2(QWidget* parent)
    // Transient for the main window: on top of it, no task bar entry of its own.
    : QDialog(parent ? parent : Form1)
    , ui(std::make_unique<Ui::TForm2>())
{
    ui->setupUi(this);
    setFixedSize(size());
    // CustomizeWindowHint: only a close box, also on X11 (no minimize or maximize box).
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);

    ui->DateTimePicker1->setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
    for (QTimeEdit* box : { ui->DateTimePicker2, ui->DateTimePicker3, ui->DateTimePicker4 }) {
        box->setDisplayFormat(LongTimeFormat());
        EnableTimeBoxTyping(box);
    }
    // A new task lasts one hour until the user shows another duration.
    ui->DateTimePicker4->setTime(QTime(1, 0, 0));

    ESaveDialog1 = new TESaveDialog(this);
    ESaveDialog1->DefaultExt = QStringLiteral("mpg");
    ESaveDialog1->OverwritePrompt = true;

    ConnectHandlers();
    InstallRepeatChoice(this);
    InstallEditorGuide(this);
}

TForm2::~TForm2() = default;

void TForm2::ConnectHandlers()
{
    connect(ui->Button1, &QPushButton::clicked, this, Guarded(this, &TForm2::Button1Click));
    connect(ui->Button2, &QPushButton::clicked, this, Guarded(this, &TForm2::Button2Click));
    connect(ui->Button3, &QPushButton::clicked, this, Guarded(this, &TForm2::Button3Click));
    // The boxes follow each other only when the user changes one of them.
    auto userChange = [this](void (TForm2::*handler)()) {
        return [this, handler] {
            if (!m_settingBoxes)
                RunHandler(this, [&] { (this->*handler)(); });
        };
    };
    connect(ui->DateTimePicker2, &QTimeEdit::timeChanged, this, userChange(&TForm2::DateTimePicker2Change));
    connect(ui->DateTimePicker3, &QTimeEdit::timeChanged, this, userChange(&TForm2::DateTimePicker3Change));
    connect(ui->DateTimePicker4, &QTimeEdit::timeChanged, this, userChange(&TForm2::DateTimePicker4Change));
    connect(ui->ComboBox2, &QComboBox::activated, this, Guarded(this, &TForm2::ComboBox2Change));
    connect(ui->ComboBox3, &QComboBox::activated, this, Guarded(this, &TForm2::ComboBox3Change));
    connect(ui->CheckBox2, &QCheckBox::clicked, this, Guarded(this, &TForm2::CheckBox2Click));
    connect(ui->CheckBox3, &QCheckBox::clicked, this, Guarded(this, &TForm2::CheckBox3Click));
}

void TForm2::FormCreate()
{
    SetVistaFont(*this);
    GUILocalize();
    m_indexAdvanced = AdvancedMode;
    ApplyModeSwitch();
}

void TForm2::GUILocalize()
{
    CaptionTagged<QLabel>(this);
    CaptionTagged<QPushButton>(this);
    CaptionTagged<QCheckBox>(this);
    // The group's caption names what the mode offers: transcoding or simple recoding.
    for (QGroupBox* group : findChildren<QGroupBox*>())
        if (TagOf(group) != 0)
            group->setTitle(LangCaption(TagOf(group) + (AdvancedMode ? 0 : 1)));
    // Dates in the interface language where the user's own locale speaks another one.
    const QLocale user;
    const QLocale interface = InterfaceLocale(LanguageBase);
    const QLocale dates = user.language() == interface.language() ? user : interface;
    ui->DateTimePicker1->setLocale(dates);
    ui->DateTimePicker1->setDisplayFormat(dates.dateFormat(QLocale::LongFormat));
    FitCaptions();
    LocalizeRepeatChoice(this);
    LocalizeEditorGuide(this);
    // "Add" or "Edit" in the new language: the caption stays until the next opening otherwise.
    if (!windowTitle().isEmpty())
        SetCaption(m_editRow > 0 ? 2 : 1);
}

void TForm2::ApplyModeSwitch()
{
    ShowModeControls();
    FitCaptions();
    ESaveDialog1->Filter = QString::fromUtf8(AdvancedMode ? FullTypeFilter : SimpleTypeFilter);
    // The kept type stays the same type in the other list: read as a number
    // against it, an MP4 would become WAV, or MP3 MPEG-1, without a word.
    if (m_indexAdvanced != AdvancedMode) {
        const int kept = ESaveDialog1->FilterIndex;
        const int converted = AdvancedMode ? SimpleToFullType(kept) : FullToSimpleType(kept);
        ESaveDialog1->FilterIndex = converted > 0 ? converted : 1;
        const int now = ESaveDialog1->FilterIndex;
        AudioOnlyType = AdvancedMode ? (now == 10 || now == 11) : (now == 4 || now == 5);
        m_indexAdvanced = AdvancedMode;
    }
}

void TForm2::SetCaption(int offset)
{
    setWindowTitle(LangCaption(offset) + LangCaption(TagOf(this)));
}

void TForm2::SetBoxTime(QTimeEdit* box, int msecsOfDay)
{
    m_settingBoxes = true;
    box->setTime(QTime::fromMSecsSinceStartOfDay(msecsOfDay));
    m_settingBoxes = false;
}

void TForm2::RefillChannelBox()
{
    // The channel box finds channels as the user types (ui/ChannelPicker.h).
    ui->ComboBox1->SetChannels(ChannelSearch::FromChannelTable());
}

double TForm2::DefaultStartTime(double now)
{
    // Counted in whole milliseconds of the day: the same half-hour step in days (1/48) can round down onto
    // the current half hour at exactly 10:00:00, and the proposal must lie strictly after now.
    const QDateTime moment = FromOleDate(now);
    const int slot = moment.time().msecsSinceStartOfDay() / msPerHalfHour + 1;
    const double day = static_cast<double>(oleEpoch.daysTo(moment.date()));
    return day + static_cast<double>(slot) * msPerHalfHour / msPerDay;
}

void TForm2::SettleFilterIndex()
{
    const int count = AdvancedMode ? FileTypeCount : SimpleFileTypeCount;
    int index = ESaveDialog1->FilterIndex;
    if (index >= 1 && index <= count)
        return;
    // An index left from the advanced list: the same type in the simple list where it has one, else the
    // first type (the one the save dialog shows for an index it does not know).
    const int simple = AdvancedMode ? 0 : FullToSimpleType(index);
    index = simple > 0 ? simple : 1;
    ESaveDialog1->FilterIndex = index;
    AudioOnlyType = AdvancedMode ? (index == 10 || index == 11) : (index == 4 || index == 5);
}

void TForm2::PrepareForAdding()
{
    EditingTask = false;
    m_editRow = 0;
    m_keptFullType = 0;
    m_browsedName.clear();
    SetCaption(1);

    const double start = DefaultStartTime(OleNow());
    const QDateTime startMoment = FromOleDate(start);
    ui->DateTimePicker1->setDate(startMoment.date());
    const int startMs = startMoment.time().msecsSinceStartOfDay();
    SetBoxTime(ui->DateTimePicker2, startMs);
    SetBoxTime(ui->DateTimePicker3, (startMs + msecsOf(ui->DateTimePicker4)) % msPerDay);

    ui->Edit1->clear();
    RefillChannelBox();
    ui->ComboBox1->setCurrentIndex(ChannelCount > 0 ? 0 : -1);
    ui->ComboBox7->setEditText(QStringLiteral("1"));

    SettleFilterIndex();
    SetTranscodingDefaults();
    ApplyModeRules();
    LoadRepeatChoice(this, 0);
}

void TForm2::OpenForAdding()
{
    PrepareForAdding();
    ui->Edit1->setFocus();
    exec();
}

bool TForm2::PrepareForEditing(int row)
{
    if (row < 1 || row > TaskCount)
        return false;
    const TTaskRecord& task = TaskTable[static_cast<size_t>(row)];
    EditingTask = true;
    m_editRow = row;
    SetCaption(2);

    RefillChannelBox();
    ui->ComboBox1->setCurrentIndex(task.Channel >= 1 && task.Channel <= ChannelCount ? task.Channel - 1 : -1);
    ui->ComboBox7->setEditText(QString::number(task.AudioTrack));
    ui->Edit1->setText(QString::fromStdString(task.FileName.str()));

    const QDateTime start = FromOleDate(task.StartTime);
    ui->DateTimePicker1->setDate(start.date());
    SetBoxTime(ui->DateTimePicker2, start.time().msecsSinceStartOfDay());
    SetBoxTime(ui->DateTimePicker4, timeOfDayMsecs(task.EndTime - task.StartTime));
    SetBoxTime(ui->DateTimePicker3, FromOleDate(task.EndTime).time().msecsSinceStartOfDay());

    LoadTranscoding(task);
    LoadRepeatChoice(this, RepeatMask(task));

    m_keptFullType = 0;
    m_browsedName.clear();
    if (AdvancedMode) {
        ESaveDialog1->FilterIndex = task.FileType;
    } else if (FullToSimpleType(task.FileType) > 0) {
        ESaveDialog1->FilterIndex = FullToSimpleType(task.FileType);
    } else if (task.FileType >= 1 && task.FileType <= FileTypeCount) {
        // A container the simple list does not offer (MPEG-1, MP4, AVI, OGM, ASF, MOV) stays the task's
        // type unless the user picks another; meanwhile the editor treats it as a video type.
        m_keptFullType = task.FileType;
        ESaveDialog1->FilterIndex = 1;
    } else {
        ESaveDialog1->FilterIndex = 1;
    }
    AudioOnlyType = task.FileType == 10 || task.FileType == 11;
    SettleFilterIndex();

    ApplyModeRules();
    return true;
}

void TForm2::OpenForEditing(int row)
{
    if (!PrepareForEditing(row))
        return;
    ui->Button2->setFocus();
    exec();
}

void TForm2::DateTimePicker2Change()
{
    SetBoxTime(ui->DateTimePicker3, (msecsOf(ui->DateTimePicker2) + msecsOf(ui->DateTimePicker4)) % msPerDay);
}

void TForm2::DateTimePicker4Change()
{
    DateTimePicker2Change();
}

void TForm2::DateTimePicker3Change()
{
    // An end before (or at) the start means the next day.
    int duration = msecsOf(ui->DateTimePicker3) - msecsOf(ui->DateTimePicker2);
    if (duration <= 0)
        duration += msPerDay;
    SetBoxTime(ui->DateTimePicker4, duration % msPerDay);
}

void TForm2::Button1Click()
{
    // A name without a folder is recorded into the default record folder: the dialog shows that one.
    const std::string recordFolder = GetDefaultRecordFolder();
    ESaveDialog1->InitialDir = recordFolder.empty() ? QStringLiteral("/") : QString::fromStdString(recordFolder);
    ESaveDialog1->SetFileName(ui->Edit1->text());
    const int indexBefore = ESaveDialog1->FilterIndex;
    if (ESaveDialog1->Execute()) {
        ui->Edit1->setText(ESaveDialog1->FileName());
        m_browsedName = ui->Edit1->text();
        // A type without a simple entry stays unless the user picked another.
        if (ESaveDialog1->FilterIndex != indexBefore)
            m_keptFullType = 0;
    }
    const int index = ESaveDialog1->FilterIndex;
    if (AdvancedMode) {
        ui->ComboBox7->setEnabled(index != 12);
        AudioOnlyType = index == 10 || index == 11;
    } else {
        ui->ComboBox7->setEnabled(index != 6);
        AudioOnlyType = index == 4 || index == 5;
    }
    ApplyModeRules();
    ui->Label12->setEnabled(ui->ComboBox7->isEnabled());
}

int32_t TForm2::StoredFileType() const
{
    if (!AdvancedMode && m_keptFullType != 0)
        return m_keptFullType;
    const int index = ESaveDialog1->FilterIndex;
    const int32_t full = AdvancedMode ? index : SimpleToFullType(index);
    return full >= 1 && full <= FileTypeCount ? full : 1;
}

int32_t TForm2::FileTypeForName(const std::string& name) const
{
    const int32_t stored = StoredFileType();
    // A raw dump is whatever the channel sends, under any name; and a name
    // whose extension the stored type has already (".mpg" of MPEG-1 as of
    // MPEG-PS) names no other type.
    const std::optional<int32_t> typed = FileTypeByExtension(name);
    if (!typed || QString::fromStdString(name) == m_browsedName || stored == FileTypeCount
        || QString::fromStdString(name).endsWith(
            QString::fromStdString(FileTypeExtension(stored)), Qt::CaseInsensitive))
        return stored;
    return *typed;
}

void TForm2::KeepFileType(int32_t fullType)
{
    if (fullType == StoredFileType())
        return;
    if (AdvancedMode) {
        ESaveDialog1->FilterIndex = fullType;
        m_keptFullType = 0;
    } else if (const int32_t simple = FullToSimpleType(fullType)) {
        ESaveDialog1->FilterIndex = simple;
        m_keptFullType = 0;
    } else {
        m_keptFullType = fullType;
    }
    AudioOnlyType = fullType == 10 || fullType == 11; // MP3, WAV
}

TForm2::BoxNumbers TForm2::ConvertBoxNumbers() const
{
    BoxNumbers numbers;
    numbers.audioTrack = StrToInt(ui->ComboBox7->currentText());
    if (AdvancedMode)
        numbers.audioChannels = StrToInt(ui->ComboBox6->currentText());
    numbers.videoBitrate = StrToInt(ui->ComboBox4->currentText());
    numbers.audioBitrate = StrToInt(ui->ComboBox5->currentText());
    return numbers;
}

void TForm2::Button2Click()
{
    const QString name = ui->Edit1->text();
    // Nothing to name the file by: the dialog stays open as it is, and says what is missing.
    if (TaskRowName(name.toStdString()).empty())
        throw std::runtime_error(Text("ui.name_missing"));

    // Every check and conversion comes before anything is written, so a refused OK changes nothing.
    if (!EditingTask && TaskCount >= MaxTasks)
        throw std::runtime_error(LangText(MsgTaskListFull));
    if (!IsRecordableFileName(name.toStdString()))
        throw std::runtime_error(LangText(MsgUnrecordableName));
    if (const std::string problem = FileNameEntryProblem(name.toStdString()); !problem.empty())
        throw std::runtime_error(problem);
    const int editRow = m_editRow;
    if (EditingTask && (editRow < 1 || editRow > TaskCount))
        throw std::runtime_error(LangText(MsgEditedTaskGone));
    if (ui->ComboBox1->currentIndex() < 0)
        throw std::runtime_error(LangText(ChannelCount == 0 ? MsgNoChannelList : MsgChooseChannel));
    const BoxNumbers numbers = ConvertBoxNumbers();

    const int row = EditingTask ? editRow : TaskCount + 1;
    TTaskRecord task = TaskTable[static_cast<size_t>(row)];
    task.FileName.assign(name.toStdString());
    // A known extension typed into the name chooses the type, as picking the
    // type in the save dialog does: "x.mp4" is never written as MPEG-PS.
    task.FileType = FileTypeForName(name.toStdString());
    task.Channel = ui->ComboBox1->currentIndex() + 1;
    task.AudioTrack = numbers.audioTrack;
    const double day = static_cast<double>(oleEpoch.daysTo(ui->DateTimePicker1->date()));
    const double start = static_cast<double>(msecsOf(ui->DateTimePicker2)) / msPerDay;
    const double duration = static_cast<double>(msecsOf(ui->DateTimePicker4)) / msPerDay;
    task.StartTime = day + start;
    task.EndTime = day + start + duration;
    StoreTranscoding(task, task.FileType, numbers);
    StoreRepeatChoice(this, task);
    if (!ConfirmTaskProblems(this, task, row))
        return; // No: back to the editor, with its values

    // Saved before anything else shows the change: a save that fails (a full
    // disk) takes the change back, and the editor stays open with its values,
    // so that no task is listed that a kill would lose.
    const TTaskRecord previous = TaskTable[static_cast<size_t>(row)];
    const int32_t previousCount = TaskCount;
    if (!EditingTask)
        TaskCount = row;
    TaskTable[static_cast<size_t>(row)] = task;
    try {
        TaskTableChanged();
    } catch (...) {
        TaskTable[static_cast<size_t>(row)] = previous;
        TaskCount = previousCount;
        throw;
    }
    KeepFileType(task.FileType);
    if (Form1) {
        if (!EditingTask)
            Form1->SetGridRowCount(row + 1);
        Form1->FillTaskRow(row);
        Form1->SetGridCell(4, row, QString());
        Form1->SetGridRow(row);
    }
    accept();
    ScheduleNextTask();
}

void TForm2::Button3Click()
{
    reject();
}

void TForm2::keyPressEvent(QKeyEvent* event)
{
    // Neither button is the dialog's cancel button: Escape does not close it.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
