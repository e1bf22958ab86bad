// TForm1: the settings button and the settling of the channel list.
#include "ui/Unit1.h"

#include "core/ChannelList.h"
#include "core/ChannelUpdate.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "platform/DataFolder.h"
#include "sched/SchedulerState.h"
#include "ui/DialogsOnDemand.h"
#include "ui/ErrorBox.h"
#include "ui/TagCaptions.h"
#include "ui/TaskMarks.h"
#include "ui/Unit3.h"
#include "ui/Unit3Guide.h"
#include "ui/Unit3Padding.h"
#include "ui/Unit3Recordings.h"

#include "ui_Unit1.h"
#include "ui_Unit3.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>

#include <memory>

namespace {

// Notes longer than this are cut in the question and shown whole under "details".
constexpr int shownNoteLines = 25;
constexpr int shownNoteCharacters = 2000;

// The update question, on the UI thread: Yes is the default, so Enter answers Yes.
bool askForUpdate(const std::string& caption, const std::string& text)
{
    QWidget* owner = QApplication::activeModalWidget();
    // Transient for the main window, shown or hidden in the tray.
    if (!owner && Form1)
        owner = Form1;
    QString message = QString::fromStdString(text);
    message.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QString details;
    const QStringList lines = message.split(QLatin1Char('\n'));
    // The question is the first two lines, the notes follow a blank line.
    if (lines.size() > shownNoteLines + 3 || message.size() > shownNoteCharacters) {
        details = lines.mid(3).join(QLatin1Char('\n'));
        message = lines.mid(0, shownNoteLines + 3).join(QLatin1Char('\n')).left(shownNoteCharacters)
            + QStringLiteral("\n\u2026");
    }
    QMessageBox box(
        QMessageBox::Information, QString::fromStdString(caption), message, QMessageBox::Yes | QMessageBox::No, owner);
    // The notes come from a server: shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    if (!details.isEmpty())
        box.setDetailedText(details);
    box.setObjectName(QStringLiteral("ChannelUpdateQuestion"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace

void TForm1::Button3Click()
{
    TForm3& settings = SettingsDialog();
    Ui::TForm3* dialog = settings.ui.get();
    dialog->Edit1->setText(QString::fromStdString(VLCLocation));
    dialog->Edit2->setText(QString::fromStdString(ChannelFile));
    dialog->CheckBox1->setChecked(DisplayRec);
    dialog->CheckBox2->setChecked(StartMinimized);
    dialog->CheckBox3->setChecked(AdvancedMode);
    dialog->CheckBox4->setChecked(UpdatePlaylist);
    settings.Edit2Change(dialog->Edit2->text());
    dialog->ComboBox2->setCurrentIndex(SuspendMode >= 0 && SuspendMode <= 3 ? SuspendMode : 0);
    dialog->ComboBox1->setCurrentIndex(GUILng == "SLV" ? 1 : GUILng == "HRV" ? 2 : 0);
    LoadPaddingBoxes(&settings);
    LoadRecordingLimitBox(&settings);
    LoadGuideControls(&settings);
    settings.exec();
    // The Record button follows a changed limit: with several at once the
    // selected row's caption, with one "Stop" while a recording runs.
    if (SeveralRecordingsAtOnce())
        UpdateRecordButton();
    else
        ui->Button2->setText(LangCaption(Recording ? 80 : TagOf(ui->Button2)));
}

void TForm1::SettleChannelList(bool runUpdate, bool atStartup)
{
    if (GetUrlKind(ChannelFile) != 0) {
        ChannelListPath = DataFolderPath() + "velnaro.m3u";
        if (runUpdate) {
            SetUpdateQuestion(askForUpdate);
            // Windows stay live in a nested event loop until the worker ends;
            // a call while one runs starts no second worker. At start-up the
            // whole update is bounded; the settings dialog may wait longer,
            // and a slow update there can be cancelled.
            std::unique_ptr<QProgressDialog> progress;
            QTimer showProgress;
            if (!atStartup) {
                progress = std::make_unique<QProgressDialog>(QString::fromStdString(Text("fault.update.running")),
                    QString::fromStdString(Text("fault.update.cancel")), 0, 0, QApplication::activeModalWidget());
                progress->setWindowTitle(QStringLiteral("Velnaro"));
                progress->setObjectName(QStringLiteral("ChannelUpdateProgress"));
                progress->setWindowModality(Qt::WindowModal);
                progress->setAutoClose(false);
                progress->setAutoReset(false);
                progress->reset();
                progress->hide();
                connect(progress.get(), &QProgressDialog::canceled, [] { RequestChannelUpdateCancel(); });
                showProgress.setSingleShot(true);
                connect(&showProgress, &QTimer::timeout, progress.get(), [&progress] {
                    if (!ChannelUpdateCancelled())
                        progress->show();
                });
                showProgress.start(1000);
            }
            // A list that could not be checked or fetched ends the update
            // quietly, as the window always did: the copy in place is read as
            // before. (The headless service writes the cause to its log.)
            RunChannelUpdate({}, atStartup ? StartupUpdateSeconds : 0);
            // A list the user agreed to fetch that could not be used is told.
            if (const std::string refusal = LastChannelUpdateRefusal(); !refusal.empty()) {
                QWidget* owner = QApplication::activeModalWidget();
                ShowErrorBox(owner ? owner : this, QString::fromStdString(refusal));
            }
        }
    } else {
        ChannelListPath = ChannelFile;
    }
    LoadChannelList(ChannelListPath);
    RequestTaskMarks(this); // channels gone from the list, or back in it
}

void TForm1::AnswerChannelUpdateQuestionNo()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget);
            box && box->objectName() == QLatin1String("ChannelUpdateQuestion"))
            if (QAbstractButton* no = box->button(QMessageBox::No))
                no->click();
}
