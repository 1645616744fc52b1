#pragma once
// The text boxes of this Qt (6.4) read the first of the clipboard's formats without looking
// whether it offers any, and crash on a clipboard that offers none: one nobody owns, or one whose
// owner lists nothing. A paste into a plain or rich text box (Ctrl+V, Shift+Insert, Ctrl+Shift+
// Insert, the middle button on X11) of such a clipboard is dropped before it gets there: there is
// nothing to paste.

namespace kv {

// Installs the application-wide filter once; a second call does nothing.
void InstallEmptyPasteGuard();

} // namespace kv
