/*
 * Judges guide programmes against series rules and keeps those rules in a JSON file. ReadRules
 * turns the file into SeriesRule values, JudgeProgramme tests one programme against one of them,
 * and WriteRules stores a list again. Reading and writing share the day table and a pair of
 * helpers for "hh:mm" times, so a change to the stored form has to be made on both sides. Read
 * problems come back as a warning beside whatever rules could be used, while a failed write
 * throws.
 */
#include "core/SeriesRule.h"

#include "core/GuideText.h"
#include "platform/DataFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

#include <stdexcept>

namespace {

// The position is the bit number in SeriesRule::days: "wed" at index 2 stands for 0x04. Reordering
// the table would change the meaning of stored rules.
const char* const dayNames[] = { "mon", "tue", "wed", "thu", "fri", "sat", "sun" };

// ReadRules compares against these same words, so both places must change together.
const char* matchName(SeriesRule::TitleMatch match)
{
    switch (match) {
    case SeriesRule::TitleMatch::Contains:
        return "contains";
    case SeriesRule::TitleMatch::Pattern:
        return "pattern";
    case SeriesRule::TitleMatch::Exact:
        break;
    }
    return "exact";
}

// Pads both parts to two digits: minute 425 becomes "07:05", which minuteOf reads back as 425.
QString timeText(int minute)
{
    return QStringLiteral("%1:%2").arg(minute / 60, 2, 10, QLatin1Char('0')).arg(minute % 60, 2, 10, QLatin1Char('0'));
}

// Minutes since midnight, 0 to 1439. The hour may have one digit ("7:05" gives 7 * 60 + 5 = 425),
// but "24:00" is refused. A JSON value that is not a string reads as empty text and so gives no
// time.
std::optional<int> minuteOf(const QJsonValue& value)
{
    static const QRegularExpression pattern(QStringLiteral("^([01]?[0-9]|2[0-3]):([0-5][0-9])$"));
    const QRegularExpressionMatch m = pattern.match(value.toString());
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toInt() * 60 + m.captured(2).toInt();
}

} // namespace

// The tests run in a fixed order and the first that fails decides the verdict, so a programme with
// both a wrong channel and a wrong day is reported as OtherChannel.
RuleVerdict JudgeProgramme(const SeriesRule& rule, const GuideEntry& programme, bool isNew)
{
    if (!rule.enabled)
        return RuleVerdict::Off;
    switch (rule.match) {
    case SeriesRule::TitleMatch::Exact:
        // Two empty keys would be equal, so a rule title that folds to nothing is turned down
        // explicitly.
        if (MatchKey(programme.title) != MatchKey(rule.title) || MatchKey(rule.title).empty())
            return RuleVerdict::TitleDiffers;
        break;
    case SeriesRule::TitleMatch::Contains: {
        // An empty string is found in every text, hence the check before the search.
        const std::string wanted = FoldCase(rule.title);
        if (wanted.empty() || FoldCase(programme.title).find(wanted) == std::string::npos)
            return RuleVerdict::TitleDiffers;
        break;
    }
    case SeriesRule::TitleMatch::Pattern: {
        // The pattern is not anchored: "news" also matches "Evening News" unless the rule itself
        // uses ^ and $.
        const QRegularExpression pattern(QString::fromStdString(rule.title),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
        if (!pattern.isValid())
            return RuleVerdict::BadPattern;
        if (!pattern.match(QString::fromStdString(programme.title)).hasMatch())
            return RuleVerdict::TitleDiffers;
        break;
    }
    }
    if (!rule.channels.empty()) {
        bool found = false;
        for (const std::string& channel : rule.channels)
            found = found || FoldCase(channel) == FoldCase(programme.channel);
        if (!found)
            return RuleVerdict::OtherChannel;
    }
    // Converted to local time, which both the day and the time of day below rely on. Qt counts
    // Monday as 1 and Sunday as 7, so Sunday tests bit 6. The day is that of the start itself: a
    // programme at 00:30 on Saturday counts as Saturday, even in a window that opens at 22:00.
    const QDateTime start = QDateTime::fromSecsSinceEpoch(programme.start);
    if (rule.days != 0 && !(rule.days & (1u << (start.date().dayOfWeek() - 1))))
        return RuleVerdict::OtherDay;
    if (rule.fromMinute && rule.toMinute) {
        const int minute = start.time().hour() * 60 + start.time().minute();
        const int from = *rule.fromMinute, to = *rule.toMinute;
        // With from after to, the window passes midnight: for 22:00 to 02:00 (1320 and 120), 23:30
        // (1410) and 01:00 (60) are inside, 02:00 (120) is not. Equal bounds leave no minute
        // inside.
        const bool inside = from <= to ? minute >= from && minute < to : minute >= from || minute < to;
        if (!inside)
            return RuleVerdict::OtherTime;
    }
    if (rule.newOnly && !isNew)
        return RuleVerdict::NotNew;
    return RuleVerdict::Matches;
}

const char* RuleVerdictName(RuleVerdict verdict)
{
    switch (verdict) {
    case RuleVerdict::Matches:
        return "matches";
    case RuleVerdict::Off:
        return "rule-off";
    case RuleVerdict::TitleDiffers:
        return "other-title";
    case RuleVerdict::BadPattern:
        return "bad-pattern";
    case RuleVerdict::OtherChannel:
        return "other-channel";
    case RuleVerdict::OtherDay:
        return "other-day";
    case RuleVerdict::OtherTime:
        return "other-time";
    case RuleVerdict::NotNew:
        return "not-new";
    }
    return "";
}

std::string RulesFilePath()
{
    return DataFolderPath() + "rules.json";
}

// A missing file is the normal state before any rule is saved: it gives no rules and no warning.
RuleFile ReadRules(const std::string& path)
{
    RuleFile file;
    QFile input(QString::fromStdString(path));
    if (!input.exists())
        return file;
    if (!input.open(QIODevice::ReadOnly)) {
        file.warning = "cannot read " + path;
        return file;
    }
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(input.read(4 * 1024 * 1024), &error);
    if (!document.isObject()) {
        file.warning = path + " is not a rule file: " + error.errorString().toStdString();
        return file;
    }
    int skipped = 0;
    for (const QJsonValue& value : document.object().value(QLatin1String("rules")).toArray()) {
        const QJsonObject object = value.toObject();
        SeriesRule rule;
        rule.name = object.value(QLatin1String("name")).toString().toStdString();
        rule.title = object.value(QLatin1String("title")).toString().toStdString();
        // An absent match means exact. An unknown word clears the title, so the rule is dropped
        // below instead of being applied in the wrong way.
        const QString match = object.value(QLatin1String("match")).toString(QStringLiteral("exact"));
        if (match == QLatin1String("contains"))
            rule.match = SeriesRule::TitleMatch::Contains;
        else if (match == QLatin1String("pattern"))
            rule.match = SeriesRule::TitleMatch::Pattern;
        else if (match != QLatin1String("exact"))
            rule.title.clear();
        for (const QJsonValue& channel : object.value(QLatin1String("channels")).toArray())
            rule.channels.push_back(channel.toString().toStdString());
        for (const QJsonValue& day : object.value(QLatin1String("days")).toArray())
            for (int i = 0; i < 7; ++i)
                if (day.toString() == QLatin1String(dayNames[i]))
                    rule.days |= static_cast<uint8_t>(1u << i);
        rule.fromMinute = minuteOf(object.value(QLatin1String("from")));
        rule.toMinute = minuteOf(object.value(QLatin1String("to")));
        // Half a window is no window: unless both times are readable, the rule applies at any time
        // of day.
        if (!rule.fromMinute || !rule.toMinute)
            rule.fromMinute = rule.toMinute = std::nullopt;
        rule.newOnly = object.value(QLatin1String("new_only")).toBool(false);
        rule.enabled = object.value(QLatin1String("enabled")).toBool(true);
        // A rule without a title would match everything: it is left out and counted.
        if (rule.title.empty()) {
            ++skipped;
            continue;
        }
        file.rules.push_back(std::move(rule));
    }
    if (skipped)
        file.warning = std::to_string(skipped) + " rules of " + path + " have no title and are left out";
    return file;
}

// Replaces the whole file with the given rules; nothing of its earlier content is merged in.
void WriteRules(const std::string& path, const std::vector<SeriesRule>& rules)
{
    QJsonArray array;
    for (const SeriesRule& rule : rules) {
        QJsonObject object { { "name", QString::fromStdString(rule.name) }, { "match", matchName(rule.match) },
            { "title", QString::fromStdString(rule.title) }, { "new_only", rule.newOnly },
            { "enabled", rule.enabled } };
        QJsonArray channels;
        for (const std::string& channel : rule.channels)
            channels.append(QString::fromStdString(channel));
        object.insert(QStringLiteral("channels"), channels);
        QJsonArray days;
        for (int i = 0; i < 7; ++i)
            if (rule.days & (1u << i))
                days.append(QLatin1String(dayNames[i]));
        object.insert(QStringLiteral("days"), days);
        if (rule.fromMinute && rule.toMinute) {
            object.insert(QStringLiteral("from"), timeText(*rule.fromMinute));
            object.insert(QStringLiteral("to"), timeText(*rule.toMinute));
        }
        array.append(object);
    }
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
    QSaveFile file(QString::fromStdString(path));
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failure at
    // any of these steps leaves the previous rules file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(QJsonObject { { "rules", array } }).toJson()) < 0
        || !file.commit())
        throw std::runtime_error("cannot write " + path + ": " + file.errorString().toStdString());
}
