/*
 * Widens a Qt file dialog until its side panel and file columns show their content.
 * GiveFileDialogRoom queues fit on the event loop, once at the start and again after each loaded
 * folder. fit measures the dialog's inner widgets, enlarges the window, then shares the splitter's
 * width between panel and tree. Repeated runs never narrow the window or a column.
 */
#include "components/FileDialogRoom.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QListView>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace {

constexpr int minimumNameWidth = 260;
constexpr int textMargin = 12;

void fit(QFileDialog* dialog)
{
    auto* sidebar = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
    auto* splitter = dialog->findChild<QSplitter*>(QStringLiteral("splitter"));
    auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    // The widgets are found by Qt's internal object names; if one is absent, the dialog keeps its
    // own layout.
    if (!sidebar || !splitter || !tree || splitter->count() < 2)
        return;
    // QTreeView's own sizeHintForColumn is protected; its base class's is public.
    const QAbstractItemView* view = tree;
    QHeaderView* header = tree->header();
    int columns = 0;
    // Starts at 1 because column 0, the name, gets whatever width is left at the end.
    for (int column = 1; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        const int width = std::max(header->sectionSizeHint(column), view->sizeHintForColumn(column) + textMargin);
        header->resizeSection(column, std::max(width, header->sectionSize(column)));
        columns += header->sectionSize(column);
    }
    const int name = std::max(minimumNameWidth, view->sizeHintForColumn(0) + textMargin);
    const int scrollBar = tree->verticalScrollBar()->sizeHint().width();
    const int treeWidth = name + columns + 2 * tree->frameWidth() + scrollBar;
    const int sidebarWidth = sidebar->sizeHintForColumn(0) + 2 * sidebar->frameWidth() + scrollBar + textMargin;
    const int splitterWidth = sidebarWidth + splitter->handleWidth() + treeWidth;
    // Keeps what surrounds the splitter: a 700 wide dialog with a 680 splitter that needs 900
    // becomes 920.
    int width = dialog->width() - splitter->width() + splitterWidth;
    if (const QScreen* screen = dialog->screen())
        width = std::min(width, screen->availableGeometry().width());
    if (width > dialog->width())
        dialog->resize(width, dialog->height());
    // Taken from the splitter after the resize, as the screen limit may have left less than was
    // wanted.
    const int treeRoom = splitter->width() - splitter->handleWidth() - sidebarWidth;
    splitter->setSizes({ sidebarWidth, std::max(treeRoom, 0) });
    header->resizeSection(0, std::max(header->sectionSize(0), treeRoom - columns - 2 * tree->frameWidth() - scrollBar));
}

} // namespace

void GiveFileDialogRoom(QFileDialog* dialog)
{
    // A queued call can outlive the dialog, so it holds a pointer that turns null on destruction.
    QPointer<QFileDialog> guarded(dialog);
    const auto later = [guarded] {
        QTimer::singleShot(0, guarded, [guarded] {
            if (guarded)
                fit(guarded);
        });
    };
    // Once shown (the layout has its sizes), and whenever a folder's entries are in.
    later();
    if (auto* model = dialog->findChild<QFileSystemModel*>())
        QObject::connect(model, &QFileSystemModel::directoryLoaded, dialog, later);
}
