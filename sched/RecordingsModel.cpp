/*
 * Serves the journal's recordings as table rows, newest at the top. JournalTail hands over lines
 * from the end backwards, MakeRow parses and filters them, and fetchMore appends the survivors in
 * batches, while Refresh puts newly appended ones at the top. Rows hold the parsed entry and which
 * files were present; Display and Tooltip form the texts only when data asks. m_tail's position
 * and m_linesRead belong together, counting filtered lines too, because RemoveRow uses the count
 * to find its reading place again.
 */
#include "sched/RecordingsModel.h"

#include "core/ChannelSearch.h"
#include "core/OleDate.h"
#include "core/PlainTextTip.h"
#include "core/Texts.h"
#include "sched/OutcomeJudge.h"
#include "sched/RecordingHistory.h"
#include "sched/RecordingRun.h"

#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <sys/stat.h>

namespace {

// Rounds to whole seconds and takes negative values as 0. Hours are neither padded nor wrapped at
// a day: 3725.4 gives 1:02:05, and 90000 gives 25:00:00.
QString clock(double seconds)
{
    const long long s = std::llround(std::max(0.0, seconds));
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString when(const QDateTime& moment)
{
    const TDateTime ole = ToOleDate(moment.toLocalTime());
    return FormatShortDate(ole) + QLatin1Char(' ') + FormatLongTime(ole);
}

QString text(const std::string& key, const std::vector<std::string>& arguments = {})
{
    return QString::fromStdString(Text(key, arguments));
}

// A directory or other special file at the path counts as missing, as does a path that stat fails
// on for whatever reason.
bool regularFileExists(const std::string& path)
{
    struct stat status { };
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

// Entries name their files either in a list or in a single field; the list wins. The order
// matters, since exists is matched to it by position.
std::vector<std::string> RecordingsModel::Row::paths() const
{
    if (!entry.files.empty())
        return entry.files;
    if (!entry.file.empty())
        return { entry.file };
    return {};
}

bool RecordingsModel::Row::anyMissing() const
{
    for (bool present : exists)
        if (!present)
            return true;
    return false;
}

// The tail is built from m_path, as journalPath has been moved from by then; m_path must therefore
// stay declared before m_tail. No line becomes a row until Reload or fetchMore runs.
RecordingsModel::RecordingsModel(std::string journalPath, QObject* parent)
    : QAbstractTableModel(parent)
    , m_path(std::move(journalPath))
    , m_tail(std::make_unique<JournalTail>(m_path))
{
}

RecordingsModel::~RecordingsModel() = default;

QStringList RecordingsModel::OutcomeNames()
{
    return { QStringLiteral("done"), QStringLiteral("stopped"), QStringLiteral("short"), QStringLiteral("failed"),
        QStringLiteral("missed") };
}

// A word that is none of the five known outcomes is shown as it stands in the journal.
QString RecordingsModel::OutcomeText(const std::string& outcome)
{
    if (outcome == "done" || outcome == "stopped")
        return text("recordings.outcome." + outcome);
    if (outcome == "short" || outcome == "failed" || outcome == "missed")
        return QString::fromStdString(OutcomeStatusText(OutcomeFromName(outcome)));
    return QString::fromStdString(outcome);
}

void RecordingsModel::SetOutcomeFilter(const QString& outcome)
{
    if (outcome == m_outcome)
        return;
    m_outcome = outcome;
    Reload();
}

// The folded words are compared, not the typed text, so another space between words or a change of
// case costs no new read of the journal.
void RecordingsModel::SetTextFilter(const QString& typed)
{
    const QStringList words = FoldForSearch(typed).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words == m_words)
        return;
    m_words = words;
    Reload();
}

void RecordingsModel::Reload()
{
    beginResetModel();
    m_rows.clear();
    m_tail = std::make_unique<JournalTail>(m_path);
    m_linesRead = 0;
    endResetModel();
    // The first rows at once: the view asks for more as it is scrolled.
    fetchMore({});
}

// Returns false for a line that can't be parsed or that a filter excludes; row may be partly
// filled then and must be dropped. The search for the outcome word is only a cheap first pass:
// with the filter "done", a failed recording of a task called "done deal" gets through it, and
// Matches rejects it on the parsed outcome.
bool RecordingsModel::MakeRow(JournalLine line, Row& row) const
{
    // The outcome is in the line as a word: others need not be parsed.
    if (!m_outcome.isEmpty() && line.text.find(m_outcome.toStdString()) == std::string::npos)
        return false;
    std::optional<JournalEntry> entry = ParseJournalEntry(line.text);
    if (!entry)
        return false;
    row.line = std::move(line);
    row.entry = std::move(*entry);
    if (!Matches(row))
        return false;
    // Files are looked at only once the row has passed the filters, which spares a stat for those
    // left out. One flag per path, in the order of paths(), is what Display and Tooltip index by.
    row.exists.clear();
    for (const std::string& path : row.paths())
        row.exists.push_back(regularFileExists(path));
    return true;
}

bool RecordingsModel::Matches(const Row& row) const
{
    if (!m_outcome.isEmpty() && QString::fromStdString(row.entry.outcome) != m_outcome)
        return false;
    if (m_words.isEmpty())
        return true;
    // The reason goes in both as journalled and as localized, so either wording finds it. Line
    // breaks keep a typed word from matching across the end of one field and the start of the
    // next.
    QString haystack = QString::fromStdString(row.entry.task) + QLatin1Char('\n')
        + QString::fromStdString(row.entry.channel) + QLatin1Char('\n') + QString::fromStdString(row.entry.reason)
        + QLatin1Char('\n') + QString::fromStdString(LocalizedReason(row.entry.reason)) + QLatin1Char('\n')
        + OutcomeText(row.entry.outcome);
    for (const std::string& path : row.paths())
        haystack += QLatin1Char('\n') + QString::fromStdString(path);
    haystack = FoldForSearch(haystack);
    for (const QString& word : m_words)
        if (!haystack.contains(word))
            return false;
    return true;
}

// The table is flat: a valid parent is a cell, which has no rows beneath it.
bool RecordingsModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_tail->atBeginning();
}

void RecordingsModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid())
        return;
    std::vector<Row> batch;
    JournalLine line;
    // The batch counts matching rows, not lines, so a filter that few recordings pass can read
    // back to the journal's beginning in one call.
    while (static_cast<int>(batch.size()) < FetchBatch && m_tail->previous(line)) {
        ++m_linesRead;
        Row row;
        if (MakeRow(std::move(line), row))
            batch.push_back(std::move(row));
    }
    // Inserting no rows would announce a range whose last row lies before its first, which Qt
    // doesn't allow. The signal is still sent, so listeners learn that this fetch has ended.
    if (batch.empty()) {
        emit fetched();
        return;
    }
    const int first = static_cast<int>(m_rows.size());
    beginInsertRows({}, first, first + static_cast<int>(batch.size()) - 1);
    for (Row& row : batch)
        m_rows.push_back(std::move(row));
    endInsertRows();
    emit fetched();
}

void RecordingsModel::Refresh()
{
    std::vector<JournalLine> lines;
    if (!m_tail->appended(lines)) {
        Reload();
        return;
    }
    std::vector<Row> added;
    // Walked backwards so that the last appended line becomes row 0, in keeping with the order of
    // the rows below.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        ++m_linesRead;
        Row row;
        if (MakeRow(std::move(*it), row))
            added.push_back(std::move(row));
    }
    if (added.empty())
        return;
    beginInsertRows({}, 0, static_cast<int>(added.size()) - 1);
    m_rows.insert(m_rows.begin(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    endInsertRows();
}

bool RecordingsModel::RemoveRow(int index, std::string* error)
{
    // What was appended meanwhile first, so that the lines read stay counted right.
    Refresh();
    if (index < 0 || index >= static_cast<int>(m_rows.size())) {
        if (error)
            *error = "no such recording";
        return false;
    }
    // A copy, because the line and entry are still needed after the row has been erased.
    const Row removed = m_rows[static_cast<size_t>(index)];
    if (!RemoveJournalRecording(m_path, removed.line, removed.entry, error))
        return false;
    beginRemoveRows({}, index, index);
    m_rows.erase(m_rows.begin() + index);
    endRemoveRows();
    // The lines after it in its file moved up.
    const int64_t length = static_cast<int64_t>(removed.line.text.size()) + 1;
    for (Row& row : m_rows)
        if (row.line.file == removed.line.file && row.line.offset > removed.line.offset)
            row.line.offset -= length;
    // Read on from the same place in the file that replaced the old one.
    m_tail = std::make_unique<JournalTail>(m_path);
    JournalLine skipped;
    // Skips one line fewer than were read, as the removed one is gone: after 10 lines read, 9 are
    // skipped and the count becomes 9. Without this, fetchMore would add the rows already shown a
    // second time.
    for (int i = 0; i + 1 < m_linesRead && m_tail->previous(skipped); ++i) { }
    --m_linesRead;
    return true;
}

void RecordingsModel::RecheckFiles(int index)
{
    if (index < 0 || index >= static_cast<int>(m_rows.size()))
        return;
    Row& row = m_rows[static_cast<size_t>(index)];
    row.exists.clear();
    for (const std::string& path : row.paths())
        row.exists.push_back(regularFileExists(path));
    emit dataChanged(this->index(index, 0), this->index(index, ColumnCount - 1));
}

// The pointer goes into m_rows, so it holds only until rows are added, removed or reloaded.
const RecordingsModel::Row* RecordingsModel::RowAt(int index) const
{
    return index >= 0 && index < static_cast<int>(m_rows.size()) ? &m_rows[static_cast<size_t>(index)] : nullptr;
}

// Rows keep the journal's own words, so announcing the cells as changed is enough for their texts
// to be formed anew. An empty table has no last cell to name.
void RecordingsModel::Relocalize()
{
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

int RecordingsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int RecordingsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString RecordingsModel::Display(const Row& row, int column) const
{
    const JournalEntry& e = row.entry;
    switch (column) {
    case Task:
        return QString::fromStdString(e.task);
    case Channel:
        return QString::fromStdString(e.channel);
    case When: {
        // A recording that never started, such as a missed one, shows its planned start instead.
        const std::optional<QDateTime>& start = e.started ? e.started : e.scheduledStart;
        return start ? when(*start) : QString();
    }
    case OutcomeColumn:
        return OutcomeText(e.outcome);
    case Reason:
        return QString::fromStdString(LocalizedReason(e.reason));
    case Covered: {
        if (e.scheduledStart && e.scheduledEnd) {
            // A window from 20:00 to 21:30 is 5400 seconds, shown as 1:30:00 beside the covered
            // time. Without both ends of a window, the covered time stands alone.
            const double window = static_cast<double>(e.scheduledStart->secsTo(*e.scheduledEnd));
            return text("recordings.covered", { clock(e.coveredSeconds).toStdString(), clock(window).toStdString() });
        }
        return clock(e.coveredSeconds);
    }
    case Size:
        // Below a KiB in plain bytes: Qt's word "bytes" is English in every language.
        if (e.bytes <= 0)
            return row.paths().empty() ? QString() : QStringLiteral("0 B");
        return e.bytes < 1024 ? QStringLiteral("%1 B").arg(e.bytes) : QLocale().formattedDataSize(e.bytes);
    case Files: {
        QStringList names;
        const std::vector<std::string> paths = row.paths();
        for (size_t i = 0; i < paths.size(); ++i) {
            const QString name = QFileInfo(QString::fromStdString(paths[i])).fileName();
            names << (row.exists[i] ? name : text("recordings.file_missing", { name.toStdString() }));
        }
        return names.join(QStringLiteral(", "));
    }
    default:
        return {};
    }
}

QString RecordingsModel::Tooltip(const Row& row, int column) const
{
    const JournalEntry& e = row.entry;
    if (column == Files) {
        QStringList lines;
        const std::vector<std::string> paths = row.paths();
        for (size_t i = 0; i < paths.size(); ++i)
            lines << (row.exists[i] ? QString::fromStdString(paths[i]) : text("recordings.file_missing", { paths[i] }));
        return lines.join(QLatin1Char('\n'));
    }
    if (column == When) {
        QStringList lines;
        if (e.scheduledStart && e.scheduledEnd)
            lines << text("recordings.tip.window",
                { when(*e.scheduledStart).toStdString(), when(*e.scheduledEnd).toStdString() });
        else
            lines << text("recordings.tip.by_hand");
        if (e.started && e.ended)
            lines << text("recordings.tip.recorded", { when(*e.started).toStdString(), when(*e.ended).toStdString() });
        if (e.restarts > 0)
            lines << text("recordings.tip.restarts", { std::to_string(e.restarts) });
        return lines.join(QLatin1Char('\n'));
    }
    if (column == Reason || column == Task || column == Channel)
        return Display(row, column);
    if (column == Size && e.bytes > 0)
        return QLocale().toString(static_cast<qlonglong>(e.bytes));
    return {};
}

QVariant RecordingsModel::data(const QModelIndex& index, int role) const
{
    const Row* row = RowAt(index.row());
    if (!row || index.column() < 0 || index.column() >= ColumnCount)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return Display(*row, index.column());
    case Qt::ToolTipRole: {
        const QString tip = PlainTextTip(Tooltip(*row, index.column()));
        // An invalid QVariant tells the view that there is no tip for this cell.
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::TextAlignmentRole:
        if (index.column() == Size || index.column() == Covered)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case MissingFilesRole:
        return row->anyMissing();
    case OutcomeNameRole:
        return QString::fromStdString(row->entry.outcome);
    default:
        return {};
    }
}

QVariant RecordingsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // In the order of the Column enum, which indexes it: a column added or moved there needs the
    // same change here.
    static const char* const keys[] = { "recordings.column.task", "recordings.column.channel", "recordings.column.when",
        "recordings.column.outcome", "recordings.column.reason", "recordings.column.covered", "recordings.column.size",
        "recordings.column.files" };
    return section >= 0 && section < ColumnCount ? text(keys[section]) : QString();
}
