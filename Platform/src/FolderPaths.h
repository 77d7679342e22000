// Path lookups shared by the folder and preference services.
#pragma once

#include <GantryPlatform/Folders.h>

#include <string>

namespace gantry::platform {

// The home directory without a trailing "/" ("/" stays "/"); 0 or an errno
// value.
int HomeDirectory(std::string* home);

// The path of a standard folder (nothing is created or checked); noErr,
// paramErr for an unknown domain or type, ioErr without a home directory.
OSErr StandardFolderPath(int16_t domain, uint32_t folderType, std::string* path);

} // namespace gantry::platform
