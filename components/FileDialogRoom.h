#pragma once

class QFileDialog;

// Gives Qt's own file dialog the room its content needs: the side panel as
// wide as its longest place, the size, type and date columns as wide as
// their headers and what they show, and the name column a fair width; the
// dialog grows for it (up to the screen), also each time a folder is read.
void GiveFileDialogRoom(QFileDialog* dialog);
