// The clearing strategies: each decides, for one walk over one pool, where the walk
// starts and goes, and which idle records it frees. A strategy is built on the stack of
// the operation that runs it, for one run (hence no virtual destructor: nothing is ever
// deleted through the base).
#ifndef GANTRY_OPENGLHELPERS_RESOURCEMANAGER_CLEARINGSTRATEGIES_H
#define GANTRY_OPENGLHELPERS_RESOURCEMANAGER_CLEARINGSTRATEGIES_H

#include <cstdint>

#include "Common/OpenGLHelpers/ResourceManager/ResourceRecords.h"

class GLContextHolder;
class ResourceManagerGL;

class BaseClearResourceStrategy {
public:
    virtual void StartClear() {}
    virtual int GetStartIndex(uint64_t /*size*/) { return 0; }
    virtual bool CanMakeNextStep(int i, uint64_t size) { return i >= 0 && static_cast<uint64_t>(i) < size; }
    virtual int LoopIncrement(int i) { return i + 1; }
    // The record that moved into place i is visited next.
    virtual int ChangeIndexAfterErase(int i) { return i - 1; }
    virtual const char* GetName() { return "Base clear resource class"; }
    virtual bool NeedClearResource(GLResourceBasicInfo& /*record*/) { return false; }

protected:
    ~BaseClearResourceStrategy() = default;
};

// Every idle record; a record still handed out is reported.
class FinalClearAllResourceStrategy final : public BaseClearResourceStrategy {
public:
    const char* GetName() override { return "Final clear resources class"; }
    bool NeedClearResource(GLResourceBasicInfo& record) override;
};

// Every idle record of one context.
class ClearResourceByContextStrategy final : public BaseClearResourceStrategy {
public:
    explicit ClearResourceByContextStrategy(GLContextHolder* holder) : pContextHolder(holder) {}
    const char* GetName() override { return "Clear resources by context class"; }
    bool NeedClearResource(GLResourceBasicInfo& record) override;

    GLContextHolder* pContextHolder;
};

// Every idle record last handed out more than kMaxIdleTime ms before the walk began.
class ClearResourceByTimeStrategy final : public BaseClearResourceStrategy {
public:
    static constexpr uint32_t kMaxIdleTime = 60000;

    ClearResourceByTimeStrategy() = default;
    // Walks at the time of the operation that runs them, read once for all its walks.
    explicit ClearResourceByTimeStrategy(uint32_t operationTime)
        : bOperationTime(true), nOperationTime(operationTime) {}

    void StartClear() override { nStartTime = bOperationTime ? nOperationTime : GetTickCount(); }
    const char* GetName() override { return "Clear resources by time class"; }
    bool NeedClearResource(GLResourceBasicInfo& record) override {
        // Unsigned difference: right across the wrap of the 32-bit tick count.
        return record.nRef == 0 && static_cast<uint32_t>(nStartTime - record.nLastUseTime) > kMaxIdleTime;
    }

    uint32_t nStartTime = 0;

private:
    bool bOperationTime = false;
    uint32_t nOperationTime = 0;
};

// Newest records first, until the cache is down to less than half its budget.
class ClearUnusedResourceMRUStrategy final : public BaseClearResourceStrategy {
public:
    explicit ClearUnusedResourceMRUStrategy(ResourceManagerGL* manager) : pManager(manager) {}
    int GetStartIndex(uint64_t size) override { return static_cast<int>(size) - 1; }
    bool CanMakeNextStep(int i, uint64_t size) override;
    int LoopIncrement(int i) override { return i - 1; }
    int ChangeIndexAfterErase(int i) override { return i; }
    const char* GetName() override { return "Clear resources MRU class"; }
    bool NeedClearResource(GLResourceBasicInfo& record) override { return record.nRef == 0; }

    ResourceManagerGL* pManager;
};

#endif
