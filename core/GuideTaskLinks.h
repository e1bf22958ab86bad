#pragma once

// The link from a task that a rule (or the guide) made to its programme,
// kept beside the task file in the data folder's guide-tasks.json: the task
// file's records have no room for it. Each link holds the task's record as
// stored (base64), so the task is found again whatever its row; a task
// whose record no longer matches but whose file name or channel and start
// still do was edited by hand, and is marked so and never moved again.
//
//   { "links": [ { "record": "...", "file": "News 2027-01-02 1800.ts",
//       "channel": "BBC One", "title": "News", "start": 1798826400,
//       "stop": 1798828200, "programme": "00ab...", "key": "...",
//       "edited": false, "gone": false } ] }

#include "core/TaskFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct GuideTaskLink {
    std::string record; // the task's 308 bytes as stored
    std::string file; // its file name, for a reader of the file
    std::string channel; // the programme's list channel (name)
    std::string title;
    int64_t start = 0, stop = 0; // the programme's instants
    std::string programme; // its ID when the link was made or last followed
    std::string key; // its episode identity (core/GuideRuleEvaluation.h)
    int ruleId = 0; // the rule that made it; 0: made by hand from the guide
    bool edited = false; // the user changed the task: it stays as it is
    bool gone = false; // the guide no longer has the programme
    bool done = false; // the task is no longer in the list (kept for its episode)

    bool operator==(const GuideTaskLink&) const = default;
};

std::string GuideTaskLinksPath();
std::vector<GuideTaskLink> LoadGuideTaskLinks(const std::string& path = GuideTaskLinksPath());
// Replaces the file atomically; the errno text of a failure, or empty.
std::string SaveGuideTaskLinks(const std::vector<GuideTaskLink>& links, const std::string& path = GuideTaskLinksPath());

std::string TaskRecordBytes(const TTaskRecord& task);

// Where the link's task is: its row in tasks[1..count] and whether the
// record is still exactly the one the link made (false: edited by hand);
// none when the task is no longer in the list.
struct LinkedTask {
    int row = 0;
    bool unchanged = false;
};
std::optional<LinkedTask> FindLinkedTask(const GuideTaskLink& link, const TTaskRecord* tasks, int32_t count);

// The problem text of a task whose programme the guide no longer has, or
// empty: the task check shows it (in languageBase; 0: the interface's). Reads the link file again only when it
// has changed.
std::string GuideTaskProblem(const TTaskRecord& task, int32_t languageBase = 0);
