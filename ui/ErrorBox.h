#pragma once

#include <QString>
#include <exception>

class QWidget;

// The one error box for failures in handlers: the message with a full stop
// added, caption "Velnaro", an error icon and one OK button.
void ShowErrorBox(QWidget* parent, const QString& message);

// Runs a handler's body and shows what it throws in the error box, so that
// no exception leaves a Qt slot.
template <typename Body> void RunHandler(QWidget* parent, Body&& body)
{
    try {
        body();
    } catch (const std::exception& error) {
        ShowErrorBox(parent, QString::fromStdString(error.what()));
    }
}

// A slot that runs a window's handler through RunHandler:
// connect(button, &QPushButton::clicked, form, Guarded(form, &TForm1::AddClick)).
template <typename Form> auto Guarded(Form* form, void (Form::*handler)())
{
    return [form, handler] { RunHandler(form, [&] { (form->*handler)(); }); };
}
