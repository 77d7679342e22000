#pragma once
// Fixture of the GL object wrapper tests: a host context current on the test's thread, a
// holder initialised on it and the GL interposer in place (forwarding to Mesa unless a
// test asks otherwise). Log records can be captured with dynamic logging switched on.

#include <string>
#include <vector>

#include "HolderFixture.h"

class ObjectsTest : public InitialisedHolderFixture {
protected:
    // Hides extensions from the holder's capability test and initialises it again, so
    // that wrappers initialised afterwards see the reduced capability record.
    void ReinitialiseWithout(const std::vector<std::string>& extensions) {
        for (const std::string& name : extensions)
            interposer->HideExtension(name);
        ASSERT_TRUE(holder.Initialize(false));
        interposer->ResetCounts();
    }

    static size_t CountOf(const std::string& text, const std::string& what) {
        size_t count = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++count;
        return count;
    }
};
