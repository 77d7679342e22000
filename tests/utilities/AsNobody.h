// Runs an attacker's step as the unprivileged user "nobody" in a child process, so that a test
// shows what another user of the machine can do. Needs root to drop to that user: callers skip
// with a reason otherwise (RequireRoot).
#ifndef GANTRY_TESTS_UTILITIES_ASNOBODY_H
#define GANTRY_TESTS_UTILITIES_ASNOBODY_H

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace as_nobody {

inline uid_t NobodyUid() {
    const passwd* entry = ::getpwnam("nobody");
    return entry ? entry->pw_uid : 65534;
}

inline gid_t NobodyGid() {
    const passwd* entry = ::getpwnam("nobody");
    return entry ? entry->pw_gid : 65534;
}

// The step's result (true when it ran and returned true); false when the child could not drop
// its privileges or the step failed.
inline bool Run(const std::function<bool()>& step) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(NobodyGid()) != 0 || ::setuid(NobodyUid()) != 0)
            ::_exit(2);
        ::_exit(step() ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A folder that belongs to nobody (or, with mode 01777 and owner root, a shared scratch folder
// like /tmp). The folders above it must let nobody pass: the test's own temporary folder is
// opened for search (not for listing).
inline void MakeFolder(const std::string& parent, const std::string& path, uid_t owner, mode_t mode) {
    ASSERT_EQ(::chmod(parent.c_str(), 0711), 0);
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    ASSERT_EQ(::chown(path.c_str(), owner, owner == 0 ? 0 : NobodyGid()), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

} // namespace as_nobody

#define GANTRY_REQUIRE_ROOT()                                                                                \
    do {                                                                                                     \
        if (::geteuid() != 0)                                                                                \
            GTEST_SKIP() << "the attacker's step runs as the user nobody, which needs root";                 \
    } while (0)

#endif
