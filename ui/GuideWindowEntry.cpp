// The ways into the guide window from the main window: a "Guide" button in
// the free space of its right column (below Suspend, beside Record), Ctrl+G,
// and the tray icon's menu beside "Recordings".
#include "core/Texts.h"
#include "ui/GuideTaskTips.h"
#include "ui/GuideWindow.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTimer>

namespace {

QPointer<TGuideWindow> window;
// The right column's bottom place: below Suspend (456, 195), in the row of View and Record.
const QRect buttonPlace(456, 228, 75, 25);

QString text(const char* key)
{
    return QString::fromStdString(Text(key));
}

// A change of the task list reaches an open window's marks a moment later, once for a burst.
void followTaskList(QWidget* mainWindow)
{
    auto* grid = mainWindow->findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
    if (!grid)
        return;
    auto* delay = new QTimer(mainWindow);
    delay->setSingleShot(true);
    delay->setInterval(200);
    QObject::connect(delay, &QTimer::timeout, mainWindow, [] {
        if (window && window->isVisible())
            window->TaskTableChanged();
    });
    QAbstractItemModel* model = grid->model();
    const auto later = [delay] { delay->start(); };
    QObject::connect(model, &QAbstractItemModel::dataChanged, delay, later);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, delay, later);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, delay, later);
    QObject::connect(model, &QAbstractItemModel::modelReset, delay, later);
}

} // namespace

TGuideWindow* GuideWindow()
{
    if (!window)
        window = new TGuideWindow;
    return window;
}

void OpenGuideWindow()
{
    GuideWindow()->Open();
}

void InstallGuideEntry(QWidget* mainWindow, QSystemTrayIcon* tray)
{
    auto* button = new QPushButton(mainWindow);
    button->setObjectName(QStringLiteral("GuideButton"));
    button->setGeometry(buttonPlace);
    button->setAutoDefault(false);
    button->show();
    QObject::connect(button, &QPushButton::clicked, mainWindow, [] { OpenGuideWindow(); });

    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), mainWindow);
    shortcut->setObjectName(QStringLiteral("GuideShortcut"));
    QObject::connect(shortcut, &QShortcut::activated, mainWindow, [] { OpenGuideWindow(); });

    if (tray) {
        QMenu* menu = tray->contextMenu();
        if (!menu) {
            menu = new QMenu(mainWindow);
            menu->setObjectName(QStringLiteral("TrayMenu"));
            tray->setContextMenu(menu);
        }
        QAction* open = menu->addAction(QString());
        open->setObjectName(QStringLiteral("GuideAction"));
        QObject::connect(open, &QAction::triggered, mainWindow, [] { OpenGuideWindow(); });
    }
    followTaskList(mainWindow);
    InstallGuideTaskTips(mainWindow);
    // The window goes with the main window.
    QObject::connect(mainWindow, &QObject::destroyed, [] { delete window; });
    LocalizeGuideEntry(mainWindow);
}

void LocalizeGuideEntry(QWidget* mainWindow)
{
    if (auto* button = mainWindow->findChild<QPushButton*>(QStringLiteral("GuideButton")))
        button->setText(text("guidewin.button"));
    if (auto* open = mainWindow->findChild<QAction*>(QStringLiteral("GuideAction")))
        open->setText(text("guidewin.menu"));
    if (window)
        window->Localize();
}
