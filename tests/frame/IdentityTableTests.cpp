// QueryInterface of the classes that answer identities by a table: the right set of
// identities, the object's own address, the reference taken on success, null on
// failure, and nothing written through a null out-pointer.

#include "KnownIdentities.h"

#include "Gantry/Singletons.h"

#include <Gantry/ExportedFunctions.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

namespace {

struct ClassCase {
    const char* className;
    std::function<IUnknown*()> object;
    std::set<std::string> answered;
    bool counts; // a successful query raises the manager's count
};

std::vector<ClassCase> Cases() {
    return {
        {"ResourceManagerGL",
         [] { return static_cast<IUnknown*>(&g_ResourceManager); },
         {"IUnknown", "ResourceManagerGL", "ResourceManagerGL2", "ResourceManagerGL3",
          "ResourceManagerGLExternalContext", "ResourceManagerGLCreateTextureEx"},
         true},
        {"ContextManagerGL",
         [] { return static_cast<IUnknown*>(GetContextManagerGL()); },
         {"IUnknown", "ContextManagerGL"},
         false},
        {"GlobalLogger",
         [] { return static_cast<IUnknown*>(GetGlobalLogger()); },
         {"IUnknown", "GlobalLogger"},
         false},
    };
}

// The manager's count as seen by one AddRef/Release pair (Release gives the count back).
unsigned long ManagerCount() {
    g_ResourceManager.AddRef();
    return g_ResourceManager.Release();
}

void CheckQuery(const ClassCase& c, const NamedIdentity& id, const _GUID& asked) {
    SCOPED_TRACE(std::string(c.className) + " asked for " + id.name);
    IUnknown* object = c.object();
    const unsigned long countBefore = ManagerCount();
    void* out = reinterpret_cast<void*>(0x1);
    const HRESULT result = object->QueryInterface(asked, &out);
    if (c.answered.count(id.name)) {
        EXPECT_EQ(S_OK, result);
        EXPECT_EQ(static_cast<void*>(object), out);
        EXPECT_EQ(countBefore + (c.counts ? 1 : 0), ManagerCount());
        // The process-wide manager's count goes back to where it was for the next case.
        if (c.counts) g_ResourceManager.Release();
    } else {
        EXPECT_EQ(E_NOINTERFACE, result);
        EXPECT_EQ(nullptr, out);
        EXPECT_EQ(countBefore, ManagerCount());
    }
}

// Guards against a class answering a wrong set of identities, storing another address
// than its own, or taking (or failing to take) a reference.
TEST(IdentityTable, EachClassAnswersExactlyItsIdentities) {
    for (const ClassCase& c : Cases())
        for (const NamedIdentity& id : kKnownIdentities)
            CheckQuery(c, id, *id.iid);
}

// Guards against a comparison that reads all 64 bits of Data1 on this build.
TEST(IdentityTable, UpperHalfOfData1IsIgnored) {
    for (const ClassCase& c : Cases())
        for (const NamedIdentity& id : kKnownIdentities)
            CheckQuery(c, id, WithUpperData1Bits(*id.iid));
}

// Guards against an unknown identity (one close to a known one) being answered.
TEST(IdentityTable, NearMissIdentityIsRefused) {
    _GUID nearMiss = IID_ResourceManagerGL2;
    nearMiss.Data4[7] ^= 0x01;
    for (const ClassCase& c : Cases()) {
        SCOPED_TRACE(c.className);
        void* out = &nearMiss;
        EXPECT_EQ(E_NOINTERFACE, c.object()->QueryInterface(nearMiss, &out));
        EXPECT_EQ(nullptr, out);
    }
}

// Guards against writing through a null out-pointer, or counting a reference that
// nobody received.
TEST(IdentityTable, NullOutPointerIsRefusedWithoutReference) {
    for (const ClassCase& c : Cases()) {
        SCOPED_TRACE(c.className);
        const unsigned long countBefore = ManagerCount();
        EXPECT_EQ(E_NOINTERFACE, c.object()->QueryInterface(IID_IUnknown, nullptr));
        EXPECT_EQ(countBefore, ManagerCount());
    }
}

// Guards against the static objects counting references or being destroyed by Release.
TEST(IdentityTable, StaticObjectsCountNothing) {
    IUnknown* objects[] = {GetContextManagerGL(), GetGlobalLogger()};
    for (IUnknown* object : objects) {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(1ul, object->AddRef());
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(1ul, object->Release());
    }
    void* out = nullptr;
    EXPECT_EQ(S_OK, GetGlobalLogger()->QueryInterface(IID_GlobalLogger, &out));
}

} // namespace
