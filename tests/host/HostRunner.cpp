/*
 * Starts a program with posix_spawn, waits for it to end and returns its exit status with the text
 * it printed. The child's two output streams go to files in a temporary folder, so much output
 * cannot stall it as a full pipe would. The files are read back only after the wait, when the
 * child has ended.
 */
#include "HostRunner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string NameOf(const std::string& entry) {
    // Without an '=' find gives npos, so the whole entry counts as the name.
    return entry.substr(0, entry.find('='));
}

} // namespace

TemporaryFolder::TemporaryFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/gantry-host-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data())) path = buffer.data();
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

HostRun RunHost(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment) {
    return RunProgram(GANTRY_RENDER_PATH, args, extraEnvironment);
}

HostRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& extraEnvironment) {
    HostRun run;
    // Must outlive the ReadAll calls below; its destructor removes both captured files on every
    // return.
    TemporaryFolder capture;
    const std::string outPath = capture / "stdout", errPath = capture / "stderr";

    std::vector<std::string> argStrings;
    argStrings.push_back(program);
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    // These pointers refer into argStrings, which must not grow or change from here until the
    // spawn.
    std::vector<char*> argv;
    for (std::string& a : argStrings)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        bool replaced = false;
        for (const std::string& extra : extraEnvironment)
            replaced = replaced || NameOf(extra) == NameOf(*e);
        // With "LANG=C" in extraEnvironment, an inherited "LANG=de" is dropped here, so the child
        // doesn't get the name twice.
        if (!replaced) envStrings.push_back(*e);
    }
    envStrings.insert(envStrings.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> envp;
    for (std::string& e : envStrings)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so strerror takes that and not errno.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned);
        return run;
    }
    int waitStatus = 0;
    // A signal can interrupt the wait before the child ends; only then is it repeated.
    while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    run.exited = WIFEXITED(waitStatus);
    run.status = run.exited ? WEXITSTATUS(waitStatus) : -1;
    run.out = ReadAll(outPath);
    run.err = ReadAll(errPath);
    return run;
}
