#include "ui/Unit3.h"

#include "ui_Unit3.h"

#include "app/VistaFuncs.h"
#include "components/ShortcutLink.h"
#include "core/ChannelUpdate.h"
#include "core/Language.h"
#include "core/Settings.h"
#include "platform/SpecialFolders.h"
#include "ui/ErrorBox.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include "ui_Unit1.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

TForm3* Form3 = nullptr;

namespace {

int tagOf(const QObject* object)
{
    return object->property("Tag").toInt();
}

QString langText(int offset)
{
    return QString::fromStdString(GetLangString(LanguageBase + offset));
}

} // namespace

TForm3::TForm3(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TForm3>())
{
    ui->setupUi(this);
    setFixedSize(size());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);

    OpenDialog1 = new QFileDialog(this);
    // Qt's own dialog, the same on every desktop and reachable by tests.
    OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));

    ShortcutLink1 = new TShortcutLink(this);
    ShortcutLink1->SetHotKey(" ");
    ShortcutLink1->IconNumber = 0;

    ConnectHandlers();
}

TForm3::~TForm3() = default;

void TForm3::ConnectHandlers()
{
    auto guarded = [this](void (TForm3::*handler)()) {
        return [this, handler] { RunHandler(this, [&] { (this->*handler)(); }); };
    };
    connect(ui->Button1, &QPushButton::clicked, this, guarded(&TForm3::Button1Click));
    connect(ui->Button2, &QPushButton::clicked, this, guarded(&TForm3::Button2Click));
    connect(ui->Button3, &QPushButton::clicked, this, guarded(&TForm3::Button3Click));
    connect(ui->Button4, &QPushButton::clicked, this, guarded(&TForm3::Button4Click));
    connect(ui->Edit2, &QLineEdit::textChanged, this, &TForm3::Edit2Change);
}

void TForm3::FormCreate()
{
    SetVistaFont(*this);
    GUILocalize();
    if (VLCLocation.empty() || ChannelFile.empty()) {
        // Queued: the main window has come up and the main loop runs first.
        QMetaObject::invokeMethod(
            this,
            [] {
                if (Form1)
                    Form1->ui->Button3->click();
            },
            Qt::QueuedConnection);
    }
}

void TForm3::GUILocalize()
{
    if (tagOf(this) != 0)
        setWindowTitle(langText(tagOf(this)));
    for (QLabel* label : findChildren<QLabel*>()) {
        if (tagOf(label) != 0) {
            label->setText(langText(tagOf(label)));
            // Labels size themselves to their text, as designed.
            label->adjustSize();
        }
    }
    for (QPushButton* button : findChildren<QPushButton*>())
        if (tagOf(button) != 0)
            button->setText(langText(tagOf(button)));
    for (QCheckBox* box : findChildren<QCheckBox*>())
        if (tagOf(box) != 0)
            box->setText(langText(tagOf(box)));
}

QString TForm3::BrowseFile(const QString& filter, const QString& current)
{
    OpenDialog1->setNameFilters(filter.split(QStringLiteral(";;")));
    if (!current.isEmpty() && GetUrlKind(current.toStdString()) == 0) {
        const QFileInfo info(current);
        if (info.dir().exists())
            OpenDialog1->setDirectory(info.dir());
    }
    if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty())
        return QString();
    return OpenDialog1->selectedFiles().first();
}

void TForm3::Button1Click()
{
    // Linux programs carry no extension.
    const QString chosen = BrowseFile(QStringLiteral("Programs (*);;All Files (*)"), ui->Edit1->text());
    if (!chosen.isEmpty())
        ui->Edit1->setText(chosen);
}

void TForm3::Button2Click()
{
    const QString chosen = BrowseFile(QStringLiteral("Playlists (*.m3u);;All Files (*)"), ui->Edit2->text());
    if (!chosen.isEmpty())
        ui->Edit2->setText(chosen);
}

void TForm3::Edit2Change(const QString& text)
{
    if (GetUrlKind(text.toStdString()) != 0) {
        ui->CheckBox4->setEnabled(true);
    } else {
        ui->CheckBox4->setChecked(false);
        ui->CheckBox4->setEnabled(false);
    }
}

void TForm3::Button4Click()
{
    reject();
}

void TForm3::reject()
{
    if (m_okRunning)
        return;
    QDialog::reject();
}

QString TForm3::StartupEntryPath()
{
    const std::string folder = TShortcutLink().GetStartupFolder();
    if (folder.empty())
        return QString();
    return QString::fromStdString(folder) + QStringLiteral("/Velnaro.desktop");
}

void TForm3::KeepStartupEntryInStep()
{
    const std::string folder = ShortcutLink1->GetStartupFolder();
    // No Startup folder: there is no entry to delete, and one cannot be made.
    if (folder.empty()) {
        if (StartMinimized)
            throw EShortcutError("Unable to create .desktop file");
        return;
    }
    const std::string entry = folder + "/Velnaro.desktop";
    QFile::remove(QString::fromStdString(entry));
    if (StartMinimized) {
        // The Startup folder of a fresh account may not exist yet.
        QDir().mkpath(QString::fromStdString(folder));
        ShortcutLink1->ShortcutFile = entry;
        ShortcutLink1->Target = OwnExecutablePath();
        ShortcutLink1->Arguments = "/min";
        ShortcutLink1->CreateLink();
    }
}

void TForm3::Button3Click()
{
    // A second OK while the first still waits for the channel update does nothing.
    if (m_okRunning)
        return;
    if (ui->Edit1->text().isEmpty() || ui->Edit2->text().isEmpty())
        return;
    m_okRunning = true;
    ui->Button3->setEnabled(false);
    ui->Button4->setEnabled(false);
    struct Release
    {
        TForm3* form;
        ~Release()
        {
            form->m_okRunning = false;
            form->ui->Button3->setEnabled(true);
            form->ui->Button4->setEnabled(true);
        }
    } release{this};

    VLCLocation = ui->Edit1->text().toStdString();
    ChannelFile = ui->Edit2->text().toStdString();
    DisplayRec = ui->CheckBox1->isChecked();
    const bool wasStartMinimized = StartMinimized;
    StartMinimized = ui->CheckBox2->isChecked();
    AdvancedMode = ui->CheckBox3->isChecked();
    UpdatePlaylist = ui->CheckBox4->isChecked();
    SuspendMode = ui->ComboBox2->currentIndex();
    switch (ui->ComboBox1->currentIndex()) {
    case 1:
        GUILng = "SLV";
        break;
    case 2:
        GUILng = "HRV";
        break;
    default:
        GUILng = "ENU";
    }
    SaveSettings();

    if (StartMinimized != wasStartMinimized)
        KeepStartupEntryInStep();

    if (Form1)
        Form1->GUILocalize();
    if (Form2)
        Form2->GUILocalize();
    GUILocalize();
    if (Form1) {
        Form1->UpdateSuspendButton();
        // The update runs whatever UpdatePlaylist says: that governs start-up only.
        Form1->SettleChannelList(true);
    }
    if (Form2)
        Form2->ApplyModeSwitch();
    accept();
}
