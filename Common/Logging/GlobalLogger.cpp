#include "Common/Logging/GlobalLogger.h"

#include "Common/Logging/DynamicLog.h"
#include "Gantry/InterfaceTable.h"

#include <Gantry/Identities.h>
#include <GantryPlatform/Folders.h>

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <ios>

// Constructed before and destroyed after the other static objects, so that the
// resource manager can still log into it while it is torn down at unload.
std::ofstream g_InnerGantryLogStream __attribute__((init_priority(101)));

namespace {

// Holds the logger's region for one scope; the region is re-entrant.
class RegionLock {
public:
    explicit RegionLock(MPCriticalRegionID region) : pRegion(region) {
        if (pRegion) MPEnterCriticalRegion(pRegion, kDurationForever);
    }
    ~RegionLock() {
        if (pRegion) MPExitCriticalRegion(pRegion);
    }
    RegionLock(const RegionLock&) = delete;
    RegionLock& operator=(const RegionLock&) = delete;

private:
    MPCriticalRegionID pRegion;
};

// Tag at the start of a line, indexed by level; each is exactly 8 bytes.
const char* const kLevelTags[GlobalLogger::kLevelCount] = {"INFO:   ", "WARNING:", "ERROR:  "};

bool IsLevel(ZoLogType level) {
    return level >= 0 && level < GlobalLogger::kLevelCount;
}

const char* FieldName(ZoLogInfoType kind) {
    switch (kind) {
    case INFO_TEXT:
        return "Text";
    case INFO_SRCFILE:
        return "SrcFile";
    case INFO_TIMESTAMP:
        return "Timestamp";
    case INFO_GLCONTEXT:
        return "GLContext";
    }
    return "Unknown";
}

// Writes one whole line and flushes. A host's stream may throw on a failing device
// (exceptions(badbit)); nothing of that may leave the library, and the other
// subscribers still get the line. Write errors are not examined.
void WriteLine(std::ostream* stream, const std::string& line) {
    try {
        stream->write(line.data(), static_cast<std::streamsize>(line.size()));
        stream->flush();
    } catch (...) {
    }
}

// Appends `suffix` to the zero-terminated text in `buffer`; false (buffer unchanged
// past its old end) when the result would not fit.
bool AppendPath(char* buffer, size_t size, const char* suffix) {
    const size_t used = strlen(buffer);
    const size_t extra = strlen(suffix);
    if (used + extra >= size) return false;
    memcpy(buffer + used, suffix, extra + 1);
    return true;
}

} // namespace

GlobalLogger::GlobalLogger() : pLock(nullptr) {
    if (MPCreateCriticalRegion(&pLock) != 0) pLock = nullptr;
}

GlobalLogger::~GlobalLogger() {
    if (pLock) MPDeleteCriticalRegion(pLock);
    pLock = nullptr;
    for (auto& list : vSubscribers)
        list.clear();
    mapStacks.clear();
}

HRESULT GlobalLogger::QueryInterface(const _GUID& iid, void** out) {
    return AnswerFromInterfaceTable(static_cast<IGlobalLogger*>(this), {&IID_GlobalLogger}, iid, out);
}

unsigned long GlobalLogger::AddRef() {
    return 1;
}

unsigned long GlobalLogger::Release() {
    return 1;
}

bool GlobalLogger::OpenNode(const char* name) {
    if (!name) return false;
    std::string node(name);
    RegionLock lock(pLock);
    GetCurrentStack().vNodes.push_back(std::move(node));
    return true;
}

bool GlobalLogger::CloseNode() {
    RegionLock lock(pLock);
    StackInfo& stack = GetCurrentStack();
    if (stack.vNodes.empty()) return false;
    stack.vNodes.pop_back();
    return true;
}

bool GlobalLogger::Append(ZoLogType level, ZoLogInfoType* kinds, const char** values, int count) {
    if (!HasSubscribers() && g_bTurnOnDynamicLog) SubscribeGantryInnerLog();
    if (count <= 0 || !IsLevel(level) || !kinds || !values) return false;
    for (int i = 0; i < count; ++i)
        if (!values[i]) return false;

    std::string head = kLevelTags[level];
    head += '[';
    head += GetThreadString();
    head += " : ";
    head += GetTimeString(false);
    head += "] ";
    std::string tail = ": ";
    tail += GetInfoString(kinds, values, count);
    tail += '\n';

    RegionLock lock(pLock);
    const std::string line = head + GetPathString() + tail;
    for (int list = 0; list <= level; ++list) {
        for (std::ostream* stream : vSubscribers[list])
            WriteLine(stream, line);
    }
    return true;
}

bool GlobalLogger::Subscribe(std::ostream* stream, ZoLogType level) {
    if (!stream || !IsLevel(level)) return false;
    const std::string start = "LOGGING STARTED [" + GetTimeString(true) + "]\n";

    RegionLock lock(pLock);
    std::vector<std::ostream*>& list = vSubscribers[level];
    if (std::find(list.begin(), list.end(), stream) != list.end()) return false;
    list.push_back(stream);
    nSubscriptions.fetch_add(1, std::memory_order_release);
    WriteLine(stream, start);
    return true;
}

bool GlobalLogger::UnSubscribe(std::ostream* stream) {
    RegionLock lock(pLock);
    for (auto& list : vSubscribers) {
        auto found = std::find(list.begin(), list.end(), stream);
        if (found != list.end()) {
            list.erase(found);
            nSubscriptions.fetch_sub(1, std::memory_order_release);
            return true;
        }
    }
    return false;
}

uint64_t GlobalLogger::GetThreadID() {
    // pthread_t is an integer on this platform and a pointer on others; copying its
    // bytes serves both.
    static_assert(sizeof(pthread_t) <= sizeof(uint64_t), "thread handle fits 64 bits");
    const pthread_t self = pthread_self();
    uint64_t id = 0;
    memcpy(&id, &self, sizeof self);
    return id;
}

std::string GlobalLogger::GetThreadString() {
    char text[32] = {};
    snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(GetThreadID()));
    return text;
}

std::string GlobalLogger::GetTimeString(bool withDate) {
    const time_t now = time(nullptr);
    struct tm local;
    memset(&local, 0, sizeof local);
    localtime_r(&now, &local);

    std::string result;
    if (withDate) {
        char date[32] = {};
        snprintf(date, 31, "%02d/%02d/%02d ", (local.tm_year + 1900) % 100, local.tm_mon + 1, local.tm_mday);
        result = date;
    }
    char clock[32] = {};
    snprintf(clock, 31, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec, 0);
    result += clock;
    return result;
}

std::string GlobalLogger::GetInfoString(const ZoLogInfoType* kinds, const char** values, int count) {
    std::string info;
    for (int i = 0; i < count; ++i) {
        if (i > 0) info += "; ";
        info += FieldName(kinds[i]);
        info += " = '";
        info += values[i];
        info += '\'';
    }
    return info;
}

bool GlobalLogger::SubscribeGantryInnerLog() {
    // Without a home folder there is nowhere that belongs to the user: write no file
    // rather than one at the root of the file system.
    char path[1040] = {};
    if (GantryGetHomeDirectory(path, sizeof path) != 0 || path[0] == '\0') return false;
    if (!AppendPath(path, sizeof path, "/Library/Logs/Velmora")) return false;
    // <home>/Library/Logs need not exist here, so the whole chain is created.
    GantryCreateFolderPath(path, 0755);
    if (!AppendPath(path, sizeof path, "/Gantry.log")) return false;

    RegionLock lock(pLock);
    // Another thread may have subscribed a stream since the caller looked; opening
    // again would truncate what that thread has just written.
    if (HasSubscribers()) return false;
    if (g_InnerGantryLogStream.is_open()) g_InnerGantryLogStream.close();
    g_InnerGantryLogStream.clear();
    g_InnerGantryLogStream.open(path, std::ios::out | std::ios::trunc);
    if (!g_InnerGantryLogStream.is_open()) return false;
    return Subscribe(&g_InnerGantryLogStream, LOG_INFO);
}

GlobalLogger::StackInfo& GlobalLogger::GetCurrentStack() {
    const int64_t id = static_cast<int64_t>(GetThreadID());
    StackInfo& stack = mapStacks[id];
    stack.nThreadID = id;
    return stack;
}

std::string GlobalLogger::GetPathString() {
    std::string path;
    for (const std::string& node : GetCurrentStack().vNodes) {
        if (!path.empty()) path += "::";
        path += node;
        path += "()";
    }
    return path;
}
