/*
 * The home directory and the standard folders.
 *
 *   user preferences     <home>/Library/Preferences
 *   machine preferences  <root>/Library/Preferences
 *   user logs            <home>/Library/Logs
 *
 * <home> is the home directory of the process's real user from the password
 * database; <root> is "/" unless the environment variable
 * GANTRY_LOCAL_DOMAIN_ROOT holds an absolute path. A path that does not fit
 * the caller's buffer is an error; nothing is ever cut.
 */
#ifndef GANTRYPLATFORM_FOLDERS_H
#define GANTRYPLATFORM_FOLDERS_H

#include <GantryPlatform/PlatformTypes.h>

GANTRY_PLATFORM_BEGIN_C

enum { kUserDomain = -32763, kLocalDomain = -32765 };

/* Folder types (the four characters 'pref' and 'logs'). */
enum { kPreferencesFolderType = 0x70726566, kLogsFolderType = 0x6C6F6773 };

enum { kCreateFolder = 1, kDontCreateFolder = 0 };

/* Writes the home directory (without a trailing "/") into buf. Returns 0, or
 * an errno value: EINVAL for a null buffer or size 0, ENOENT when the user has
 * no home, ERANGE when it does not fit. */
GANTRY_PLATFORM_API int GantryGetHomeDirectory(char* buf, size_t size);
/* Test only: the home directory to report in place of the real one (null
 * restores the real one). */
GANTRY_PLATFORM_API void GantryTestSetHomeDirectory(const char* pathOrNull);

/* Writes the folder's path into `path`. With createFolder the folder and its
 * missing parents are created (mode 0755). Returns noErr; paramErr for a null
 * buffer, size 0, or an unknown domain or folder type; bdNamErr when the path
 * does not fit; fnfErr when the folder does not exist and was not to be
 * created (the path is written all the same); ioErr when it could not be
 * created or there is no home directory. */
GANTRY_PLATFORM_API OSErr GantryFindFolder(int16_t domain, uint32_t folderType, Boolean createFolder,
                                           char* path, size_t size);

/* Creates a folder and its missing parents with `mode` (like mkdir -p).
 * Returns 0, or an errno value (EINVAL for a null or empty path, ENOTDIR when
 * a part of the path is not a folder, ...). */
GANTRY_PLATFORM_API int GantryCreateFolderPath(const char* path, unsigned mode);

GANTRY_PLATFORM_END_C

#endif
