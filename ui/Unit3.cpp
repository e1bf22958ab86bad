#include "ui/Unit3.h"

#include "ui_Unit3.h"

#include "app/VistaFuncs.h"
#include "components/ShortcutLink.h"
#include "core/ChannelUpdate.h"
#include "core/Language.h"
#include "core/Settings.h"
#include "platform/SpecialFolders.h"
#include "ui/DialogsOnDemand.h"
#include "ui/ErrorBox.h"
#include "ui/TagCaptions.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3Guide.h"
#include "ui/Unit3Padding.h"
#include "ui/Unit3Recordings.h"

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
    InstallPaddingControls(this);
    InstallRecordingLimitControls(this);
    InstallGuideControls(this);
    m_designSize = size();
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        m_designGeometry.insert(child, child->geometry());
    setFixedSize(size());
    // CustomizeWindowHint: only a close box, also on X11 (no minimize or maximize box).
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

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
    if (SettingsDialogDueAtStart()) {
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
    LocalizePaddingControls(this);
    LocalizeRecordingLimitControls(this);
    LocalizeGuideControls(this);
    FitLayoutToCaptions();
}

void TForm3::FitLayoutToCaptions()
{
    // The designed geometry holds wherever the captions fit; only where a
    // caption would be cut does its column move or the dialog grow, by what
    // the text needs.
    auto design = [this](QWidget* widget) { return m_designGeometry.value(widget); };
    for (auto it = m_designGeometry.constBegin(); it != m_designGeometry.constEnd(); ++it)
        it.key()->setGeometry(it.value());
    constexpr int gap = 4;
    const int designRight = m_designSize.width() - 7; // the right margin of the check boxes

    // The boxes' column, after the widest label.
    const int boxesX = design(ui->Edit1).x();
    int column = boxesX;
    for (QLabel* label : { ui->Label1, ui->Label2, ui->Label3, ui->Label4 })
        column = std::max(column, design(label).x() + label->sizeHint().width() + gap);
    const int shift = column - boxesX;

    // The second column of check boxes, after "View while recording".
    const int secondX = design(ui->CheckBox2).x();
    const int firstNeeds = design(ui->CheckBox1).x() + shift + ui->CheckBox1->sizeHint().width() + 2;
    const int secondShift = shift + std::max(0, firstNeeds - (secondX + shift));
    int right = designRight + shift;
    for (QCheckBox* box : { ui->CheckBox2, ui->CheckBox3, ui->CheckBox4 })
        right = std::max(right, secondX + secondShift + box->sizeHint().width());
    QLabel* limitHint = findChild<QLabel*>(QStringLiteral("RecordingLimitHint"));
    if (limitHint)
        right = std::max(right, design(limitHint).x() + shift + limitHint->sizeHint().width());
    const int grow = right - designRight;

    for (QWidget* control : { static_cast<QWidget*>(ui->ComboBox1), static_cast<QWidget*>(ui->ComboBox2),
             static_cast<QWidget*>(ui->CheckBox1) })
        control->move(design(control).x() + shift, design(control).y());
    for (QCheckBox* box : { ui->CheckBox1, ui->CheckBox2, ui->CheckBox3, ui->CheckBox4 }) {
        const QRect d = design(box);
        const int x = box == ui->CheckBox1 ? d.x() + shift : d.x() + secondShift;
        box->setGeometry(
            x, d.y(), std::max(d.width(), box->sizeHint().width()), std::max(d.height(), box->sizeHint().height()));
    }
    // The edits reach to the ">>" buttons, which keep to the right edge.
    for (QLineEdit* edit : { ui->Edit1, ui->Edit2 }) {
        const QRect d = design(edit);
        edit->setGeometry(d.x() + shift, d.y(), d.width() + grow - shift, d.height());
    }
    for (QPushButton* browse : { ui->Button1, ui->Button2 })
        browse->move(design(browse).x() + grow, design(browse).y());
    const QRect bevel = design(ui->Bevel1);
    ui->Bevel1->setGeometry(bevel.x(), bevel.y(), bevel.width() + grow, bevel.height());
    // OK and Cancel stay centred, as wide as their captions need.
    for (QPushButton* button : { ui->Button3, ui->Button4 }) {
        const QRect d = design(button);
        const int width = std::max(d.width(), button->sizeHint().width());
        button->setGeometry(d.center().x() + grow / 2 - width / 2, d.y(), width, d.height());
    }
    // The padding row keeps to the columns of the rows above it.
    for (const char* name : { "StartEarlyBox", "EndLateLabel", "EndLateBox" })
        if (QWidget* control = findChild<QWidget*>(QLatin1String(name)))
            control->move(
                design(control).x() + (design(control).x() >= secondX ? secondShift : shift), design(control).y());
    // The limit's box and its word on it follow the boxes' column.
    for (const char* name : { "RecordingLimitBox", "RecordingLimitHint" })
        if (QWidget* control = findChild<QWidget*>(QLatin1String(name)))
            control->move(design(control).x() + shift, design(control).y());
    if (limitHint)
        limitHint->resize(std::max(design(limitHint).width() + grow - shift, limitHint->sizeHint().width()),
            design(limitHint).height());
    // Labels size themselves to their text, centred on their designed line.
    for (QLabel* label : { ui->Label1, ui->Label2, ui->Label3, ui->Label4 }) {
        const QRect d = design(label);
        const QSize hint = label->sizeHint();
        label->setGeometry(d.x(), d.center().y() - hint.height() / 2, hint.width(), hint.height());
    }
    FitGuideControls(this, shift, grow);
    setFixedSize(m_designSize.width() + grow, m_designSize.height());
}

QString TForm3::BrowseFile(const QString& filter, const QString& current)
{
    // Made when first wanted: a file dialog costs start-up time and starts
    // threads of its own (file information, icons) that linger.
    if (!OpenDialog1) {
        OpenDialog1 = new QFileDialog(this);
        // Qt's own dialog, the same on every desktop and reachable by tests.
        OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
        OpenDialog1->setFileMode(QFileDialog::ExistingFile);
        OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
        OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    }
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
    StorePaddingBoxes(this);
    StoreRecordingLimitBox(this);
    StoreGuideControls(this);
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

int TForm3::AddRoomAboveRule(int room)
{
    const int top = ui->Bevel1->y();
    for (QWidget* below :
        { static_cast<QWidget*>(ui->Bevel1), static_cast<QWidget*>(ui->Button3), static_cast<QWidget*>(ui->Button4) })
        below->move(below->x(), below->y() + room);
    resize(width(), height() + room);
    return top;
}
