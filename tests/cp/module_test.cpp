// Tests of the module registry: registration, DosLoadModule by name, resources, DosFreeModule.
#include <os2.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "guarded.h"

namespace {

// Checks the registry through its public calls: tables are registered under a name, DosLoadModule
// turns a name into a handle, and Os2QueryModuleResources turns the handle back into a table. The
// two empty tables count only by their addresses, which tell the program's resources from a
// library's. Nothing here takes a registration back, so each test uses a module name of its own.
const RESOURCETABLE kProgramResources = {};
const RESOURCETABLE kLibraryResources = {};

TEST(Modules, RegisteredModulesAreFoundByNameAnyCase)
{
    Os2RegisterModule(nullptr, &kProgramResources, TRUE);
    Os2RegisterModule("MYLIB", &kLibraryResources, FALSE);
    // Handle 0 answers for the program, which was registered with a null name.
    EXPECT_EQ(Os2QueryModuleResources(0), &kProgramResources);
    for (const char *name : {"MYLIB", "mylib", "MyLib"}) {
        std::string copy = name;
        HMODULE hmod = 0;
        char fail[16] = "untouched";
        ASSERT_EQ(DosLoadModule(fail, sizeof fail, copy.data(), &hmod), NO_ERROR) << name;
        EXPECT_NE(hmod, 0u) << name;
        EXPECT_EQ(Os2QueryModuleResources(hmod), &kLibraryResources) << name;
        // A load that succeeds must leave the fail buffer alone.
        EXPECT_STREQ(fail, "untouched") << name;
        EXPECT_EQ(DosFreeModule(hmod), NO_ERROR) << name;
    }
    EXPECT_EQ(Os2QueryModuleResources(12345), nullptr);
    EXPECT_EQ(DosFreeModule(12345), ERROR_INVALID_HANDLE);
}

TEST(Modules, RegisteringAgainKeepsTheHandle)
{
    const RESOURCETABLE second = {};
    Os2RegisterModule("AGAIN", &kLibraryResources, FALSE);
    std::string name = "AGAIN";
    HMODULE first = 0, later = 0;
    ASSERT_EQ(DosLoadModule(nullptr, 0, name.data(), &first), NO_ERROR);
    // The other case must reach the same entry, so the handle taken before now leads to the second
    // table.
    Os2RegisterModule("again", &second, FALSE);
    ASSERT_EQ(DosLoadModule(nullptr, 0, name.data(), &later), NO_ERROR);
    EXPECT_EQ(later, first);
    EXPECT_EQ(Os2QueryModuleResources(first), &second);
}

TEST(Modules, LibraryIsLoadedFromBesideTheProgram)
{
    // No test registers this name, so the load has to find a library; icon 7 shows that the table
    // is that library's.
    std::string name = "cptestmod";
    HMODULE hmod = 0;
    ASSERT_EQ(DosLoadModule(nullptr, 0, name.data(), &hmod), NO_ERROR);
    EXPECT_NE(hmod, 0u);
    auto *table = static_cast<const RESOURCETABLE *>(Os2QueryModuleResources(hmod));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->cIcons, 1);
    EXPECT_EQ(table->pIcons[0].id, 7);
}

TEST(Modules, MissingModuleNamesItselfInTheFailBuffer)
{
    const std::string name = "NOSUCHMOD";
    struct Row {
        const char *name;
        USHORT size;
        const char *expected;
    };
    // NOSUCHMOD has nine characters: 10 bytes hold it with its terminator, 9 cut it to eight
    // characters, and 1 leaves room for the terminator alone.
    const Row rows[] = {
        {"large", 32, "NOSUCHMOD"},
        {"exactly enough", 10, "NOSUCHMOD"},
        {"one too small", 9, "NOSUCHMO"},
        {"one byte", 1, ""},
    };
    for (const Row &row : rows) {
        testsupport::GuardedBuffer fail(40);
        std::string copy = name;
        // 99 is a marker: a failed load must not write the handle.
        HMODULE hmod = 99;
        EXPECT_EQ(DosLoadModule(fail.data(), row.size, copy.data(), &hmod), ERROR_MOD_NOT_FOUND) << row.name;
        EXPECT_EQ(hmod, 99u) << row.name;
        EXPECT_STREQ(fail.data(), row.expected) << row.name;
        EXPECT_EQ(fail[row.size], testsupport::kSentinel) << row.name;
    }
    char fail[4] = "abc";
    std::string copy = name;
    HMODULE hmod;
    // With size 0 not even a terminator may be written.
    EXPECT_EQ(DosLoadModule(fail, 0, copy.data(), &hmod), ERROR_MOD_NOT_FOUND);
    EXPECT_STREQ(fail, "abc");
}

}  // namespace
