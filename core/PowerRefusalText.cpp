/*
 * Maps each kind of power failure to a keyed text in the language asked for, passing the system's
 * detail along for two of them. PowerRefusalText() does the same with the current LanguageBase.
 */
#include "core/PowerRefusalText.h"

#include "core/Language.h"
#include "core/Texts.h"

std::string PowerRefusalTextIn(int32_t languageBase, const PowerRefusal& refusal)
{
    switch (refusal.failure) {
    case PowerFailure::None:
        return {};
    case PowerFailure::NoBus:
        return TextIn(languageBase, "fault.power.no_bus");
    case PowerFailure::NoLoginManager:
        return TextIn(languageBase, "fault.power.no_logind");
    case PowerFailure::NoAnswer:
        return TextIn(languageBase, "fault.power.no_answer");
    case PowerFailure::NotAllowed:
        return TextIn(languageBase, "fault.power.refused", { refusal.detail });
    case PowerFailure::NeedsPassword:
        return TextIn(languageBase, "fault.power.needs_password", { refusal.detail });
    // Leaves the switch for the detail alone, as a value outside the list would.
    case PowerFailure::Other:
        break;
    }
    return refusal.detail;
}

std::string PowerRefusalText(const PowerRefusal& refusal)
{
    return PowerRefusalTextIn(LanguageBase, refusal);
}
