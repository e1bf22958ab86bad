/*
 * Recognises the guide commands and reads their arguments into a GuideCommandOptions. One pass
 * over the arguments handles the options and sets bare words aside; only after it are the bare
 * words counted against what the command needs, so a bad option is reported before a missing or
 * surplus word. Reading stops at the first error, when options may already be partly filled, so
 * they count only if the returned text is empty.
 */
#include "core/GuideCommandLine.h"

#include "core/GuideTime.h"
#include "core/Texts.h"

GuideCommand GuideCommandByName(const std::string& option)
{
    if (option == "--guide-update")
        return GuideCommand::Update;
    if (option == "--guide")
        return GuideCommand::Show;
    if (option == "--guide-search")
        return GuideCommand::Search;
    if (option == "--record-programme")
        return GuideCommand::Record;
    return GuideCommand::None;
}

std::string ParseGuideArguments(
    GuideCommand command, const std::vector<std::string>& args, GuideCommandOptions& options)
{
    const std::string name = args.empty() ? std::string() : args[0];
    // Separate flags are needed to notice a repeat: options.hours is 24 before --hours is seen, so
    // its value cannot tell.
    bool sawChannel = false, sawFrom = false, sawHours = false, sawFile = false;
    std::vector<std::string> free;
    for (size_t i = 1; i < args.size(); ++i) {
        std::string option = args[i];
        std::optional<std::string> value;
        // Only arguments that begin with "--" are split, at the first "=": "--from=X" gives option
        // "--from" and value "X", while a search text such as "a=b" stays whole.
        if (const size_t equals = option.find('='); option.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = option.substr(equals + 1);
            option = option.substr(0, equals);
        }
        // Depends on the command, so --file after --guide ends as an unknown option.
        const bool takesValue
            = (command == GuideCommand::Show && (option == "--channel" || option == "--from" || option == "--hours"))
            || (command == GuideCommand::Record && option == "--file");
        // The next argument is taken as it stands, even if it begins with "--"; advancing i keeps
        // the loop from reading it a second time.
        if (takesValue && !value) {
            if (i + 1 >= args.size())
                return Text("cli.usage.missing-value", { option });
            value = args[++i];
        }
        // "--json=1" carries a value and so falls through to the unknown option below.
        if (option == "--json" && !value && (command == GuideCommand::Show || command == GuideCommand::Search)) {
            options.json = true;
        } else if (takesValue && option == "--channel") {
            if (sawChannel)
                return Text("cli.usage.twice", { option });
            sawChannel = true;
            options.channel = *value;
            if (options.channel.empty())
                return Text("cli.usage.missing-value", { option });
        } else if (takesValue && option == "--from") {
            if (sawFrom)
                return Text("cli.usage.twice", { option });
            sawFrom = true;
            options.from = ParseLocalInstant(*value);
            if (!options.from)
                return Text("cli.usage.bad-date", { *value });
        } else if (takesValue && option == "--hours") {
            if (sawHours)
                return Text("cli.usage.twice", { option });
            sawHours = true;
            // At most four digits reach std::stoi, so it can neither throw nor overflow; anything
            // else becomes 0, which the range check (1 to 744) refuses.
            bool digits = !value->empty() && value->size() <= 4;
            for (char c : *value)
                digits = digits && c >= '0' && c <= '9';
            const int hours = digits ? std::stoi(*value) : 0;
            if (hours < 1 || hours > 24 * 31)
                return Text("cli.usage.bad-number", { option, *value, "1", std::to_string(24 * 31) });
            options.hours = hours;
        } else if (takesValue && option == "--file") {
            if (sawFile)
                return Text("cli.usage.twice", { option });
            sawFile = true;
            options.file = *value;
            if (options.file.empty())
                return Text("cli.usage.missing-value", { option });
        } else if (option.rfind("--", 0) != 0 && !value) {
            // A word with a single leading dash lands here too.
            free.push_back(args[i]);
        } else {
            // Options that take a value were all handled above, so i has not moved and args[i] is
            // the argument as typed, with any "=value".
            return Text("cli.usage.unknown-option", { name, args[i] });
        }
    }
    switch (command) {
    case GuideCommand::Update:
    case GuideCommand::Show:
        if (!free.empty())
            return Text("cli.usage.extra", { name, free.front() });
        break;
    case GuideCommand::Search:
        if (free.empty())
            return Text("cli.usage.missing", { name, "TEXT" });
        if (free.size() > 1)
            return Text("cli.usage.extra", { name, free[1] });
        options.text = free.front();
        if (options.text.empty())
            return Text("cli.usage.missing", { name, "TEXT" });
        break;
    case GuideCommand::Record:
        if (free.empty())
            return Text("cli.usage.missing", { name, "ID" });
        if (free.size() > 1)
            return Text("cli.usage.extra", { name, free[1] });
        options.programmeId = free.front();
        break;
    case GuideCommand::None:
        break;
    }
    return {};
}

std::string GuideCommandHelp(GuideCommand command)
{
    switch (command) {
    case GuideCommand::Update:
        return Text("guide.help.update");
    case GuideCommand::Show:
        return Text("guide.help.show");
    case GuideCommand::Search:
        return Text("guide.help.search");
    case GuideCommand::Record:
        return Text("guide.help.record");
    case GuideCommand::None:
        break;
    }
    return {};
}
