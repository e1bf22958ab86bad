/*
 * Shows the recordings journal as a table that can be filtered, and plays, locates, copies or
 * removes the current row's files. The rows live in RecordingsModel; the window turns input into
 * calls on it and follows its signals to keep the buttons and the empty text right. While the
 * window is shown, a file watcher starts a short delay that ends in a refresh of the model. The
 * click methods work on the current row and look it up anew each time, since the table can change
 * between clicks.
 */
#include "ui/RecordingsWindow.h"

#include "components/AppRun.h"
#include "core/OleDate.h"
#include "core/Texts.h"
#include "platform/FileManagerShow.h"
#include "sched/RecordingPlayback.h"
#include "sched/RecordingsModel.h"
#include "ui/ErrorBox.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

QString text(const char* key, const std::vector<std::string>& arguments = {})
{
    return QString::fromStdString(Text(key, arguments));
}

// Files that are gone are greyed.
class MissingFilesDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Greys and slants the text of the Files column when the model reports missing files; other
    // columns keep their look.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base call comes first because it fills in font and colours from the model and would
        // overwrite changes made before it.
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() == RecordingsModel::Files && index.data(RecordingsModel::MissingFilesRole).toBool()) {
            option->palette.setColor(QPalette::Text, option->palette.color(QPalette::Disabled, QPalette::Text));
            option->font.setItalic(true);
        }
    }
};

// Widths that show a typical row whole, in characters of the font (the
// columns of fixed form are measured on a sample in FitColumns).
constexpr int columnChars[RecordingsModel::ColumnCount] = { 14, 12, 19, 11, 30, 20, 9, 30 };

} // namespace

// Builds the widgets, then the timers, then the connections. Localize comes after these because it
// fills in the texts and column widths from which the window's first size is worked out.
TRecordingsWindow::TRecordingsWindow(std::string journalPath, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_journalPath(std::move(journalPath))
{
    setObjectName(QStringLiteral("RecordingsWindow"));
    m_model = new RecordingsModel(m_journalPath, this);

    m_outcomeLabel = new QLabel(this);
    m_outcome = new QComboBox(this);
    m_outcome->setObjectName(QStringLiteral("OutcomeFilter"));
    m_outcome->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_outcomeLabel->setBuddy(m_outcome);
    m_textLabel = new QLabel(this);
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("TextFilter"));
    m_text->setClearButtonEnabled(true);
    m_text->setMinimumWidth(fontMetrics().averageCharWidth() * 36);
    m_textLabel->setBuddy(m_text);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("RecordingsTable"));
    m_table->setModel(m_model);
    // The table has the focus after Open and gets key presses first, so its special keys are
    // caught by a filter and not in keyPressEvent.
    m_table->installEventFilter(this);
    m_table->setItemDelegate(new MissingFilesDelegate(m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of one text line plus 6 pixels, so none has to be measured by its
    // content.
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setHighlightSections(false);
    const int charWidth = fontMetrics().averageCharWidth();
    // First widths from the character counts. FitColumns replaces them at once for the columns it
    // names; Files is not among them and gets its width here.
    for (int column = 0; column < RecordingsModel::ColumnCount; ++column)
        m_table->setColumnWidth(column, columnChars[column] * charWidth + 12);
    FitColumns();
    // A child of the viewport and not of the layout, so the text lies over the area where the rows
    // would be. UpdateEmptyText places and shows it.
    m_empty = new QLabel(m_table->viewport());
    m_empty->setObjectName(QStringLiteral("EmptyText"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setEnabled(false);

    m_play = new QPushButton(this);
    m_play->setObjectName(QStringLiteral("PlayButton"));
    m_folder = new QPushButton(this);
    m_folder->setObjectName(QStringLiteral("FolderButton"));
    m_copy = new QPushButton(this);
    m_copy->setObjectName(QStringLiteral("CopyButton"));
    m_remove = new QPushButton(this);
    m_remove->setObjectName(QStringLiteral("RemoveButton"));
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("CloseButton"));
    for (QPushButton* button : { m_play, m_folder, m_copy, m_remove, m_close })
        button->setAutoDefault(false);

    auto* filters = new QHBoxLayout;
    filters->addWidget(m_outcomeLabel);
    filters->addWidget(m_outcome);
    filters->addSpacing(12);
    filters->addWidget(m_textLabel);
    filters->addWidget(m_text, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : { m_play, m_folder, m_copy, m_remove })
        buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);

    m_player = new TAppRunner(this);
    m_player->setObjectName(QStringLiteral("PlaybackRunner"));

    // Each keystroke restarts the delay, so the filter runs once typing pauses: keys at 0, 100 and
    // 200 ms give one filter run at about 350 ms.
    m_textDelay = new QTimer(this);
    m_textDelay->setSingleShot(true);
    m_textDelay->setInterval(150);
    // One write to the journal can raise several watcher signals; those less than 50 ms apart end
    // in one refresh.
    m_refreshDelay = new QTimer(this);
    m_refreshDelay->setSingleShot(true);
    m_refreshDelay->setInterval(50);

    // activated comes only from the user's choice, not from clear or setCurrentIndex, so Localize
    // can refill the box without setting the filter.
    connect(m_outcome, &QComboBox::activated, this,
        [this] { m_model->SetOutcomeFilter(m_outcome->currentData().toString()); });
    connect(m_text, &QLineEdit::textChanged, m_textDelay, qOverload<>(&QTimer::start));
    connect(m_textDelay, &QTimer::timeout, this, [this] { m_model->SetTextFilter(m_text->text()); });
    connect(m_refreshDelay, &QTimer::timeout, this, &TRecordingsWindow::JournalChanged);
    connect(m_play, &QPushButton::clicked, this, Guarded(this, &TRecordingsWindow::PlayClick));
    connect(m_folder, &QPushButton::clicked, this, Guarded(this, &TRecordingsWindow::FolderClick));
    connect(m_copy, &QPushButton::clicked, this, Guarded(this, &TRecordingsWindow::CopyClick));
    connect(m_remove, &QPushButton::clicked, this, Guarded(this, &TRecordingsWindow::RemoveClick));
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_table, &QAbstractItemView::doubleClicked, this, Guarded(this, &TRecordingsWindow::PlayClick));
    // The selection model is made by setModel, so this connection has to come after it; a later
    // setModel would need it again.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { UpdateButtons(); });
    // The empty text depends on the row count and on whether more can be fetched, so fetched is
    // followed besides the row signals.
    auto rowsChanged = [this] {
        UpdateButtons();
        UpdateEmptyText();
    };
    connect(m_model, &QAbstractItemModel::modelReset, this, rowsChanged);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, rowsChanged);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, rowsChanged);
    connect(m_model, &RecordingsModel::fetched, this, rowsChanged);

    Localize();
    // Every column whole and some of the files, within the screen.
    int width = 2 * layout->contentsMargins().left() + 2 * m_table->frameWidth()
        + m_table->verticalScrollBar()->sizeHint().width() + 24 * fontMetrics().averageCharWidth();
    // Files is left out of the sum; the 24 characters added above are its share of the first
    // width.
    for (int column = 0; column < RecordingsModel::Files; ++column)
        width += m_table->columnWidth(column);
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1280, 800);
    // At most nine tenths of the screen's width and eight tenths of its height: on 1280 x 800 that
    // is 1152 wide, and the height stays 460, as 640 would be allowed.
    resize(std::min(width, screen.width() * 9 / 10), std::min(460, screen.height() * 8 / 10));
}

TRecordingsWindow::~TRecordingsWindow() = default;

// Can be called again at each change of language; the chosen outcome is kept.
void TRecordingsWindow::Localize()
{
    setWindowTitle(text("recordings.title"));
    m_outcomeLabel->setText(text("recordings.filter.outcome"));
    m_textLabel->setText(text("recordings.filter.text"));
    m_text->setPlaceholderText(text("recordings.filter.placeholder"));
    // The choice is remembered by the item's data, the outcome's name, since the shown text
    // changes with the language. Empty data stands for all outcomes.
    const QString chosen = m_outcome->currentData().toString();
    m_outcome->clear();
    m_outcome->addItem(text("recordings.outcome.all"), QString());
    for (const QString& name : RecordingsModel::OutcomeNames())
        m_outcome->addItem(RecordingsModel::OutcomeText(name.toStdString()), name);
    // findData gives -1 for a name that is not in the list; that becomes 0, the entry for all
    // outcomes.
    m_outcome->setCurrentIndex(std::max(0, m_outcome->findData(chosen)));
    m_play->setText(text("recordings.play"));
    m_folder->setText(text("recordings.show_folder"));
    m_copy->setText(text("recordings.copy_path"));
    m_remove->setText(text("recordings.remove"));
    m_close->setText(text("recordings.close"));
    // The model goes first, as FitColumns measures the column titles it returns.
    m_model->Relocalize();
    FitColumns();
    UpdateEmptyText();
}

// Sets the widths outright, so a width the user has dragged is replaced when the language is
// applied.
void TRecordingsWindow::FitColumns()
{
    // The columns of fixed form as wide as their widest text in this language
    // and these formats, and never narrower than their title.
    const QFontMetrics metrics = m_table->fontMetrics();
    const QFontMetrics header = m_table->horizontalHeader()->fontMetrics();
    const int padding = 2 * m_table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_table) + 12;
    // Day, month, hour, minute and second all have two digits here, so formats without leading
    // zeros are measured at full length too.
    const QDateTime widest(QDate(2028, 12, 28), QTime(22, 58, 58));
    const TDateTime ole = ToOleDate(widest);
    QStringList outcomes;
    for (const QString& name : RecordingsModel::OutcomeNames())
        outcomes << RecordingsModel::OutcomeText(name.toStdString());
    const std::pair<int, QStringList> samples[] = {
        { RecordingsModel::When, { FormatShortDate(ole) + QLatin1Char(' ') + FormatLongTime(ole) } },
        { RecordingsModel::OutcomeColumn, outcomes },
        { RecordingsModel::Covered, { text("recordings.covered", { "9:58:58", "9:58:58" }) } },
        { RecordingsModel::Size,
            { QLocale().formattedDataSize(999990000), QLocale().formattedDataSize(888880000000) } },
    };
    // The widest of title and samples wins: a title of 60 pixels and samples of 90 and 110 give
    // 110 plus the padding.
    for (const auto& [column, texts] : samples) {
        int width = header.horizontalAdvance(m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
        for (const QString& sample : texts)
            width = std::max(width, metrics.horizontalAdvance(sample));
        m_table->setColumnWidth(column, width + padding);
    }
    // Free text has no widest sample, so these take a number of average characters: 12 of 7 pixels
    // make 84, but a title of 95 pixels would win. Longer texts are cut with an ellipsis.
    for (int column : { RecordingsModel::Task, RecordingsModel::Channel, RecordingsModel::Reason }) {
        const int title
            = header.horizontalAdvance(m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
        m_table->setColumnWidth(column, std::max(columnChars[column] * metrics.averageCharWidth(), title) + padding);
    }
}

// Used both for the first showing and for a window that is already open; the model is reloaded
// before the window appears, so old rows do not flash up.
void TRecordingsWindow::Open()
{
    m_model->Reload();
    // show() alone would leave a minimized window minimized.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
    // With no current row the buttons would be disabled and Enter would do nothing, so the first
    // row is chosen. A row that is still current is left alone.
    if (CurrentRow() < 0 && m_model->rowCount() > 0)
        m_table->selectRow(0);
    m_table->setFocus();
}

// Gives -1 when no row is current. The callers pass that on to RowAt and take a null row to mean
// that there is nothing to act on.
int TRecordingsWindow::CurrentRow() const
{
    const QModelIndex current = m_table->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// Goes by the paths listed in the entry, not by whether the files still exist; that is looked at
// on the click. An entry without paths can still be removed.
void TRecordingsWindow::UpdateButtons()
{
    const RecordingsModel::Row* row = m_model->RowAt(CurrentRow());
    const bool hasFiles = row && !row->paths().empty();
    m_play->setEnabled(hasFiles);
    m_folder->setEnabled(hasFiles);
    m_copy->setEnabled(hasFiles);
    m_remove->setEnabled(row != nullptr);
}

void TRecordingsWindow::UpdateEmptyText()
{
    // No rows yet while more can be fetched does not count as empty, or the text would appear over
    // a list about to fill.
    const bool empty = m_model->rowCount() == 0 && !m_model->canFetchMore({});
    // Only blanks in the text box do not count as a filter, so the plain empty text is chosen
    // then.
    const bool filtered = !m_model->OutcomeFilter().isEmpty() || !m_text->text().trimmed().isEmpty();
    m_empty->setText(text(filtered ? "recordings.none_match" : "recordings.empty"));
    m_empty->setGeometry(m_table->viewport()->rect());
    m_empty->setVisible(empty);
}

void TRecordingsWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A show event can come without a hide before it; WatchJournal drops an earlier watcher first,
    // so there is never more than one.
    WatchJournal(true);
    UpdateEmptyText();
}

void TRecordingsWindow::hideEvent(QHideEvent* event)
{
    WatchJournal(false);
    QWidget::hideEvent(event);
}

void TRecordingsWindow::keyPressEvent(QKeyEvent* event)
{
    // Closing hides the window, and hideEvent then ends the watch on the journal.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TRecordingsWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The table's own keys: Enter plays, Delete removes, Ctrl+C copies the
    // paths (the table would copy the text of one cell).
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Returning true after each of these keys keeps the table from handling the same press
            // as well.
            RunHandler(this, [this] { PlayClick(); });
            return true;
        }
        if (key->key() == Qt::Key_Delete) {
            RunHandler(this, [this] { RemoveClick(); });
            return true;
        }
        if (key->matches(QKeySequence::Copy)) {
            RunHandler(this, [this] { CopyClick(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TRecordingsWindow::WatchJournal(bool on)
{
    // Only while the window is open: a hidden one costs nothing.
    delete m_watcher;
    // JournalChanged tests this pointer, so it must not keep pointing at the deleted watcher.
    m_watcher = nullptr;
    if (!on)
        return;
    m_watcher = new QFileSystemWatcher(this);
    const QString path = QString::fromStdString(m_journalPath);
    // The folder too: a rotation or a first line makes a new file.
    m_watcher->addPath(QFileInfo(path).absolutePath());
    if (QFileInfo::exists(path))
        m_watcher->addPath(path);
    // Both signals start the same delay, since one rotation can change the folder and the file
    // together. The connections end with the watcher.
    connect(m_watcher, &QFileSystemWatcher::fileChanged, m_refreshDelay, qOverload<>(&QTimer::start));
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_refreshDelay, qOverload<>(&QTimer::start));
}

// Runs when the refresh delay ends. That can be just after the window was hidden, with no watcher
// left; the model is refreshed all the same.
void TRecordingsWindow::JournalChanged()
{
    if (m_watcher) {
        const QString path = QString::fromStdString(m_journalPath);
        // Qt's watcher drops a file that is removed or renamed, so a new journal under the same
        // path has to be added again. Otherwise lines appended to it would go unnoticed.
        if (QFileInfo::exists(path) && !m_watcher->files().contains(path))
            m_watcher->addPath(path);
    }
    m_model->Refresh();
}

// Double click and Enter come here too, past the disabled button, so an entry without files gets a
// message instead of nothing.
void TRecordingsWindow::PlayClick()
{
    const RecordingsModel::Row* row = m_model->RowAt(CurrentRow());
    if (!row)
        return;
    const std::vector<std::string> files = PlayableFiles(row->paths());
    // Done before the test for files, so the row is rechecked whether or not there is something to
    // play. The row pointer is not used after this.
    m_model->RecheckFiles(CurrentRow());
    if (files.empty()) {
        ShowErrorBox(this, text("recordings.play.no_file"));
        return;
    }
    std::string error;
    if (!StartPlayback(*m_player, files, &error))
        ShowErrorBox(this, text("recordings.play.failed", { error }));
}

void TRecordingsWindow::FolderClick()
{
    const RecordingsModel::Row* row = m_model->RowAt(CurrentRow());
    if (!row || row->paths().empty())
        return;
    const std::vector<std::string> files = PlayableFiles(row->paths());
    // With paths A and B of which only B is playable, B is shown; with neither, A, so that its
    // folder may still be found. The test above ensures that there is a first path.
    const std::string path = files.empty() ? row->paths().front() : files.front();
    // The answer may come after the window is gone, hence the guarded pointer. Only a failure is
    // reported.
    ShowInFileManager(
        path, [window = QPointer<TRecordingsWindow>(this)](FileManagerWay way, const std::string& detail) {
            if (way == FileManagerWay::Failed && window)
                ShowErrorBox(window, QString::fromStdString(detail));
        });
}

void TRecordingsWindow::CopyClick()
{
    const RecordingsModel::Row* row = m_model->RowAt(CurrentRow());
    if (!row || row->paths().empty())
        return;
    // Takes every path of the entry, one to a line, also those of files that no longer exist.
    QStringList paths;
    for (const std::string& path : row->paths())
        paths << QString::fromStdString(path);
    QApplication::clipboard()->setText(paths.join(QLatin1Char('\n')));
}

// Tries each file even after a failure and reports the failures in one box. True means that none
// is left to delete: a file already gone counts as deleted. Of three files, one gone and one
// refused, the box names the refused one and the result is false.
bool TRecordingsWindow::DeleteFiles(const std::vector<std::string>& files)
{
    QStringList failed;
    for (const std::string& file : files)
        if (::unlink(file.c_str()) != 0 && errno != ENOENT)
            failed << QStringLiteral("%1 (%2)").arg(
                QString::fromStdString(file), QString::fromLocal8Bit(std::strerror(errno)));
    if (failed.isEmpty())
        return true;
    ShowErrorBox(this, text("recordings.delete.failed", { failed.join(QLatin1Char('\n')).toStdString() }));
    return false;
}

// Asks whether to remove the entry only or its files too, and asks again before deleting files.
// The files go first and the entry last.
void TRecordingsWindow::RemoveClick()
{
    const int index = CurrentRow();
    const RecordingsModel::Row* row = m_model->RowAt(index);
    if (!row)
        return;
    // Held as a copy, so the second question names the same files that are then deleted.
    const std::vector<std::string> files = PlayableFiles(row->paths());
    const QString when = m_model->index(index, RecordingsModel::When).data().toString();

    QMessageBox question(QMessageBox::Question, QStringLiteral("Velnaro"),
        text("recordings.remove.question", { row->entry.task, when.toStdString() })
            .replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
        QMessageBox::NoButton, this);
    question.setObjectName(QStringLiteral("RemoveRecordingBox"));
    question.setTextFormat(Qt::PlainText); // the task's name is the user's
    QPushButton* listOnly = question.addButton(text("recordings.remove.list_only"), QMessageBox::AcceptRole);
    QPushButton* withFiles = nullptr;
    if (!files.empty())
        withFiles = question.addButton(text("recordings.remove.with_files"), QMessageBox::DestructiveRole);
    question.addButton(QMessageBox::Cancel);
    // Enter picks the answer that leaves the files alone.
    question.setDefaultButton(listOnly);
    question.exec();
    QAbstractButton* answer = question.clickedButton();
    // clickedButton can be null. Without the test for a null withFiles, a null answer would equal
    // it and pass as a choice.
    if (answer != listOnly && (withFiles == nullptr || answer != withFiles))
        return;

    if (answer == withFiles) {
        QStringList names;
        for (const std::string& file : files)
            names << QString::fromStdString(file);
        QMessageBox confirm(QMessageBox::Warning, QStringLiteral("Velnaro"),
            text("recordings.delete.question", { names.join(QLatin1Char('\n')).toStdString() })
                .replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
            QMessageBox::NoButton, this);
        confirm.setObjectName(QStringLiteral("DeleteFilesBox"));
        confirm.setTextFormat(Qt::PlainText);
        QPushButton* deleteFiles = confirm.addButton(text("recordings.delete.confirm"), QMessageBox::DestructiveRole);
        QPushButton* cancel = confirm.addButton(QMessageBox::Cancel);
        // Here Enter cancels, as deleted files do not come back.
        confirm.setDefaultButton(cancel);
        confirm.exec();
        if (confirm.clickedButton() != deleteFiles)
            return;
        // If a file could not be deleted the entry stays, so that the list still leads to what is
        // left; the recheck brings the row's file state up to date.
        if (!DeleteFiles(files)) {
            m_model->RecheckFiles(index);
            return;
        }
    }
    std::string error;
    if (!m_model->RemoveRow(index, &error)) {
        ShowErrorBox(this, text("recordings.remove.failed", { error }));
        // After a failed removal the table is read anew, so it shows what the journal really
        // holds.
        m_model->Reload();
        return;
    }
    // The row that moved up takes the selection: removing row 1 of 5 selects the new row 1,
    // removing row 4, the last, selects 3. With no rows left the result is -1 and nothing is
    // selected.
    const int next = std::min(index, m_model->rowCount() - 1);
    if (next >= 0)
        m_table->selectRow(next);
    // Called directly because the current row's number may be unchanged, and then no signal need
    // come, though another entry now stands there.
    UpdateButtons();
}
