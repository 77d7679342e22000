// A temporary folder that the platform library reports as the user's home while the object
// lives, so that nothing the library writes below the home (logs, preferences) lands outside it.
#ifndef GANTRY_TESTS_SUPPORT_TEMPHOME_H
#define GANTRY_TESTS_SUPPORT_TEMPHOME_H

#include <GantryPlatform/Folders.h>

#include <string>

#include "TempFolder.h"

// The folder is made before the home is reported and removed only after the report is undone.
class TempHome : public TempFolder {
public:
    explicit TempHome(const std::string& label = "home") : TempFolder(label) {
        GantryTestSetHomeDirectory(Path().c_str());
    }
    ~TempHome() { GantryTestSetHomeDirectory(nullptr); }
};

#endif
