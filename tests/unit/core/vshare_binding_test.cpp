/*
 * Checks that CVShareBinding binds the vShare library once per process and warns through its
 * message sink when the reported version is old. It also checks that CCardovellineApp binds the
 * library at start-up and closes it on shutdown. Environment variables steer the library:
 * VSHARE_STANDIN_LOG names a file where each call is logged in order, VSHARE_STANDIN_VERSION and
 * VSHARE_STANDIN_INIT set its replies, and CARDOVELLINE_LIB_DIR sets the folder it is loaded from.
 */
#include "core/cardovelline_app.h"
#include "core/vshare_binding.h"

#include "support/temp_dir.h"
#include "support/working_folder.h"

#include <cstdlib>
#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace
{
// Sets a variable for the test's scope, overwriting any earlier value, and unsets it on exit so no
// later test sees it.
struct Env
{
    const char* name;
    Env(const char* n, const std::string& v) : name(n) { ::setenv(n, v.c_str(), 1); }
    ~Env() { ::unsetenv(name); }
};

struct Messages
{
    std::vector<std::string> lines;
    // The sink keeps this object's address, so the Messages must outlive the binding it is given
    // to.
    CVShareBinding::MessageSink Sink()
    {
        return [this](const std::string& caption, const std::string& text) { lines.push_back(caption + "|" + text); };
    }
};
} // namespace

TEST(VShareBinding, BindsChecksTheVersionInitialisesAndCloses)
{
    TempDir dir;
    Env log("VSHARE_STANDIN_LOG", dir / "vshare.log");
    Messages m;
    CVShareBinding b(m.Sink());
    EXPECT_NE(b.LoadvShare() & 0xFF, 0);
    EXPECT_TRUE(m.lines.empty());
    b.Close();
    EXPECT_EQ(ReadFile(dir / "vshare.log"), "version\ninit\nclose\n");
}

TEST(VShareBinding, OldVersionWarnsAndGoesOn)
{
    Env version("VSHARE_STANDIN_VERSION", "4ff");
    Messages m;
    CVShareBinding b(m.Sink());
    EXPECT_NE(b.LoadvShare(), 0);
    ASSERT_EQ(m.lines.size(), 1u);
    EXPECT_EQ(m.lines[0], "vShare DLL|vShare installed on this computer is too old for this application. Version 4ff "
                          "and requires 500");
}

TEST(VShareBinding, MissingLibraryIsReportedOnce)
{
    TempDir empty;
    Env dirEnv("CARDOVELLINE_LIB_DIR", empty.Path());
    Messages m;
    CVShareBinding b(m.Sink());
    EXPECT_EQ(b.LoadvShare(), 0);
    EXPECT_EQ(b.LoadvShare(), 0); // binding is tried once per process
    ASSERT_EQ(m.lines.size(), 1u);
    EXPECT_EQ(m.lines[0], "vShare DLL|Error - Could not load libvshare.so");
}

TEST(VShareBinding, StartUpDisablesMarexWhenInitFails)
{
    TempDir dir;
    // Makes the temporary folder current, so the app reads the Cardovelline.ini written below.
    testsupport::WorkingFolder wf(dir.Path());
    Env init("VSHARE_STANDIN_INIT", "0");
    Env log("VSHARE_STANDIN_LOG", dir / "vshare.log");
    WriteFile(dir / "Cardovelline.ini", "[Marex Settings]\nMarex Enable=Yes\n");
    std::vector<std::string> shown;
    {
        CCardovellineApp app;
        app.SetMessageSink([&](const std::string& c, const std::string& t) { shown.push_back(c + "|" + t); });
        // StartUp still succeeds; the failed init only turns Marex off in memory, while the
        // settings file keeps "Yes".
        ASSERT_TRUE(app.StartUp({}));
        EXPECT_FALSE(app.m_bMarexEnable);
    }
    EXPECT_EQ(shown, std::vector<std::string>{
                         "ERROR|The Marex DLL is enabled,\nbut was not able to be initialized.\nIt will be disabled."});
    EXPECT_EQ(ReadFile(dir / "vshare.log"), "version\ninit\n"); // never closed: it never opened
    EXPECT_NE(ReadFile(dir / "Cardovelline.ini").find("Marex Enable=Yes"), std::string::npos);
}

TEST(VShareBinding, StartUpBindsAndShutdownCloses)
{
    TempDir dir;
    testsupport::WorkingFolder wf(dir.Path());
    Env log("VSHARE_STANDIN_LOG", dir / "vshare.log");
    WriteFile(dir / "Cardovelline.ini", "[Marex Settings]\nMarex Enable=Yes\n");
    {
        CCardovellineApp app;
        ASSERT_TRUE(app.StartUp({}));
        EXPECT_TRUE(app.m_bMarexEnable);
    }
    // Leaving the scope destroys the app, which closes the library it bound.
    EXPECT_EQ(ReadFile(dir / "vshare.log"), "version\ninit\nclose\n");
}
