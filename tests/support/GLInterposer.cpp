/*
 * Replaces the entries of the global gl table with hooks, so that a test can count and record GL
 * calls, swallow them, make them fail or fake the answers to queries. A generic hook hands its
 * arguments to Before, which does the bookkeeping and decides whether the real entry runs;
 * GetError, GetString and GetIntegerv have hooks of their own because their results can be
 * replaced. Hooks and methods share one State through g_state, with atomics for the per-call
 * switches and a mutex for containers and strings. The hooks work from construction until the
 * destructor puts the saved table back.
 */
#include "GLInterposer.h"

#include "Common/OpenGLHelpers/ARBHelper.h"
#include "Common/OpenGLHelpers/GLFunctions.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <type_traits>
#include <utility>

namespace {

constexpr std::size_t kCount = GLFunctionCount();

// One index per table entry, in list order. It selects the slot in the arrays of State, the
// pointer in RealEntry and the name in GLFunctionName, so these orders must agree.
enum Entry : std::size_t {
#define GANTRY_GL_ENTRY(name) k_##name,
#include "Common/OpenGLHelpers/GLFunctionList.h"
#undef GANTRY_GL_ENTRY
};

struct State {
    GLFunctions real;
    std::array<std::atomic<std::uint64_t>, kCount> counts{};
    std::array<std::atomic<bool>, kCount> recording{};
    std::array<std::atomic<bool>, kCount> swallowing{};
    std::array<std::atomic<int>, kCount> failing{};
    // Not atomic, so it is read and written under the mutex too.
    std::array<GLenum, kCount> failError{};
    std::mutex mutex; // guards everything below
    std::map<std::size_t, std::vector<GLInterposer::Call>> recorded;
    std::deque<GLenum> injected;
    GLenum foreverError = GL_NO_ERROR;
    std::set<std::string> hidden;
    std::vector<std::string> added;
    std::string version;
    bool versionSet = false;
    std::string extensions; // storage for the string handed out
    std::map<GLenum, std::vector<GLint>> integers;
    std::set<std::string> refused;
    std::atomic<bool> sequencing{false};
    std::vector<std::pair<std::size_t, GLInterposer::Call>> sequence;
};

// The hooks are plain function pointers without an object and find their state here, which allows
// one living GLInterposer at a time.
State* g_state = nullptr;

// Finds the saved pointer by position, which holds only while GLFunctions is laid out as pointers
// in list order: with 8-byte pointers, entry 3 is read at byte 24.
void* RealEntry(std::size_t index) {
    void* p = nullptr;
    std::memcpy(&p, reinterpret_cast<const char*>(&g_state->real) + index * sizeof(void*), sizeof(p));
    return p;
}

// A pointer is kept as an address, without the data behind it. Integers go through a signed 64-bit
// value: a GLint of -1 becomes 0xFFFFFFFFFFFFFFFF, a GLuint of 0xFFFFFFFF stays 4294967295.
template <typename T> GLInterposer::Arg ToArg(T v) {
    GLInterposer::Arg a;
    if constexpr (std::is_pointer_v<T>) {
        a.u = reinterpret_cast<std::uintptr_t>(v);
    } else if constexpr (std::is_floating_point_v<T>) {
        a.f = static_cast<double>(v);
        // The fraction is cut off here, so 2.75 gives f = 2.75 and u = 2.
        a.u = static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
    } else {
        a.u = static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
    }
    return a;
}

// True when the call must not reach GL.
template <typename... A> void Sequence(std::size_t index, A... args) {
    if (!g_state->sequencing.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> lock(g_state->mutex);
    g_state->sequence.emplace_back(index, GLInterposer::Call{ToArg(args)...});
}

// Counting and recording come before the decision, so failed and swallowed calls show up as well.
// Sequence releases the mutex before the block below takes it; holding it across both would
// deadlock, as std::mutex is not recursive.
template <typename... A> bool Before(std::size_t index, A... args) {
    g_state->counts[index].fetch_add(1, std::memory_order_relaxed);
    Sequence(index, args...);
    if (g_state->recording[index].load()) {
        std::lock_guard<std::mutex> lock(g_state->mutex);
        g_state->recorded[index].push_back(GLInterposer::Call{ToArg(args)...});
    }
    int failing = g_state->failing[index].load();
    if (failing != 0) {
        // A positive count runs down, a negative one stays and fails every call. After
        // FailNext(name, 2, e), two calls are stopped, each queueing e for HookGetError, and the
        // third gets past this block.
        if (failing > 0) g_state->failing[index].fetch_sub(1);
        std::lock_guard<std::mutex> lock(g_state->mutex);
        g_state->injected.push_back(g_state->failError[index]);
        return true;
    }
    return g_state->swallowing[index].load();
}

template <std::size_t I, typename F> struct Hook;
template <std::size_t I, typename R, typename... A> struct Hook<I, R (*)(A...)> {
    static R Call(A... args) {
        // A stopped call returns a zero value and writes nothing through its pointer arguments, so
        // the caller's output variables keep what they held.
        if (Before(I, args...)) {
            if constexpr (std::is_void_v<R>)
                return;
            else
                return R{};
        }
        return reinterpret_cast<R (*)(A...)>(RealEntry(I))(args...);
    }
};

// This hook and the next two bypass Before, so Record and FailNext do not affect them, though
// counts and sequences do include them.
GLenum APIENTRY HookGetError() {
    g_state->counts[k_GetError].fetch_add(1, std::memory_order_relaxed);
    Sequence(k_GetError);
    {
        std::lock_guard<std::mutex> lock(g_state->mutex);
        // A lasting error hides the queue without using it up.
        if (g_state->foreverError != GL_NO_ERROR) return g_state->foreverError;
        if (!g_state->injected.empty()) {
            GLenum e = g_state->injected.front();
            g_state->injected.pop_front();
            return e;
        }
    }
    return g_state->real.GetError();
}

const GLubyte* APIENTRY HookGetString(GLenum name) {
    g_state->counts[k_GetString].fetch_add(1, std::memory_order_relaxed);
    Sequence(k_GetString, name);
    std::lock_guard<std::mutex> lock(g_state->mutex);
    if (name == GL_VERSION && g_state->versionSet)
        return reinterpret_cast<const GLubyte*>(g_state->version.c_str());
    const GLubyte* real = g_state->real.GetString(name);
    if (name != GL_EXTENSIONS || (g_state->hidden.empty() && g_state->added.empty())) return real;
    // Rebuilds the list word by word, so hiding a name leaves longer names that contain it. With
    // "A B" from GL, B hidden and C added, the result is "A C"; a null list from GL counts as
    // empty.
    std::ostringstream out;
    bool first = true;
    if (real) {
        std::istringstream words(reinterpret_cast<const char*>(real));
        for (std::string w; words >> w;) {
            if (g_state->hidden.count(w)) continue;
            out << (first ? "" : " ") << w;
            first = false;
        }
    }
    for (const std::string& w : g_state->added) {
        out << (first ? "" : " ") << w;
        first = false;
    }
    // Kept in State because the caller gets a bare pointer, which holds until the next rebuilt
    // list replaces the string.
    g_state->extensions = out.str();
    return reinterpret_cast<const GLubyte*>(g_state->extensions.c_str());
}

void APIENTRY HookGetIntegerv(GLenum pname, GLint* data) {
    g_state->counts[k_GetIntegerv].fetch_add(1, std::memory_order_relaxed);
    Sequence(k_GetIntegerv, pname, data);
    {
        std::lock_guard<std::mutex> lock(g_state->mutex);
        auto it = g_state->integers.find(pname);
        if (it != g_state->integers.end()) {
            // Copies the whole vector, so the caller's buffer must have room for as many values as
            // SetInteger was given.
            if (data) std::copy(it->second.begin(), it->second.end(), data);
            return;
        }
    }
    g_state->real.GetIntegerv(pname, data);
}

bool AllowProcAddress(const char* name) {
    if (!g_state || !name) return true;
    std::lock_guard<std::mutex> lock(g_state->mutex);
    return g_state->refused.count(name) == 0;
}

std::size_t IndexOf(const std::string& name) {
    for (std::size_t i = 0; i < kCount; ++i)
        if (name == GLFunctionName(i)) return i;
    return kCount;
}

// Stops the program on an unknown name, since kCount is one past the end of the arrays it would
// index.
std::size_t CheckedIndex(const std::string& name) {
    std::size_t i = IndexOf(name);
    if (i == kCount) {
        fprintf(stderr, "GLInterposer: no table entry named %s\n", name.c_str());
        abort();
    }
    return i;
}

} // namespace

GLInterposer::GLInterposer() {
    LoadGLFunctions();
    g_state = new State;
    g_state->real = gl;
// Entries that are null stay null, so code testing for an absent function still sees it as absent.
// The saved copy must be taken before this, or the hooks would call themselves.
#define GANTRY_GL_ENTRY(name)                                                                                \
    if (gl.name) gl.name = &Hook<k_##name, decltype(gl.name)>::Call;
#include "Common/OpenGLHelpers/GLFunctionList.h"
#undef GANTRY_GL_ENTRY
    if (gl.GetError) gl.GetError = &HookGetError;
    if (gl.GetString) gl.GetString = &HookGetString;
    if (gl.GetIntegerv) gl.GetIntegerv = &HookGetIntegerv;
    ARBHelper::SetProcAddressFilter(&AllowProcAddress);
}

GLInterposer::~GLInterposer() {
    ARBHelper::SetProcAddressFilter(nullptr);
    // The table is restored before the state goes, because the hooks dereference g_state
    // unchecked.
    gl = g_state->real;
    delete g_state;
    g_state = nullptr;
}

std::uint64_t GLInterposer::Calls(const std::string& name) const {
    return g_state->counts[CheckedIndex(name)].load();
}

std::uint64_t GLInterposer::TotalCalls() const {
    std::uint64_t total = 0;
    for (const auto& c : g_state->counts)
        total += c.load();
    return total;
}

void GLInterposer::ResetCounts() {
    for (auto& c : g_state->counts)
        c.store(0);
}

// Calls add to earlier records, and a later call with swallow false lets the entry reach GL again
// while recording goes on.
void GLInterposer::Record(const std::string& name, bool swallow) {
    std::size_t i = CheckedIndex(name);
    g_state->recording[i].store(true);
    g_state->swallowing[i].store(swallow);
}

std::vector<GLInterposer::Call> GLInterposer::Recorded(const std::string& name) const {
    std::size_t i = CheckedIndex(name);
    std::lock_guard<std::mutex> lock(g_state->mutex);
    auto it = g_state->recorded.find(i);
    return it == g_state->recorded.end() ? std::vector<Call>{} : it->second;
}

void GLInterposer::StartSequence() {
    std::lock_guard<std::mutex> lock(g_state->mutex);
    g_state->sequence.clear();
    g_state->sequencing.store(true);
}

// Keeps the collected calls for Sequence to read; StartSequence clears them.
void GLInterposer::StopSequence() {
    g_state->sequencing.store(false);
}

std::vector<GLInterposer::SequencedCall> GLInterposer::Sequence() const {
    std::lock_guard<std::mutex> lock(g_state->mutex);
    std::vector<SequencedCall> calls;
    calls.reserve(g_state->sequence.size());
    for (const auto& call : g_state->sequence)
        calls.push_back({GLFunctionName(call.first), call.second});
    return calls;
}

// A negative count makes the error permanent until ClearInjectedErrors, or until GL_NO_ERROR is
// set the same way, which brings the queue back.
void GLInterposer::InjectError(GLenum error, int times) {
    std::lock_guard<std::mutex> lock(g_state->mutex);
    if (times < 0) {
        g_state->foreverError = error;
        return;
    }
    for (int i = 0; i < times; ++i)
        g_state->injected.push_back(error);
}

void GLInterposer::ClearInjectedErrors() {
    std::lock_guard<std::mutex> lock(g_state->mutex);
    g_state->injected.clear();
    g_state->foreverError = GL_NO_ERROR;
}

void GLInterposer::FailNext(const std::string& name, int times, GLenum error) {
    std::size_t i = CheckedIndex(name);
    {
        std::lock_guard<std::mutex> lock(g_state->mutex);
        // The error is stored before the count is armed, so a call that sees the count finds its
        // error. A count of 0 disarms the entry.
        g_state->failError[i] = error;
    }
    g_state->failing[i].store(times);
}

void GLInterposer::HideExtension(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_state->mutex);
    g_state->hidden.insert(name);
}

void GLInterposer::AddExtension(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_state->mutex);
    g_state->added.push_back(name);
}

void GLInterposer::SetVersion(const std::string& version) {
    std::lock_guard<std::mutex> lock(g_state->mutex);
    g_state->version = version;
    g_state->versionSet = true;
}

void GLInterposer::SetInteger(GLenum pname, std::vector<GLint> values) {
    std::lock_guard<std::mutex> lock(g_state->mutex);
    g_state->integers[pname] = std::move(values);
}

void GLInterposer::ClearInteger(GLenum pname) {
    std::lock_guard<std::mutex> lock(g_state->mutex);
    g_state->integers.erase(pname);
}

// Affects later lookups only; the constructor loaded the gl table before installing the filter.
void GLInterposer::RefuseProcAddress(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_state->mutex);
    g_state->refused.insert(name);
}
