// The JSON forms of the printing commands: which journal entries --history's
// filters keep, and the names of the check's findings.
#include "sched/CommandJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <set>

namespace {

// Builds a journal entry for a fixed task. An invalid scheduled time stands for none, but is
// stored as a filled optional here; the loop in KeepWhatWasAskedFor empties it.
JournalEntry entry(const char* outcome, const std::optional<QDateTime>& started, const QDateTime& scheduled)
{
    JournalEntry e;
    e.task = "News";
    e.outcome = outcome;
    e.started = started;
    e.scheduledStart = scheduled;
    return e;
}

// An empty outcome and an empty since each switch their filter off. An entry's time is its start
// or, if it never started, its scheduled start, and a time equal to since is kept. So a start at
// 20:01 scheduled for 19:59 passes a since of 20:00.
TEST(HistoryFilters, KeepWhatWasAskedFor)
{
    const QDateTime t(QDate(2031, 3, 4), QTime(20, 0));
    const struct {
        const char* name;
        JournalEntry entry;
        std::string outcome;
        std::optional<QDateTime> since;
        bool shown;
    } cases[] = {
        { "no filter", entry("done", t, t), "", std::nullopt, true },
        { "its outcome", entry("short", t, t), "short", std::nullopt, true },
        { "another outcome", entry("short", t, t), "done", std::nullopt, false },
        { "began at the time", entry("done", t, t), "", t, true },
        { "began a second before", entry("done", t.addSecs(-1), t), "", t, false },
        { "started late counts from the start", entry("done", t.addSecs(60), t.addSecs(-60)), "", t, true },
        { "missed by its schedule", entry("missed", std::nullopt, t.addSecs(5)), "", t, true },
        { "missed before", entry("missed", std::nullopt, t.addSecs(-5)), "missed", t, false },
        { "by hand without times", entry("stopped", std::nullopt, QDateTime()), "", t, false },
    };
    // Each case is copied because its entry may be changed below.
    for (auto item : cases) {
        // Only the entry made by hand has an invalid schedule; with neither time left, a since
        // filter must hide it.
        if (!item.entry.scheduledStart->isValid())
            item.entry.scheduledStart.reset();
        EXPECT_EQ(HistoryEntryShown(item.entry, item.outcome, item.since), item.shown) << item.name;
    }
}

// Two kinds sharing a name would leave the set smaller than the number of kinds. The loop relies
// on the values running without gaps from 0 to NoWake, so the bound must move if a kind is added
// after it.
TEST(CheckJson, EveryKindHasANameOfItsOwn)
{
    std::set<std::string> names;
    for (int kind = 0; kind <= static_cast<int>(TaskCheckKind::NoWake); ++kind)
        names.insert(TaskCheckKindName(static_cast<TaskCheckKind>(kind)));
    EXPECT_EQ(names.size(), static_cast<size_t>(TaskCheckKind::NoWake) + 1);
    EXPECT_EQ(names.count("other"), 0u);
}

// The JSON is parsed back rather than compared as text, so spacing and key order may change
// freely, while the quotes in the second finding show that escaping works.
TEST(CheckJson, OneObjectPerFinding)
{
    TaskListReport report;
    // The leading number is the row the finding is about; the 1 inside the finding is the other
    // row involved.
    report.findings.push_back({ 2, TaskFinding { TaskCheckKind::OverlapStartsLate, true, 1, "waits for row 1" } });
    report.findings.push_back({ 3, TaskFinding { TaskCheckKind::NoWake, false, 0, "cannot wake \"x\"" } });
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(TaskCheckJson(report)));
    ASSERT_TRUE(document.isArray());
    ASSERT_EQ(document.array().size(), 2);
    const QJsonObject first = document.array().at(0).toObject();
    EXPECT_EQ(first.value(QStringLiteral("row")).toInt(), 2);
    EXPECT_TRUE(first.value(QStringLiteral("problem")).toBool());
    EXPECT_EQ(first.value(QStringLiteral("kind")).toString(), QStringLiteral("overlap-starts-late"));
    EXPECT_EQ(first.value(QStringLiteral("other_row")).toInt(), 1);
    const QJsonObject second = document.array().at(1).toObject();
    EXPECT_FALSE(second.value(QStringLiteral("problem")).toBool());
    EXPECT_EQ(second.value(QStringLiteral("text")).toString(), QStringLiteral("cannot wake \"x\""));
    // With no findings the output is still a valid JSON array, and here the exact text counts,
    // line end included.
    EXPECT_EQ(TaskCheckJson({}), "[]\n");
}

} // namespace
