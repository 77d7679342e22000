// Copying and removing folder trees by descriptors. Every step opens the next entry relative to
// the folder already open (openat, mkdirat, unlinkat, fstatat without following links), so a
// folder that another user swaps for a link in the middle of a walk makes that step fail; it
// never leads the walk into the folder the link names. The paths of the trees may be longer
// than PATH_MAX. Stateless; errors are reported by the results only.
#ifndef GANTRY_UTILITIES_FOLDERTREE_H
#define GANTRY_UTILITIES_FOLDERTREE_H

#include <sys/stat.h>

namespace folder_tree {

// Removes the entry `name` of the open folder `parent`: a folder with everything below it, or
// any other entry (a link is removed itself, never followed). True when it is gone.
bool RemoveAt(int parent, const char* name);

// Copies the open folder `from` (whose attributes are `st`) to the entry `name` of the open
// folder `toParent`, creating it or merging into a folder there (files of the same name are
// replaced; links are copied as links; sockets, pipes and devices are skipped). Modes, owners
// (where permitted) and times are kept. With touch, the copy's modification time is then set to
// now. False when any part could not be copied.
bool CopyAt(int from, const struct stat& st, int toParent, const char* name, bool touch);

} // namespace folder_tree

#endif
