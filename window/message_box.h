#pragma once

#include <QString>

// The tool's one kind of message: a modal box titled "Tandrel" with the text,
// an OK button and no icon. Returns when the user presses OK, or at once
// when a stop is requested (see QuitOnSignals).
void showMessageBox(const QString &text);
