#pragma once

#include <QString>

// A tooltip that shows its text exactly as it is. Qt renders a tooltip that
// looks like markup as rich text, and tooltips carry outside text: channel
// names from a remote list, task and file names, a server's notes, reasons.
// A channel named "<font color=red>ALL RECORDINGS DELETED</font>" must read
// as those characters, not as red words. Text without a "<" is given back as
// it is (Qt shows it as plain text); any other is escaped into markup that
// shows exactly its characters, its line breaks and its blanks.
QString PlainTextTip(const QString& text);
