// TForm1: the task list operations (delete, delete old, sort, add, edit).
// Placeholder bodies until the task editor lands; replaced as a whole.
#include "ui/Unit1.h"

void TForm1::AddClick() {}
void TForm1::Button4Click() {}
void TForm1::RemoveClick() {}
void TForm1::Button5Click() {}
void TForm1::StringGrid1Exit() {}
void TForm1::StringGrid1HeaderClicked(int) {}
void TForm1::SortTasksByColumn(int) {}
void TForm1::DeleteTaskAt(int) {}
