#include "ui/GuideProgrammeList.h"

#include "core/PlainTextTip.h"
#include "sched/GuidePlanMarks.h"
#include "ui/GuideNowModel.h"
#include "ui/GuideShared.h"

#include <QPixmap>
#include <QStyle>

#include <algorithm>

namespace {

const QIcon& blank()
{
    static const QIcon icon = [] {
        QPixmap picture(16, 16);
        picture.fill(Qt::transparent);
        return QIcon(picture);
    }();
    return icon;
}

} // namespace

GuideProgrammeList::GuideProgrammeList(QWidget* parent)
    : QListWidget(parent)
{
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTextElideMode(Qt::ElideRight);
    // A line longer than the list is cut with an ellipsis (its tooltip has
    // it whole), never scrolled sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int side = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    setIconSize(QSize(side, side));
}

void GuideProgrammeList::SetProgrammes(std::vector<GuideEntry> programmes, bool withChannel, int64_t reference)
{
    m_programmes = std::move(programmes);
    setUpdatesEnabled(false);
    clear();
    for (const GuideEntry& programme : m_programmes) {
        QString line = ProgrammeTimes(programme, reference) + QLatin1Char(' ');
        if (withChannel)
            line += QString::fromStdString(programme.channel) + QStringLiteral(" · ");
        line += QString::fromStdString(programme.title);
        auto* item = new QListWidgetItem(line, this);
        // Narrow: the lines take the list's width, whatever the first one's length.
        item->setSizeHint(QSize(1, std::max(fontMetrics().height(), iconSize().height()) + 4));
        item->setToolTip(
            PlainTextTip(ProgrammeLine(programme) + QLatin1Char('\n') + QString::fromStdString(programme.channel)));
    }
    RefreshMarks();
    // A new list is read from its start (the caller may then show a line of it).
    scrollToTop();
    setUpdatesEnabled(true);
}

const GuideEntry* GuideProgrammeList::CurrentProgramme() const
{
    const int line = currentRow();
    return line >= 0 && line < static_cast<int>(m_programmes.size()) ? &m_programmes[static_cast<size_t>(line)]
                                                                     : nullptr;
}

void GuideProgrammeList::RefreshMarks()
{
    const GuidePlanMarks marks;
    for (int line = 0; line < count() && line < static_cast<int>(m_programmes.size()); ++line) {
        const GuideMark mark = marks.markOf(m_programmes[static_cast<size_t>(line)]);
        // Lines without a mark keep the place of one, so that the times stand in one column.
        item(line)->setIcon(mark == GuideMark::None ? blank() : GuideMarkIcon(mark));
        item(line)->setData(Qt::UserRole, static_cast<int>(mark));
    }
}
