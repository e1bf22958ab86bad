#include "ui/Unit3.h"

TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* parent)
    : QDialog(parent)
{
}

void TForm3::FormCreate() {}
void TForm3::GUILocalize() {}
