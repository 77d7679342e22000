/* Every service of the platform library. */
#ifndef GANTRYPLATFORM_GANTRYPLATFORM_H
#define GANTRYPLATFORM_GANTRYPLATFORM_H

#include <GantryPlatform/PlatformTypes.h>
#include <GantryPlatform/CoreFoundation.h>
#include <GantryPlatform/CGL.h>
#include <GantryPlatform/Displays.h>
#include <GantryPlatform/Folders.h>
#include <GantryPlatform/MachTime.h>
#include <GantryPlatform/Multiprocessing.h>
#include <GantryPlatform/Preferences.h>
#include <GantryPlatform/UserNotification.h>

#endif
