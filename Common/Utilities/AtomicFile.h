// AtomicFile: the new content of a file, written to a temporary file beside it and renamed over
// it. Whatever is at the target (a file, a link another user planted, a dangling link) is
// replaced as a whole and never written through, and readers see the old or the new content,
// never a part. The temporary file is made with O_EXCL under a name of its own, so it is always
// a new file; its owner and mode can be set through Descriptor() before Commit, so the file
// appears under its name with its final attributes. Not copyable; one thread.
#ifndef GANTRY_UTILITIES_ATOMICFILE_H
#define GANTRY_UTILITIES_ATOMICFILE_H

#include <cstddef>
#include <string>

class AtomicFile {
public:
    // Creates the temporary file in the target's folder with mode 0666 less the umask, as a plain
    // open would. IsOpen() tells whether that worked.
    explicit AtomicFile(const std::string& target);
    // Removes the temporary file unless it was committed.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }
    // Every byte or false.
    bool Write(const char* bytes, size_t size);
    // Flushes, closes and renames the file over the target; false (and no change at the target)
    // when any step fails.
    bool Commit();

private:
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
};

#endif
