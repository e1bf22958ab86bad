#include "ui/DialogsOnDemand.h"

#include "core/Settings.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

TForm2& TaskEditor()
{
    if (!Form2) {
        Form2 = new TForm2;
        Form2->FormCreate();
    }
    return *Form2;
}

TForm3& SettingsDialog()
{
    // FormCreate queues the first-run opening only while settings are
    // missing, and then start-up has already made the dialog: a dialog made
    // here on a click is never opened a second time by its creation.
    if (!Form3) {
        Form3 = new TForm3;
        Form3->FormCreate();
    }
    return *Form3;
}

bool SettingsDialogDueAtStart()
{
    return VLCLocation.empty() || ChannelFile.empty();
}
