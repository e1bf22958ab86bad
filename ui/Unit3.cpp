#include "ui/Unit3.h"

#include "ui_Unit3.h"

#include "app/VistaFuncs.h"
#include "components/ShortcutLink.h"
#include "core/ChannelUpdate.h"
#include "core/Language.h"
#include "core/Settings.h"
#include "platform/SpecialFolders.h"
#include "ui/ErrorBox.h"
#include "ui/TagCaptions.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include "ui_Unit1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* parent)
    // Transient for the main window: on top of it, no task bar entry of its own.
    : QDialog(parent ? parent : Form1)
    , ui(std::make_unique<Ui::TForm3>())
{
    ui->setupUi(this);
    m_designSize = size();
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        m_designGeometry.insert(child, child->geometry());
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
    connect(ui->Button1, &QPushButton::clicked, this, Guarded(this, &TForm3::Button1Click));
    connect(ui->Button2, &QPushButton::clicked, this, Guarded(this, &TForm3::Button2Click));
    connect(ui->Button3, &QPushButton::clicked, this, Guarded(this, &TForm3::Button3Click));
    connect(ui->Button4, &QPushButton::clicked, this, Guarded(this, &TForm3::Button4Click));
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
    TitleByTag(this);
    CaptionTagged<QLabel>(this);
    CaptionTagged<QPushButton>(this);
    CaptionTagged<QCheckBox>(this);
    FitLayoutToCaptions();
}

void TForm3::FitLayoutToCaptions()
{
    // The room each caption has in design units: a label up to the boxes'
    // column, a check box up to the next control or the right margin.
    const int labelRoom = m_designGeometry.value(ui->Edit1).x() - 4 - m_designGeometry.value(ui->Label2).x();
    auto checkBoxRoom = [&](QCheckBox* box) {
        const QRect design = m_designGeometry.value(box);
        const int right
            = box == ui->CheckBox1 ? m_designGeometry.value(ui->CheckBox2).x() - 2 : m_designSize.width() - 7;
        return right - design.x();
    };
    double scale = 1.0;
    auto need = [&](int wanted, int room) {
        if (room > 0)
            scale = std::max(scale, double(wanted) / room);
    };
    for (QLabel* label : { ui->Label1, ui->Label2, ui->Label3, ui->Label4 })
        need(label->sizeHint().width(), labelRoom);
    for (QCheckBox* box : { ui->CheckBox1, ui->CheckBox2, ui->CheckBox3, ui->CheckBox4 })
        need(box->sizeHint().width(), checkBoxRoom(box));
    for (QPushButton* button : { ui->Button3, ui->Button4 })
        need(button->sizeHint().width(), m_designGeometry.value(button).width());
    for (QComboBox* list : { ui->ComboBox1, ui->ComboBox2 })
        need(list->sizeHint().width(), m_designGeometry.value(list).width());
    for (QLineEdit* edit : { ui->Edit1, ui->Edit2 })
        need(edit->sizeHint().height(), m_designGeometry.value(edit).height());

    auto scaled = [scale](const QRect& r) {
        return QRect(
            qRound(r.x() * scale), qRound(r.y() * scale), qRound(r.width() * scale), qRound(r.height() * scale));
    };
    for (auto it = m_designGeometry.constBegin(); it != m_designGeometry.constEnd(); ++it)
        it.key()->setGeometry(scaled(it.value()));
    // Labels size themselves to their text, centred on their designed line.
    for (QLabel* label : { ui->Label1, ui->Label2, ui->Label3, ui->Label4 }) {
        const QRect design = scaled(m_designGeometry.value(label));
        const QSize hint = label->sizeHint();
        label->setGeometry(design.x(), design.center().y() - hint.height() / 2, hint.width(), hint.height());
    }
    for (QCheckBox* box : { ui->CheckBox1, ui->CheckBox2, ui->CheckBox3, ui->CheckBox4 }) {
        QRect r = box->geometry();
        r.setWidth(qRound(checkBoxRoom(box) * scale));
        r.setHeight(std::max(r.height(), box->sizeHint().height()));
        box->setGeometry(r);
    }
    setFixedSize(qRound(m_designSize.width() * scale), qRound(m_designSize.height() * scale));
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
    struct Release {
        TForm3* form;
        ~Release()
        {
            form->m_okRunning = false;
            form->ui->Button3->setEnabled(true);
            form->ui->Button4->setEnabled(true);
        }
    } release { this };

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

    // The windows follow the settings now in force even when a later step
    // fails (the autostart entry, the channel list): an editor left in the old
    // mode would read the save dialog's type against the wrong list.
    auto applyToWindows = [this] {
        if (Form1)
            Form1->GUILocalize();
        if (Form2)
            Form2->GUILocalize();
        GUILocalize();
        if (Form1)
            Form1->UpdateSuspendButton();
    };
    try {
        if (StartMinimized != wasStartMinimized)
            KeepStartupEntryInStep();
        applyToWindows();
        // The update runs whatever UpdatePlaylist says: that governs start-up only.
        if (Form1)
            Form1->SettleChannelList(true);
    } catch (...) {
        applyToWindows();
        if (Form2)
            Form2->ApplyModeSwitch();
        throw;
    }
    if (Form2)
        Form2->ApplyModeSwitch();
    accept();
}
