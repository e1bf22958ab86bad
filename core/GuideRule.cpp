/*
 * Recording rules pass between three forms here: JSON text, GuideRule values and compiled rules
 * ready to match titles. Loading reads the file and parses it rule by rule, leaving out each one
 * that fails a check and adding the reason to the caller's list. Saving formats the list it is
 * given and replaces the file. For matching, a rule is compiled once, and titleMatches is then
 * called on the result for each title.
 */
#include "core/GuideRule.h"

#include "core/GuideText.h"
#include "core/SystemErrorText.h"
#include "core/Texts.h"
#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"
#include "platform/RegularFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The position of a name is its bit number in GuideRule::days, for reading, writing and display
// alike. Reordering the names would change which day a bit stands for.
constexpr std::array<const char*, 7> dayNames = { "mon", "tue", "wed", "thu", "fri", "sat", "sun" };

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

// These names are written to the file and must stay the ones TitleMatchByName accepts, or saved
// rules would be left out when read back.
std::string TitleMatchName(TitleMatch match)
{
    switch (match) {
    case TitleMatch::Exact:
        return "exact";
    case TitleMatch::Contains:
        return "contains";
    case TitleMatch::Regex:
        return "regex";
    }
    return "exact";
}

std::optional<TitleMatch> TitleMatchByName(const std::string& name)
{
    if (name == "exact")
        return TitleMatch::Exact;
    if (name == "contains")
        return TitleMatch::Contains;
    if (name == "regex")
        return TitleMatch::Regex;
    return std::nullopt;
}

// The length is tested before any character is indexed. "18:30" gives 18 * 60 + 30 = 1110, while
// "7:05" and "24:00" give none.
std::optional<int> ParseMinuteOfDay(const std::string& text)
{
    if (text.size() != 5 || text[2] != ':')
        return std::nullopt;
    for (size_t i : { 0, 1, 3, 4 })
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    const int hour = (text[0] - '0') * 10 + (text[1] - '0');
    const int minute = (text[3] - '0') * 10 + (text[4] - '0');
    if (hour > 23 || minute > 59)
        return std::nullopt;
    return hour * 60 + minute;
}

// Expects a minute of zero or more: 1110 gives "18:30", and 1440 wraps round to "00:00".
std::string MinuteOfDayText(int minute)
{
    char out[8];
    std::snprintf(out, sizeof out, "%02d:%02d", (minute / 60) % 24, minute % 60);
    return out;
}

// 17 has bits 0 and 4 set and gives "mon,fri".
std::string DaysText(uint8_t days)
{
    std::string out;
    for (size_t i = 0; i < dayNames.size(); ++i)
        if (days & (1u << i))
            out.append(out.empty() ? "" : ",").append(dayNames[i]);
    return out;
}

// Only the first problem found is reported. The length, counted in bytes and not letters, is
// tested before the expression is compiled, so an overlong pattern never reaches the regex engine.
std::string RuleProblem(const GuideRule& rule)
{
    if (rule.title.empty())
        return Text("rules.problem.no-title");
    if (rule.title.size() > MaxRulePatternBytes)
        return Text("rules.problem.too-long", { std::to_string(MaxRulePatternBytes) });
    if (rule.fromMinute.has_value() != rule.toMinute.has_value())
        return Text("rules.problem.half-time");
    if (rule.match == TitleMatch::Regex) {
        const QRegularExpression expression(q(rule.title), QRegularExpression::CaseInsensitiveOption);
        if (!expression.isValid())
            return Text("rules.problem.bad-regex", { expression.errorString().toStdString() });
    }
    return {};
}

// Nothing is reported here: an overlong or invalid expression just leaves the pointer null, and
// such a rule matches no title. Copies of a compiled rule share the one expression.
CompiledRule CompileRule(const GuideRule& rule)
{
    CompiledRule compiled;
    compiled.rule = rule;
    compiled.foldedTitle = FoldCase(rule.title);
    for (const std::string& channel : rule.channels)
        compiled.foldedChannels.push_back(FoldCase(channel));
    if (rule.match == TitleMatch::Regex && rule.title.size() <= MaxRulePatternBytes) {
        // With Unicode properties on, classes such as \w also match letters beyond ASCII, as in
        // "é". optimize() compiles the pattern now instead of at a later match.
        auto expression = std::make_shared<QRegularExpression>(
            q(rule.title), QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
        expression->optimize();
        if (expression->isValid())
            compiled.expression = std::move(expression);
    }
    return compiled;
}

// The caller passes the same title twice, folded with FoldCase and as written. The expression gets
// the written form, since it ignores case by itself. Only the title is judged here: the on switch,
// channels, days and times are left to the caller.
bool CompiledRule::titleMatches(const std::string& folded, const std::string& title) const
{
    switch (rule.match) {
    case TitleMatch::Exact:
        return folded == foldedTitle;
    case TitleMatch::Contains:
        // An empty text is found in every string, so without the first test an empty rule title
        // would match all programmes.
        return !foldedTitle.empty() && folded.find(foldedTitle) != std::string::npos;
    case TitleMatch::Regex:
        // The match may lie anywhere in the title; a pattern for the whole title needs its own
        // anchors.
        return expression && expression->match(q(title)).hasMatch();
    }
    return false;
}

std::string FormatRules(const std::vector<GuideRule>& rules)
{
    QJsonArray array;
    for (const GuideRule& rule : rules) {
        QJsonObject object { { "id", rule.id }, { "on", rule.on }, { "title", q(rule.title) },
            { "match", q(TitleMatchName(rule.match)) }, { "new_only", rule.newOnly } };
        QJsonArray channels;
        for (const std::string& channel : rule.channels)
            channels.append(q(channel));
        object["channels"] = channels;
        QJsonArray days;
        for (size_t i = 0; i < dayNames.size(); ++i)
            if (rule.days & (1u << i))
                days.append(QString::fromLatin1(dayNames[i]));
        object["days"] = days;
        // The times are written only as a pair, as ParseRules rejects a rule that has just one of
        // them.
        if (rule.fromMinute && rule.toMinute) {
            object["from"] = q(MinuteOfDayText(*rule.fromMinute));
            object["to"] = q(MinuteOfDayText(*rule.toMinute));
        }
        array.append(object);
    }
    return QJsonDocument(QJsonObject { { "rules", array } }).toJson(QJsonDocument::Indented).toStdString();
}

// Text that is not a JSON object gives one problem and no rules. An object without a "rules" array
// gives no rules and no problem. Past that point, a bad rule costs only itself.
std::vector<GuideRule> ParseRules(const std::string& json, std::vector<std::string>& problems)
{
    std::vector<GuideRule> rules;
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        problems.push_back(Text("rules.problem.not-json", { error.errorString().toStdString() }));
        return rules;
    }
    const QJsonArray array = document.object().value("rules").toArray();
    std::vector<int> seen;
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonObject object = array[i].toObject();
        const std::string where = std::to_string(i + 1);
        GuideRule rule;
        // A missing or non-integer id becomes 0, which the id check below refuses.
        rule.id = object.value("id").toInt(0);
        rule.on = object.value("on").toBool(true);
        rule.title = object.value("title").toString().toStdString();
        rule.newOnly = object.value("new_only").toBool(false);
        // A missing match means "exact", but an unknown name makes the rule bad.
        const auto match = TitleMatchByName(object.value("match").toString("exact").toStdString());
        bool bad = !match;
        rule.match = match.value_or(TitleMatch::Exact);
        for (const QJsonValue channel : object.value("channels").toArray())
            if (!channel.toString().isEmpty())
                rule.channels.push_back(channel.toString().toStdString());
        for (const QJsonValue day : object.value("days").toArray()) {
            const std::string name = day.toString().toStdString();
            const auto found = std::find_if(dayNames.begin(), dayNames.end(), [&](const char* d) { return name == d; });
            // An unknown day spoils the whole rule. If it were merely skipped, a rule whose only
            // day is misspelt would be left with days 0, which means every day.
            bad = bad || found == dayNames.end();
            if (found != dayNames.end())
                rule.days |= static_cast<uint8_t>(1u << (found - dayNames.begin()));
        }
        // When just one of the two is present, the other parses from an empty string to none, so
        // the rule is bad.
        if (object.contains("from") || object.contains("to")) {
            rule.fromMinute = ParseMinuteOfDay(object.value("from").toString().toStdString());
            rule.toMinute = ParseMinuteOfDay(object.value("to").toString().toStdString());
            bad = bad || !rule.fromMinute || !rule.toMinute;
        }
        std::string problem = bad ? Text("rules.problem.bad-field") : RuleProblem(rule);
        // The first usable rule keeps a repeated id. The id of a rule that was left out is not in
        // seen, so a later rule may still use it.
        if (problem.empty() && (rule.id <= 0 || std::find(seen.begin(), seen.end(), rule.id) != seen.end()))
            problem = Text("rules.problem.bad-id");
        if (problem.empty() && rules.size() >= MaxRules)
            problem = Text("rules.problem.too-many", { std::to_string(MaxRules) });
        if (!problem.empty()) {
            problems.push_back(Text("rules.problem.left-out", { where, problem }));
            continue;
        }
        seen.push_back(rule.id);
        rules.push_back(std::move(rule));
    }
    return rules;
}

std::string RulesFilePath()
{
    return DataFolderPath() + "rules.json";
}

// Missing and unreadable files both give an empty list; only an unreadable one adds to problems.
std::vector<GuideRule> LoadRules(std::vector<std::string>& problems, const std::string& path)
{
    // Never waited on: a FIFO or a device in its place is no rules file. A
    // rules file is small; past 16 MiB it is not ours.
    std::string bytes;
    RegularFile::State state = RegularFile::State::Missing;
    int error = 0;
    if (!ReadRegularFile(path, bytes, &state, 16 * 1024 * 1024, &error)) {
        if (state == RegularFile::State::NotRegular)
            problems.push_back(Text("rules.problem.unreadable", { path, Text("channels.not_regular") }));
        else if (state != RegularFile::State::Missing)
            problems.push_back(Text("rules.problem.unreadable", { path, SystemErrorText(error) }));
        return {};
    }
    return ParseRules(bytes, problems);
}

// The file will hold just the rules passed in, so any that loading left out are gone from it after
// a save.
std::string SaveRules(const std::vector<GuideRule>& rules, const std::string& path)
{
    const int error = WriteFileAtomically(path, FormatRules(rules));
    return error == 0 ? std::string() : std::string(std::strerror(error));
}

// An empty list gives 1, and ids 3 and 7 give 8: gaps are not filled.
int NextRuleId(const std::vector<GuideRule>& rules)
{
    int id = 0;
    for (const GuideRule& rule : rules)
        id = std::max(id, rule.id);
    return id + 1;
}
