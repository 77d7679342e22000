/*
 * Writes new content under a random name in the target's folder, then renames it into place. The
 * constructor opens the temporary file, Write appends to it and Commit finishes it. After that fd_
 * is -1, so further Write or Commit calls return false.
 */
#include "Common/Utilities/AtomicFile.h"

#include "Common/Utilities/DescriptorCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace {

// "a/b/name" gives "a/b", "/name" gives "/", and a bare "name" gives ".".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

AtomicFile::AtomicFile(const std::string& target) : target_(target) {
    if (target.empty() || target.back() == '/') return;
    const std::string folder = FolderOf(target);
    std::random_device device;
    std::mt19937_64 random((static_cast<uint64_t>(device()) << 32) ^ device() ^
                           static_cast<uint64_t>(::getpid()));
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // A short name of its own: the target's name may already take all the room a name has.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        std::string name = (folder == "/" ? "" : folder) + "/.gantry-";
        for (int i = 0; i < 12; ++i)
            name.push_back(kLetters[random() % (sizeof(kLetters) - 1)]);
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            temporary_ = name;
        } else if (errno != EEXIST) {
            // Only a name collision is worth another random name; other errors leave fd_ at -1.
            return;
        }
    }
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool AtomicFile::Write(const char* bytes, size_t size) {
    return fd_ >= 0 && WriteAll(fd_, bytes, size);
}

bool AtomicFile::Commit() {
    if (fd_ < 0) return false;
    bool ok = ::fsync(fd_) == 0;
    ok = ::close(fd_) == 0 && ok;
    // Cleared before the rename so the destructor cannot close the number twice; temporary_ stays
    // set until the rename succeeds, so a failure still gets the file unlinked.
    fd_ = -1;
    if (!ok || ::rename(temporary_.c_str(), target_.c_str()) != 0) return false;
    temporary_.clear();
    return true;
}
