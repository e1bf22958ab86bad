#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Interface language. Every translated caption is text number
// LanguageBase + offset of the string table (res/strings.tsv); a control's
// "Tag" property holds its offset.

extern int32_t LanguageBase; // 100 English, 200 Slovenian, 300 Croatian
extern std::string UpdatePromptCaption; // offset 70 in the current language
extern std::string UpdatePromptText; // offset 71

// 200 for "SLV", 300 for "HRV", 100 for everything else (exact comparison).
int32_t LanguageBaseFor(const std::string& guiLng);

// The text with that number, at most 255 characters; empty when there is none.
std::string GetLangString(int32_t number);

// The text at LanguageBase + offset with %1, %2, ... replaced by the arguments.
std::string LangText(int32_t offset, const std::vector<std::string>& arguments = {});

// A text with %1, %2, ... replaced by the arguments, in one pass.
std::string FillTextArguments(const std::string& text, const std::vector<std::string>& arguments);

// Offsets of the program's own messages (the names say what each one tells).
enum MessageOffset : int32_t {
    MsgTaskListFull = 90,
    MsgNoChannelList = 91,
    MsgChooseChannel = 92,
    MsgUnrecordableName = 93,
    MsgEditedTaskGone = 94,
    MsgRecordingNotStarted = 95,
    MsgViewNotStarted = 96,
    MsgPowerOffRefused = 97,
    MsgNoWakeFromSleep = 98,
};

// The offsets the table holds, in ascending order.
const std::vector<int32_t>& LanguageOffsets();

// Sets LanguageBase from GUILng and the update question's texts with it.
void ApplyLanguageSetting();
