/*
 * Checks ResolvedPath and IsInsideFolder. ResolvedPath maps a Windows-style name to a native path,
 * then resolves ".", ".." and symbolic links. IsInsideFolder tells whether a resolved path lies
 * under a folder. The fixture maps a UNC share onto a temp folder holding one link to /etc and one
 * to a folder outside the share.
 */
#include "platform/fs/path_map.h"
#include "platform/fs/path_resolve.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

using testsupport::TempDir;

// Where names lead once ".." and links are resolved, and whether that lies
// inside a folder.
TEST(PathResolve, ResolvesDotsLinksAndMappedNames)
{
    TempDir dir;
    // The temp folder may itself sit behind a link, and expected results are fully canonical, so
    // the root is canonicalised first.
    const std::string root = std::filesystem::canonical(dir.Path()).string();
    ASSERT_EQ(mkdir((dir / "share").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "share/clips").c_str(), 0755), 0);
    ASSERT_EQ(symlink("/etc", (dir / "share/etc-link").c_str()), 0);
    // A link to a folder outside: its ".." is the outside folder's parent.
    ASSERT_EQ(mkdir((dir / "outside").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "outside/sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink((dir / "outside/sub").c_str(), (dir / "share/lnk").c_str()), 0);
    fsys::SetPathMappings({{"\\\\server\\share", dir / "share"}});
    const std::string etcHostname = std::filesystem::weakly_canonical("/etc/hostname").string();
    struct Case
    {
        std::string name;
        std::string resolved;
        bool inside;
    };
    // Eight ".." steps climb past the share to /etc. In "lnk\\..", the ".." is taken after
    // following the link, so it lands in outside rather than share. A missing folder still lets
    // ".." apply by name, giving root/x.mpg.
    const Case cases[] = {
        {"\\\\server\\share\\clips\\a.mpg", root + "/share/clips/a.mpg", true},
        {"\\\\server\\share\\clips\\..\\b.mpg", root + "/share/b.mpg", true},
        {"\\\\server\\share\\..\\..\\..\\..\\..\\..\\..\\..\\etc\\hostname", etcHostname, false},
        {"\\\\server\\share\\etc-link\\hostname", etcHostname, false},
        {"\\\\server\\share\\lnk\\..\\secret.mpg", root + "/outside/secret.mpg", false},
        {dir / "share/lnk/../secret.mpg", root + "/outside/secret.mpg", false},
        {"\\\\server\\share\\missing\\..\\..\\x.mpg", root + "/x.mpg", false},
        {dir / "share/./clips//c.mpg", root + "/share/clips/c.mpg", true},
        {"/etc/os-release", std::filesystem::weakly_canonical("/etc/os-release").string(), false},
        {"\\\\server\\share", root + "/share", true},
    };
    for (const Case& c : cases)
    {
        const std::string resolved = fsys::ResolvedPath(c.name);
        EXPECT_EQ(resolved, c.resolved) << c.name;
        // Inside-ness is judged on the resolved path, so names that only look as if they sit under
        // the share are reported as outside.
        EXPECT_EQ(fsys::IsInsideFolder(resolved, dir / "share"), c.inside) << c.name;
    }
    // An unmapped share leads nowhere; a folder of the same prefix is not inside.
    EXPECT_EQ(fsys::ResolvedPath("\\\\other\\share\\a.mpg"), "");
    EXPECT_FALSE(fsys::IsInsideFolder(root + "/share-other/a.mpg", dir / "share"));
    // Relative names start at the working folder.
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(fsys::ResolvedPath("Cardovelline.ini"), std::filesystem::weakly_canonical(cwd + "/Cardovelline.ini").string());
    fsys::SetPathMappings({});
}
