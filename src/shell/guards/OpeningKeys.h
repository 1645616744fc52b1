#pragma once
// Keys typed while an editor is being opened. The key that opens an editor (a letter typed into a
// day of the diary, Enter or Ctrl+N on a list) is handled before the editor shows; the keys the
// user types after it, until the window system makes the shown editor the active window, are
// addressed to the window typed into, which the modal editor already blocks, and the toolkit
// drops them: "DiaryRho" typed fast became "DRho". While an editor is opening it takes those keys
// instead, in the order they were typed and ahead of every key typed after them. A handler in
// front of the toolkit's processing of window-system events sees each key before it is dropped.
// The opening ends with the first key the window system addresses to the editor itself: the
// keys addressed elsewhere were all typed before it, though some may be processed after the
// editor became active.
//
// Windows that stand above the editor (its own lists, tips and dialogs) keep their keys; nothing
// changes for an editor once it is active. Where the toolkit offers no such handler (a build
// without its private headers) keys go their usual way (OpeningKeysTaken is false).
//
// EditorFrame (shell/guards/EditorFrame.h) opens and ends the opening of every editor.

class QWidget;

namespace kv {

// From now until EndOpening the editor, once it is the modal window, takes the keys addressed to
// the windows it blocks. The innermost editor that is opening takes them.
void BeginOpening(QWidget* editor);
// The window system addressed a key to the editor, or it was hidden or destroyed.
void EndOpening(QWidget* editor);
// Whether this build hands keys typed while an editor opens to it.
bool OpeningKeysTaken();

} // namespace kv
