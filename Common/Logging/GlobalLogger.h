// The process-wide logger behind IGlobalLogger.
//
// Ownership: one static instance (g_GlobalLogger) lives as long as the library; the
// logger never owns, flushes on destruction or closes the streams it writes to.
// Threads: every operation may be called from any thread. One re-entrant platform
// lock guards the subscriber lists, the per-thread node stacks and the writing of
// lines, so lines of different threads never interleave on a stream. Texts that need
// no shared state (time, thread, fields) are formed before the lock is taken.
// Guarantees: every line is written in one piece and flushed at once, so a log file
// is complete up to the last record even if the host crashes.
#ifndef GANTRY_COMMON_LOGGING_GLOBALLOGGER_H
#define GANTRY_COMMON_LOGGING_GLOBALLOGGER_H

#include <Gantry/IGlobalLogger.h>
#include <GantryPlatform/Multiprocessing.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

class GlobalLogger : public IGlobalLogger {
public:
    // The node stack of one thread, outermost node first.
    struct StackInfo {
        int64_t nThreadID = 0;
        std::vector<std::string> vNodes;
    };

    // Number of levels, and so of subscriber lists.
    static constexpr int kLevelCount = 3;

    GlobalLogger();
    ~GlobalLogger() override;
    GlobalLogger(const GlobalLogger&) = delete;
    GlobalLogger& operator=(const GlobalLogger&) = delete;

    HRESULT QueryInterface(const _GUID& iid, void** out) override;
    unsigned long AddRef() override;
    unsigned long Release() override;

    bool OpenNode(const char* name) override;
    bool CloseNode() override;
    bool Append(ZoLogType level, ZoLogInfoType* kinds, const char** values, int count) override;
    bool Subscribe(std::ostream* stream, ZoLogType level) override;
    bool UnSubscribe(std::ostream* stream) override;

    // pthread_self of the calling thread as an integer.
    static uint64_t GetThreadID();
    // The thread identity in lower-case hexadecimal without prefix.
    static std::string GetThreadString();
    // Local time of day "hh:mm:ss.000", with "yy/mm/dd " before it when asked.
    static std::string GetTimeString(bool withDate);
    // "Name = 'value'" per field, joined by "; ". Values are written unchanged.
    static std::string GetInfoString(const ZoLogInfoType* kinds, const char** values, int count);

    // Opens <home>/Library/Logs/Velmora/Gantry.log (truncating it) and subscribes it
    // at LOG_INFO. Returns true when the file was opened and subscribed.
    bool SubscribeGantryInnerLog();

private:
    // The calling thread's stack, created empty on first use. Lock held.
    StackInfo& GetCurrentStack();
    // "A()::B()" for the calling thread. Lock held.
    std::string GetPathString();
    // Subscribed streams over all levels, readable without the lock.
    bool HasSubscribers() const { return nSubscriptions.load(std::memory_order_acquire) > 0; }

    MPCriticalRegionID pLock;
    std::vector<std::ostream*> vSubscribers[kLevelCount];
    std::map<int64_t, StackInfo> mapStacks;
    std::atomic<int> nSubscriptions{0};
};

// The library's own log file stream; closed until SubscribeGantryInnerLog opens it.
// Constructed before and destroyed after every other static object of the library.
extern std::ofstream g_InnerGantryLogStream;

// The process-wide logger (defined with the other singletons).
extern GlobalLogger g_GlobalLogger;

#endif
