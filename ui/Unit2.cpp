#include "ui/Unit2.h"

bool EditingTask = false;
TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* parent)
    : QDialog(parent)
{
}

void TForm2::FormCreate() {}
void TForm2::GUILocalize() {}
void TForm2::ApplyModeSwitch() {}
