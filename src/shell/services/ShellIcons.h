#pragma once
// The pictures of the main window, drawn at run time so that the program ships no image files:
// the main toolbar's image list, the section bar's buttons and the program's own icon.
#include <QIcon>
#include <QString>
#include <QStringList>

namespace kv {

// The keys of the main toolbar's image list, in list order; image n (1-based) is element n - 1.
// Images 4 to 15 are the four calendar views (1 day, 5 workdays, 7 week days, 31 month days) in
// blue (normal), red (under the pointer) and yellow (the view shown).
QStringList ToolbarImageKeys();

// Image n (1 to 17) of the main toolbar's image list; a null icon for any other n.
QIcon ToolbarImage(int n);

// The picture of a section's button on the section bar (0 the start screen, 11 to 17); a null
// icon for any other code.
QIcon SectionImage(int code);

// The program's icon: a locked book.
QIcon ProgramIcon();

} // namespace kv
