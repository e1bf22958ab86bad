// TForm1: recording, live view, suspend and the keep-awake timer.
// Placeholder bodies until the scheduler lands; replaced as a whole.
#include "ui/Unit1.h"

#include <QTimer>

void TForm1::CreateRecordingComponents() {}
void TForm1::StartScheduler() {}
void TForm1::StopPlayersForClose() {}
void TForm1::ReleaseScheduler() {}
void TForm1::Button1Click() {}
void TForm1::Button2Click() {}
void TForm1::Button6Click() {}
void TForm1::AppRunner1Terminated() {}
void TForm1::AppRunner2Terminated() {}
void TForm1::Timer1Timer() {}
