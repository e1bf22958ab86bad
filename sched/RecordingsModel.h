#pragma once

// The recordings window's table: the journal's recordings, newest first, read
// from the end of the journal as the view needs rows (fetchMore), so that a
// long journal opens as fast as a short one. Filtered by outcome and by text
// (every typed word in the task, channel, files or reason; case and accents
// folded). Texts are in the interface language; a file that no longer exists
// is marked so.

#include "core/Journal.h"
#include "core/JournalTail.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class RecordingsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Task, Channel, When, OutcomeColumn, Reason, Covered, Size, Files, ColumnCount };
    // True for a row (or its files cell) with a file that no longer exists.
    static constexpr int MissingFilesRole = Qt::UserRole + 1;
    // The journal's word for the outcome ("done", ...).
    static constexpr int OutcomeNameRole = Qt::UserRole + 2;
    // Rows read at a time as the view scrolls.
    static constexpr int FetchBatch = 40;

    explicit RecordingsModel(std::string journalPath, QObject* parent = nullptr);
    ~RecordingsModel() override;

    struct Row {
        JournalLine line;
        JournalEntry entry;
        std::vector<bool> exists; // for each of entry.files (or entry.file when files is empty)
        std::vector<std::string> paths() const;
        bool anyMissing() const;
    };

    // "" for every outcome, else the journal's word ("done", "stopped", ...).
    void SetOutcomeFilter(const QString& outcome);
    void SetTextFilter(const QString& text);
    QString OutcomeFilter() const { return m_outcome; }

    // Reads the journal again from its end (files looked at anew).
    void Reload();
    // Takes in what was appended meanwhile, at the top; reads anew when the
    // journal was replaced.
    void Refresh();
    // Takes the row's recording out of the journal (sched/RecordingHistory.h)
    // and out of the table; the files stay.
    bool RemoveRow(int row, std::string* error = nullptr);
    // The same for the recording read as line, wherever its row is now (rows
    // may have come in at the top meanwhile, while a question was open).
    bool RemoveRecording(const JournalLine& line, std::string* error = nullptr);
    // The row of the recording read as line; -1 when it is not shown.
    int RowOf(const JournalLine& line) const;
    // The files of a row that exist now, looked at again.
    void RecheckFiles(int row);

    const Row* RowAt(int row) const;
    // The texts of the interface language, again.
    void Relocalize();

    // The outcome words, in the order the filter offers them.
    static QStringList OutcomeNames();
    // An outcome in the interface language.
    static QString OutcomeText(const std::string& outcome);

    // How many journal lines have been read (the benchmark, tests).
    int LinesRead() const { return m_linesRead; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    // A fetch has ended (with rows or without: then the journal's beginning may be reached).
    void fetched();

private:
    bool Matches(const Row& row) const;
    bool MakeRow(JournalLine line, Row& row) const;
    QString Display(const Row& row, int column) const;
    QString Tooltip(const Row& row, int column) const;

    std::string m_path;
    std::unique_ptr<JournalTail> m_tail;
    std::vector<Row> m_rows;
    QString m_outcome;
    QStringList m_words; // the text filter, folded
    int m_linesRead = 0;
};
