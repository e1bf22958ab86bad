/*
 * Builds the table of programmes by channel for one moment, and the icons and texts of the marks
 * on them. Load takes the channels and their programmes from the store and joins them by list row;
 * after that the cells are answered from memory. The marks live in a separate object, so a changed
 * task table can be followed through RefreshMarks without reading the guide again. Table rows
 * count from 0 and are not list rows: ListRow and TableRowOf convert between the two.
 */
#include "ui/GuideNowModel.h"

#include "core/PlainTextTip.h"
#include "core/Texts.h"
#include "ui/GuiResources.h"
#include "ui/GuideShared.h"

#include <QApplication>
#include <QDateTime>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include <unordered_map>

namespace {

QString text(const char* key, const std::vector<std::string>& arguments = {})
{
    return QString::fromStdString(Text(key, arguments));
}

// A red dot: the programme will be recorded.
QIcon plannedIcon()
{
    // Drawn once, on the first call, and shared afterwards; pixmaps need the GUI application to
    // exist by then.
    static QIcon icon = [] {
        QIcon made;
        for (int size : { 16, 32 }) {
            QPixmap picture(size, size);
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0xd0, 0x20, 0x20));
            // The margin leaves a dot of 56 percent of the side: at 16 pixels it is 3.52 on each
            // side, giving a diameter of 8.96.
            const double margin = size * 0.22;
            painter.drawEllipse(QRectF(margin, margin, size - 2 * margin, size - 2 * margin));
            made.addPixmap(picture);
        }
        return made;
    }();
    return icon;
}

} // namespace

QIcon GuideMarkIcon(GuideMark mark)
{
    if (mark == GuideMark::Planned)
        return plannedIcon();
    if (mark == GuideMark::OverLimit)
        return MarkIcon("warning");
    return {};
}

QString GuideMarkText(GuideMark mark)
{
    if (mark == GuideMark::Planned)
        return text("guidewin.mark.planned");
    if (mark == GuideMark::OverLimit)
        return text("guidewin.mark.over-limit");
    return {};
}

GuideNowModel::GuideNowModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

// Replaces the whole table between the two reset calls, so pointers handed out by Programme and
// indexes held by views end here. A null store leaves an empty table, but the moment is still kept
// for the header.
void GuideNowModel::Load(GuideStore* store, int64_t moment, bool now)
{
    beginResetModel();
    m_rows.clear();
    m_moment = moment;
    m_isNow = now;
    m_marks = std::make_unique<GuidePlanMarks>();
    if (store) {
        // Keyed by list row so that each channel finds its entry without a scan through them all.
        // Should a row come twice, emplace keeps the first.
        std::unordered_map<int, NowAndNext> on;
        for (NowAndNext& entry : store->nowAndNextEverywhere(moment))
            on.emplace(entry.row, std::move(entry));
        // The channel list decides which rows exist and in what order; a channel without an entry
        // still gets a row, with both programmes empty.
        for (GuideChannelRow& channel : store->listChannels()) {
            Row row { std::move(channel), {}, {} };
            if (const auto found = on.find(row.channel.row); found != on.end()) {
                row.now = std::move(found->second.now);
                row.next = std::move(found->second.next);
            }
            m_rows.push_back(std::move(row));
        }
    }
    endResetModel();
}

// A new GuidePlanMarks replaces the old one, and the view is asked to repaint only what depends on
// marks: the two programme columns, in the icon, tooltip and mark roles. An empty table has no
// valid corner indexes to announce, hence the check.
void GuideNowModel::RefreshMarks()
{
    m_marks = std::make_unique<GuidePlanMarks>();
    if (!m_rows.empty())
        emit dataChanged(index(0, Now), index(rowCount() - 1, Next), { Qt::DecorationRole, Qt::ToolTipRole, MarkRole });
}

// Gives 0 for a row outside the table.
int GuideNowModel::ListRow(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows[static_cast<size_t>(row)].channel.row : 0;
}

int GuideNowModel::TableRowOf(int listRow) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].channel.row == listRow)
            return static_cast<int>(i);
    return -1;
}

// The result points into m_rows, so it holds only until the next Load; it is null when the cell
// has no programme.
const GuideEntry* GuideNowModel::Programme(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return nullptr;
    const Row& row = m_rows[static_cast<size_t>(index.row())];
    // The channel column stands for the programme that is on, or for the next one during a gap.
    // The Now column does not fall back: with nothing on, it gives null even if a next programme
    // is known.
    const std::optional<GuideEntry>& entry = index.column() == Next ? row.next
        : row.now                                                   ? row.now
        : index.column() == Channel                                 ? row.next
                                                                    : row.now;
    return entry ? &*entry : nullptr;
}

int GuideNowModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int GuideNowModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant GuideNowModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& row = m_rows[static_cast<size_t>(index.row())];
    if (index.column() == Channel) {
        if (role == Qt::DisplayRole)
            return QString::fromStdString(row.channel.name);
        // An empty matchedBy marks a channel with no guide matched to it: its name is greyed and
        // the tooltip says so. Otherwise the tooltip repeats the name, which helps when the column
        // cuts it short.
        if (role == Qt::ToolTipRole && !row.channel.matchedBy.empty())
            return PlainTextTip(QString::fromStdString(row.channel.name));
        if (role == Qt::ToolTipRole && row.channel.matchedBy.empty())
            return text("guidewin.unmatched");
        if (role == Qt::ForegroundRole && row.channel.matchedBy.empty())
            return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    }
    const std::optional<GuideEntry>& entry = index.column() == Now ? row.now : row.next;
    if (!entry) {
        // Only the Now cell explains a missing guide, so that the message does not appear twice in
        // a row. A matched channel with a gap stays blank.
        if (role == Qt::DisplayRole && index.column() == Now)
            return row.channel.matchedBy.empty() ? text("guidewin.no-guide") : QString();
        if (role == Qt::ForegroundRole)
            return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    }
    // Looked up only in the roles that use it, so painting plain text costs no search of the
    // marks.
    const auto mark = [&] { return m_marks ? m_marks->markOf(*entry) : GuideMark::None; };
    switch (role) {
    case Qt::DisplayRole:
        return ProgrammeTimes(*entry, m_moment) + QLatin1Char(' ') + QString::fromStdString(entry->title);
    case Qt::DecorationRole:
        return GuideMarkIcon(mark());
    case Qt::ToolTipRole: {
        QString tip = ProgrammeLine(*entry);
        if (!entry->subTitle.empty())
            tip += QLatin1Char('\n') + QString::fromStdString(entry->subTitle);
        // The reason for a mark goes on a line of its own at the end; a programme without a mark
        // has an empty text and adds no line.
        if (const QString why = GuideMarkText(mark()); !why.isEmpty())
            tip += QLatin1Char('\n') + why;
        return PlainTextTip(tip);
    }
    case MarkRole:
        return static_cast<int>(mark());
    case ProgrammeRole:
        return QString::fromStdString(entry->id);
    default:
        return {};
    }
}

QVariant GuideNowModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == Channel)
        return text("guidewin.column.channel");
    if (m_isNow)
        return text(section == Now ? "guidewin.column.now" : "guidewin.column.next");
    // For any moment other than the present the heading names the local time, such as 20:15, and
    // the last column is headed as what comes after it.
    const QString at = QDateTime::fromSecsSinceEpoch(m_moment).toString(QStringLiteral("HH:mm"));
    return section == Now ? text("guidewin.column.at", { at.toStdString() }) : text("guidewin.column.after");
}
