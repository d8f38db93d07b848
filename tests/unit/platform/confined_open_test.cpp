/*
 * Tests confinement of opens to a folder. OpenBeneath and OpenBeneathByWalk must agree on one
 * table of names relative to a descriptor of share/. OpenInsideFolders must resolve client names
 * through the path mapping and accept only files inside the listed folders. CreateLockedFile and
 * RemoveUnlockedFile must keep a locked temporary until its holder lets go. Refusals are told by
 * errno, with fsys::kOutsideFolders for escapes and fsys::kNotRegularFile for files that are not
 * regular.
 */
#include "platform/fs/confined_open.h"
#include "platform/fs/file.h"
#include "platform/fs/locked_file.h"
#include "platform/fs/path_map.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::TempDir;

namespace
{
// Reads until read returns 0 or -1 and gives back what came before, so an error ends the text just
// as end of file does.
std::string ReadAll(int fd)
{
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    return text;
}

// share/ with a clip, a folder, a FIFO and links of every kind; outside/ beside it.
struct ConfinedTree
{
    TempDir dir;
    // Each link tests one way out. lnk is absolute into outside/, up-lnk climbs with "..",
    // abs-file-lnk names the outside file directly, and proc-lnk goes through /proc to the working
    // folder. rel-lnk and rel-file-lnk stay inside.
    ConfinedTree()
    {
        for (const char* folder : {"share", "share/sub", "outside", "outside/sub"})
            mkdir((dir / folder).c_str(), 0755);
        testsupport::WriteFile(dir / "share/a.mpg", "inside");
        testsupport::WriteFile(dir / "outside/secret.mpg", "outside");
        mkfifo((dir / "share/fifo.mpg").c_str(), 0600);
        symlink((dir / "outside/sub").c_str(), (dir / "share/lnk").c_str());
        symlink("sub", (dir / "share/rel-lnk").c_str());
        symlink("../outside", (dir / "share/up-lnk").c_str());
        symlink((dir / "outside/secret.mpg").c_str(), (dir / "share/abs-file-lnk").c_str());
        symlink("a.mpg", (dir / "share/rel-file-lnk").c_str());
        symlink("/proc/self/cwd", (dir / "share/proc-lnk").c_str());
    }
};

using OpenFn = int (*)(int, const std::string&, fsys::ConfinedKind);
} // namespace

// Names opened beneath a folder, by openat2 and by the component walk alike:
// what stays inside opens (and reads the inside file), what leaves it by a
// "..", an absolute link or a link whose ".." lies outside is refused.
TEST(ConfinedOpen, BeneathAFolderByOpenat2AndByWalk)
{
    ConfinedTree tree;
    // O_PATH gives a descriptor good only as a base for the *at calls, which is all both open
    // functions take from root.
    const int root = open((tree.dir / "share").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(root, 0);
    using fsys::ConfinedKind;
    struct Case
    {
        const char* name;
        ConfinedKind kind;
        int error; // 0: opens
    };
    // "lnk/../secret.mpg" shows ".." is applied after following the link. lnk is outside/sub,
    // whose parent holds secret.mpg, so the name is refused rather than read as share/secret.mpg.
    // The empty name with Folder opens root itself.
    const Case cases[] = {
        {"a.mpg", ConfinedKind::ReadFile, 0},
        {"sub/../a.mpg", ConfinedKind::ReadFile, 0},
        {"./sub//../a.mpg", ConfinedKind::ReadFile, 0},
        {"rel-lnk/../a.mpg", ConfinedKind::ReadFile, 0},
        {"rel-file-lnk", ConfinedKind::ReadFile, 0},
        {"lnk/../secret.mpg", ConfinedKind::ReadFile, fsys::kOutsideFolders},
        {"../outside/secret.mpg", ConfinedKind::ReadFile, fsys::kOutsideFolders},
        {"sub/../../outside/secret.mpg", ConfinedKind::ReadFile, fsys::kOutsideFolders},
        {"up-lnk/secret.mpg", ConfinedKind::ReadFile, fsys::kOutsideFolders},
        {"abs-file-lnk", ConfinedKind::ReadFile, fsys::kOutsideFolders},
        {"proc-lnk/x", ConfinedKind::ReadFile, fsys::kOutsideFolders},
        {"fifo.mpg", ConfinedKind::ReadFile, fsys::kNotRegularFile},
        {"sub", ConfinedKind::ReadFile, EISDIR},
        {"missing.mpg", ConfinedKind::ReadFile, ENOENT},
        {"sub", ConfinedKind::Folder, 0},
        {"", ConfinedKind::Folder, 0},
        {"lnk", ConfinedKind::Folder, fsys::kOutsideFolders},
        {"a.mpg", ConfinedKind::Folder, ENOTDIR},
    };
    // The loop variable open hides ::open, so each call below goes to the function under test, and
    // the whole table runs once per implementation.
    for (OpenFn open : {&fsys::OpenBeneath, &fsys::OpenBeneathByWalk})
        for (const Case& c : cases)
        {
            const char* how = open == &fsys::OpenBeneath ? "openat2" : "walk";
            // Cleared so that the errno checked for a refusal is the one this call set.
            errno = 0;
            const int fd = open(root, c.name, c.kind);
            if (c.error != 0)
            {
                EXPECT_EQ(fd, -1) << how << " " << c.name;
                EXPECT_EQ(errno, c.error) << how << " " << c.name;
                continue;
            }
            ASSERT_GE(fd, 0) << how << " " << c.name << ": " << fsys::ErrorText(errno);
            // Folder cases need only a descriptor. File cases read "inside" to prove the name
            // reached share/a.mpg and not the outside file.
            if (c.kind == ConfinedKind::ReadFile)
            {
                EXPECT_EQ(ReadAll(fd), "inside") << how << " " << c.name;
            }
            ::close(fd);
        }
    ::close(root);
}

// A client's name in both forms, inside the mapped folders or not; the held
// descriptor's /proc path reads the file that was checked.
TEST(ConfinedOpen, ClientNamesInsideMappedFolders)
{
    ConfinedTree tree;
    // Maps the UNC prefix onto share/, so the backslash names resolve there. "\\\\other\\share"
    // has no mapping and ends in ENOENT, not a confinement refusal.
    fsys::SetPathMappings({{"\\\\server\\share", tree.dir / "share"}});
    const std::vector<std::string> folders{tree.dir / "share"};
    struct Case
    {
        std::string name;
        int error;
    };
    // share-other begins with the same characters as share, yet it is refused as outside rather
    // than reported missing.
    const Case cases[] = {
        {"\\\\server\\share\\a.mpg", 0},
        {tree.dir / "share/a.mpg", 0},
        {tree.dir / "share/sub/../a.mpg", 0},
        {"\\\\server\\share\\lnk\\..\\secret.mpg", fsys::kOutsideFolders},
        {tree.dir / "share/lnk/../secret.mpg", fsys::kOutsideFolders},
        {"\\\\server\\share\\..\\outside\\secret.mpg", fsys::kOutsideFolders},
        {tree.dir / "outside/secret.mpg", fsys::kOutsideFolders},
        {tree.dir / "share-other/a.mpg", fsys::kOutsideFolders},
        {"\\\\other\\share\\a.mpg", ENOENT},
        {"\\\\server\\share\\missing.mpg", ENOENT},
    };
    for (const Case& c : cases)
    {
        fsys::HeldDescriptor held;
        int error = 0;
        const bool opened = fsys::OpenInsideFolders(c.name, folders, fsys::ConfinedKind::ReadFile, &held, &error);
        EXPECT_EQ(opened, c.error == 0) << c.name;
        if (!opened)
        {
            EXPECT_EQ(error, c.error) << c.name;
            continue;
        }
        // Reopening by held.Path() rather than by c.name reads through the descriptor that
        // OpenInsideFolders already checked.
        const int fd = open(held.Path().c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << held.Path();
        EXPECT_EQ(ReadAll(fd), "inside") << c.name;
        ::close(fd);
    }
    fsys::SetPathMappings({});
}

// A locked temporary survives another's clean-up; once its writer lets go, it goes.
TEST(LockedFile, RemovedOnlyOnceNobodyHoldsIt)
{
    TempDir dir;
    const std::string temp = dir / "~copying.0123456789abcdef.part";
    fsys::HeldDescriptor writer;
    ASSERT_TRUE(fsys::CreateLockedFile(temp, &writer));
    fsys::HeldDescriptor second;
    EXPECT_FALSE(fsys::CreateLockedFile(temp, &second));
    EXPECT_EQ(errno, EEXIST);
    // While writer's descriptor is open, a second creation fails with EEXIST and removal fails
    // with EWOULDBLOCK. Reset releases it, and removal then succeeds.
    EXPECT_FALSE(fsys::RemoveUnlockedFile(temp));
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_EQ(access(temp.c_str(), F_OK), 0);
    writer.Reset();
    EXPECT_TRUE(fsys::RemoveUnlockedFile(temp));
    EXPECT_NE(access(temp.c_str(), F_OK), 0);
    // A link planted at the name is never created through, and is removed itself.
    testsupport::WriteFile(dir / "victim", "keep");
    ASSERT_EQ(symlink((dir / "victim").c_str(), temp.c_str()), 0);
    EXPECT_FALSE(fsys::CreateLockedFile(temp, &writer));
    EXPECT_TRUE(fsys::RemoveUnlockedFile(temp));
    EXPECT_EQ(testsupport::ReadFile(dir / "victim"), "keep");
}
