#pragma once
// Fixture of the GL object wrapper tests: a host context current on the test's thread, a
// holder initialised on it and the GL interposer in place (forwarding to Mesa unless a
// test asks otherwise). Log records can be captured with dynamic logging switched on.

#include "HolderFixture.h"
#include "TextSearch.h"

using ObjectsTest = InitialisedHolderFixture;
