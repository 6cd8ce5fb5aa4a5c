// Real temporary directories mapped as drives, and helpers to lay out files in them.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace testsupport {

// A fresh temporary directory, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return m_path; }
    // Host path of a name below the directory ("a/b.txt").
    std::string operator/(const std::string &relative) const { return m_path + "/" + relative; }

private:
    std::string m_path;
};

// Directories nested below a parent, each made and removed by its name relative to the one
// above, so that the whole may be longer than a host path can be (PATH_MAX): TempDir could
// not remove it.
class DeepDirectories {
public:
    DeepDirectories(const std::string &parent, const std::string &name, int levels);
    ~DeepDirectories();
    DeepDirectories(const DeepDirectories &) = delete;
    DeepDirectories &operator=(const DeepDirectories &) = delete;

    // The nested names joined by backslashes, as a platform path below the parent.
    const std::string &platform() const { return m_platform; }

private:
    std::string m_parent, m_name;
    int m_levels;
    std::string m_platform;
};

// Maps drive letters to host directories for this process: sets OS2_DRIVES (and clears
// OS2_MAXPATH unless given). Call before the first platform call of the process, which
// reads the mapping once.
void MapDrives(const std::vector<std::pair<char, std::string>> &drives, int maxPath = 0);
// Makes the host working directory the given one, so that start-up picks its drive.
void ChangeHostDirectory(const std::string &path);

// Files and directories.
void WriteFile(const std::string &path, const std::string &content);
void WriteFile(const std::string &path, const std::string &content, time_t mtime);
std::string ReadFile(const std::string &path);
void SetMtime(const std::string &path, time_t mtime);
time_t Mtime(const std::string &path);
void MakeDir(const std::string &path);
bool Exists(const std::string &path);
// Names in a host directory, sorted, "." and ".." left out.
std::vector<std::string> ListDir(const std::string &path);

// A UTC time stamp.
time_t UtcTime(int year, int month, int day, int hour, int minute, int second);

} // namespace testsupport
