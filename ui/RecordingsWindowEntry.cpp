// The ways into the recordings window from the main window: a button in the
// free space of its right column (below "Delete old"), Ctrl+H, and the tray
// icon's menu.
#include "core/Journal.h"
#include "core/Texts.h"
#include "ui/RecordingsWindow.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSystemTrayIcon>

namespace {

QPointer<TRecordingsWindow> window;
// Below "Delete old" (456, 120), one step down, as wide as the buttons above.
const QRect buttonPlace(456, 152, 75, 25);

QString text(const char* key)
{
    return QString::fromStdString(Text(key));
}

} // namespace

TRecordingsWindow* RecordingsWindow()
{
    if (!window)
        window = new TRecordingsWindow(JournalPath());
    return window;
}

void OpenRecordingsWindow()
{
    RecordingsWindow()->Open();
}

void InstallRecordingsEntry(QWidget* mainWindow, QSystemTrayIcon* tray)
{
    auto* button = new QPushButton(mainWindow);
    button->setObjectName(QStringLiteral("RecordingsButton"));
    button->setGeometry(buttonPlace);
    button->setAutoDefault(false);
    button->show();
    QObject::connect(button, &QPushButton::clicked, mainWindow, [] { OpenRecordingsWindow(); });

    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), mainWindow);
    shortcut->setObjectName(QStringLiteral("RecordingsShortcut"));
    QObject::connect(shortcut, &QShortcut::activated, mainWindow, [] { OpenRecordingsWindow(); });

    if (tray) {
        auto* menu = new QMenu(mainWindow);
        menu->setObjectName(QStringLiteral("TrayMenu"));
        QAction* open = menu->addAction(QString());
        open->setObjectName(QStringLiteral("RecordingsAction"));
        QObject::connect(open, &QAction::triggered, mainWindow, [] { OpenRecordingsWindow(); });
        tray->setContextMenu(menu);
    }
    // The window goes with the main window.
    QObject::connect(mainWindow, &QObject::destroyed, [] { delete window; });
    LocalizeRecordingsEntry(mainWindow);
}

void LocalizeRecordingsEntry(QWidget* mainWindow)
{
    if (auto* button = mainWindow->findChild<QPushButton*>(QStringLiteral("RecordingsButton")))
        button->setText(text("recordings.button"));
    if (auto* open = mainWindow->findChild<QAction*>(QStringLiteral("RecordingsAction")))
        open->setText(text("recordings.menu"));
    if (window)
        window->Localize();
}
