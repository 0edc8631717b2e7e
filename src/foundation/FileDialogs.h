// The open and save file dialogs: zenity's file selection where it is installed; without it the
// dialog answers "cancelled" (null). The open dialog answers only an existing file (not a folder).
#pragma once

// The chosen file in engine form in the dialog's own buffer, or null when cancelled.
const char* openFileDialog(const char* title, const char* extension);
const char* saveFileDialog(const char* title, const char* extension);
