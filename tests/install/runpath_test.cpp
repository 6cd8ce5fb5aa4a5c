// The run paths of the program and its libraries, read from their dynamic sections as the
// loader reads them, in the build tree and in a fresh installation: no entry is empty or
// relative (the loader reads those as the current directory, so a library lying there would
// be loaded); an installed file's entries are relative to the file ($ORIGIN), so that the
// installation names nothing outside itself, and a built file's are that or the build tree's
// folder of libraries; each library of the program's own that a file needs is found
// through them.
#include <gtest/gtest.h>

#include "tempdrive.h"

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The libraries of the program's own, which no system directory holds.
const std::vector<std::string> kOwnLibraries = {"libos2cp.so", "libos2pm.so", "libKESTREL.so"};

// What a file's dynamic section asks of the loader.
struct Dynamic {
    bool elf = false;
    std::string runPath; // DT_RUNPATH
    std::string rPath;   // DT_RPATH, which the loader also reads
    std::vector<std::string> needed;
};

std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 64-bit ELF file's dynamic section, its strings found through the loaded segment that
// holds the string table. A file that is not one answers elf false.
Dynamic ReadDynamic(const std::string &path)
{
    Dynamic dynamic;
    const std::string bytes = ReadAll(path);
    if (bytes.size() < sizeof(Elf64_Ehdr) || bytes.compare(0, SELFMAG, ELFMAG) != 0 ||
        bytes[EI_CLASS] != ELFCLASS64)
        return dynamic;
    dynamic.elf = true;
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    for (size_t i = 0; i < segments.size(); ++i) {
        const size_t at = header.e_phoff + i * header.e_phentsize;
        if (at + sizeof(Elf64_Phdr) > bytes.size())
            return dynamic;
        std::memcpy(&segments[i], bytes.data() + at, sizeof(Elf64_Phdr));
    }
    auto fileOffset = [&](Elf64_Addr address) -> size_t {
        for (const Elf64_Phdr &segment : segments) {
            if (segment.p_type == PT_LOAD && address >= segment.p_vaddr && address < segment.p_vaddr + segment.p_filesz)
                return address - segment.p_vaddr + segment.p_offset;
        }
        return bytes.size();
    };
    std::vector<Elf64_Dyn> entries;
    for (const Elf64_Phdr &segment : segments) {
        if (segment.p_type != PT_DYNAMIC)
            continue;
        for (size_t at = segment.p_offset; at + sizeof(Elf64_Dyn) <= segment.p_offset + segment.p_filesz &&
                                           at + sizeof(Elf64_Dyn) <= bytes.size();
             at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            std::memcpy(&entry, bytes.data() + at, sizeof entry);
            if (entry.d_tag == DT_NULL)
                break;
            entries.push_back(entry);
        }
    }
    size_t strings = bytes.size();
    for (const Elf64_Dyn &entry : entries) {
        if (entry.d_tag == DT_STRTAB)
            strings = fileOffset(entry.d_un.d_ptr);
    }
    auto text = [&](Elf64_Xword offset) {
        return strings + offset < bytes.size() ? std::string(bytes.c_str() + strings + offset) : std::string();
    };
    for (const Elf64_Dyn &entry : entries) {
        if (entry.d_tag == DT_RUNPATH)
            dynamic.runPath = text(entry.d_un.d_val);
        else if (entry.d_tag == DT_RPATH)
            dynamic.rPath = text(entry.d_un.d_val);
        else if (entry.d_tag == DT_NEEDED)
            dynamic.needed.push_back(text(entry.d_un.d_val));
    }
    return dynamic;
}

std::vector<std::string> Entries(const std::string &path)
{
    std::vector<std::string> entries;
    std::string entry;
    std::istringstream in(path);
    while (std::getline(in, entry, ':'))
        entries.push_back(entry);
    if (!path.empty() && path.back() == ':')
        entries.push_back("");
    return entries;
}

// Every ELF file below a directory, with what its run paths do wrong; answers the files.
// An entry is $ORIGIN or below it, or the one absolute folder allowed (none when empty).
std::vector<std::string> CheckRunPaths(const std::string &root, const std::string &allowedFolder)
{
    std::vector<std::string> files;
    for (const fs::directory_entry &item : fs::recursive_directory_iterator(root)) {
        if (!item.is_regular_file() || item.is_symlink())
            continue;
        const std::string file = item.path().string();
        const Dynamic dynamic = ReadDynamic(file);
        if (!dynamic.elf)
            continue;
        files.push_back(fs::relative(item.path(), root).string());
        std::vector<std::string> directories;
        for (const std::string *path : {&dynamic.runPath, &dynamic.rPath}) {
            if (path->empty())
                continue;
            for (const std::string &entry : Entries(*path)) {
                const bool fromOrigin = entry == "$ORIGIN" || entry.rfind("$ORIGIN/", 0) == 0;
                const bool allowed = !allowedFolder.empty() && entry == allowedFolder;
                EXPECT_TRUE(fromOrigin || allowed)
                    << file << ": the run path \"" << *path << "\" holds the entry \"" << entry << "\"";
                if (fromOrigin)
                    directories.push_back(item.path().parent_path().string() + entry.substr(7));
                else if (allowed)
                    directories.push_back(entry);
            }
        }
        for (const std::string &library : dynamic.needed) {
            if (std::find(kOwnLibraries.begin(), kOwnLibraries.end(), library) == kOwnLibraries.end())
                continue;
            bool found = false;
            for (const std::string &directory : directories)
                found = found || fs::exists(directory + "/" + library);
            EXPECT_TRUE(found) << file << " needs " << library << ", which its run path \"" << dynamic.runPath
                               << "\" does not reach";
        }
    }
    return files;
}

// Installs the build into a prefix as a user does; answers whether the installation ended
// well. Its account of each file goes nowhere.
bool Install(const std::string &prefix)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execl(RECORD_CMAKE_COMMAND, RECORD_CMAKE_COMMAND, "--install", RECORD_BUILD_DIR, "--prefix", prefix.c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Holds(const std::vector<std::string> &files, const std::string &file)
{
    return std::find(files.begin(), files.end(), file) != files.end();
}

const std::vector<std::string> kDeliverables = {
    std::string(RECORD_BINDIR) + "/record",
    std::string(RECORD_LIBDIR) + "/libKESTREL.so",
    std::string(RECORD_LIBDIR) + "/libos2pm.so",
    std::string(RECORD_LIBDIR) + "/libos2cp.so",
};

} // namespace

// Every program and library that the build makes, the tests' own among them.
TEST(RunPaths, OfTheBuiltFilesLeadOnlyToTheBuiltLibraries)
{
    const std::vector<std::string> files = CheckRunPaths(RECORD_PROGRAM_DIR, RECORD_LIBRARY_DIR);
    const std::vector<std::string> libraries = CheckRunPaths(RECORD_LIBRARY_DIR, RECORD_LIBRARY_DIR);
    EXPECT_TRUE(Holds(files, "record"));
    for (const std::string &library : kOwnLibraries)
        EXPECT_TRUE(Holds(libraries, library)) << library;
}

// The installation, made into a fresh prefix, as a user makes it.
TEST(RunPaths, OfTheInstalledFilesLeadOnlyBesideThem)
{
    testsupport::TempDir prefix;
    ASSERT_TRUE(Install(prefix.path()));
    const std::vector<std::string> files = CheckRunPaths(prefix.path(), "");
    for (const std::string &file : kDeliverables)
        EXPECT_TRUE(Holds(files, file)) << file << " is not installed";
}
