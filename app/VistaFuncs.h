#pragma once

class QWidget;

// Gives a window (or the grid) the "Segoe UI" font, one point larger, where
// that font is installed; a font that already is "Segoe UI" stays as it is.
void SetVistaFont(QWidget& widget);
