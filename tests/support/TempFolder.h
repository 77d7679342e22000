// A folder of its own made with mkdtemp under the system's temporary folder and removed with
// everything in it when the object goes. Tests write files only inside such folders.
#ifndef GANTRY_TESTS_SUPPORT_TEMPFOLDER_H
#define GANTRY_TESTS_SUPPORT_TEMPFOLDER_H

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class TempFolder {
public:
    // The folder is named gantry-<label>-XXXXXX, so that a left-over one shows which suite made it.
    explicit TempFolder(const std::string& label = "test") {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/gantry-" + label + "-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data())) path_ = buffer.data();
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) {
            // Owner write access back on every folder, so that read-only ones can be emptied.
            for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
                 it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
                if (it->is_directory(ignored) && !it->is_symlink(ignored)) ::chmod(it->path().c_str(), 0700);
            std::filesystem::remove_all(path_, ignored);
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool Valid() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }
    std::string Sub(const std::string& relative) const { return path_ + "/" + relative; }

    // Writes a file, making its missing folders.
    void Write(const std::string& relative, const std::string& bytes) const {
        const std::filesystem::path file = Sub(relative);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& relative) const {
        std::ifstream in(Sub(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Exists(const std::string& relative) const {
        std::error_code ignored;
        return std::filesystem::exists(std::filesystem::symlink_status(Sub(relative), ignored));
    }

private:
    std::string path_;
};

#endif
