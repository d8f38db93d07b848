/*
 * Checks how CCardovellineApp::StartUp reads, normalises and writes back the settings file in the
 * working folder, and what it builds from that file. Each test points a WorkingFolder at a fresh
 * TempDir and may seed Cardovelline.ini first. It then runs StartUp and compares the file's text,
 * the app's members and the folders on disk. The golden defaults text lists every section and key
 * in write-back order, with HOME standing for the working folder until Replace substitutes it.
 * Free helpers are tested alongside: ParseGraphToUse, BoardIndexFromArguments, ToNativePath, and
 * FolderCacheSaveSetting, which passes the loaded settings to an audio header cache.
 */
#include "core/cardovelline_app.h"
#include "queue/copy_job.h"

#include "engines/media_graph/video_window.h"
#include "engines/media_info/audio_file_header_cache.h"
#include "platform/fs/path_map.h"
#include "support/temp_dir.h"
#include "support/working_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WorkingFolder;
using testsupport::WriteFile;

namespace
{
// Replaces every occurrence and resumes the search just past the inserted text, so a replacement
// that itself contains the searched text is not rescanned. For example, HOME/Log with HOME
// replaced by /tmp/d gives /tmp/d/Log.
std::string Replace(std::string s, const std::string& from, const std::string& to)
{
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
    return s;
}

// Every section and key, in order, with its default ("HOME/" is the working folder).
const char* const kGoldenDefaults = R"([Socket Info]
ThisPCsIP=127.0.0.1
IncomingIP=127.0.0.1
IncomingPort=60100

[Cardovelline]
LocalFileCachePath=HOME/LocalFileCache
BackupFilePath=
BackupPathEnable=No
SpawnAllowed=
AllowDiagnosticSending=No
SinglePCDebugMode=No
TitleBarText=Cardovelline Video Play-Out Server - Cardovelline Broadcast Systems
GraphToUse=Generic
DeckLinkPlayVideoDevice=0
DeckLinkPlayAudioDevice=0
DeckLinkRecordVideoDevice=0
DeckLinkRecordAudioDevice=0
CaptureFileType=Uncompressed
Volume=1000
Balance=100
AppLeft=100
AppTop=100
MainDlgToUse=0
DelayAfterStopInMS=100

[VideoWindow]
Top=0
Left=1280
Bottom=1024
Right=2560

[Log]
Enable=No
Path=HOME/Log
TechLogEnable=No
LogCopyCommands=No

[Cache]
MaxCacheAgeInHours=26
UseLocalCache=No

[Stradis]
StradisBoardNumber=1
Video Standard Comment1=Video Standard should default to "NTSC" for SD, and to "1080I_29_97_RGBHV" for HD.
Video Standard=Auto
Enable Closed Captioning=Yes

[Vela]
VelaBoardNumber=1

[Volume]
Volume=100
Balance=100
Enable Volume Window=No
Left=100
Top=100

[Stradis Display Settings]
Gain=1.0
Brightness=0.0
Saturation=1.0
Gamma=1.0
Hue=0.0
ActivateGenLock=Yes
MonitorType16_9=No
Horz Timing In Ns=0
Chroma Phase In Degrees=0.0

[Marex Settings]
Marex Enable=No

[KickOff]
Delay-In-Seconds=0
Timeout-In-Seconds=30
Fatal-Error-Timeout-In-Minutes=30
)";
} // namespace

// With no settings file, StartUp writes every default and creates the folders; a second run over
// that file must then reproduce it byte for byte.
TEST(AppSettings, EmptyFolderGetsEveryKeyWithItsDefaultAndTheFolders)
{
    TempDir dir;
    WorkingFolder wf(dir.Path());
    CCardovellineApp app;
    ASSERT_TRUE(app.StartUp({}));
    // The whole file must match once HOME is replaced by the temporary folder path, including
    // section order and the blank lines between sections.
    EXPECT_EQ(ReadFile(dir / "Cardovelline.ini"), Replace(kGoldenDefaults, "HOME", dir.Path()));
    struct stat st{};
    ASSERT_EQ(::stat((dir / "Cardovelline.ini").c_str(), &st), 0);
    // The settings file is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "LocalFileCache"));
    // The cache and the logs are closed to other users.
    for (const char* folder : {"LocalFileCache", "Log"})
    {
        ASSERT_EQ(::stat((dir / folder).c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0007, 0u) << folder;
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Log"));
    // Folder members end with a slash even though the file stores them without one.
    EXPECT_EQ(app.m_strHomeFolder, dir.Path() + "/");
    EXPECT_EQ(app.m_strLocalFileCachePath, dir.Path() + "/LocalFileCache/");
    EXPECT_EQ(app.m_strLogPath, dir.Path() + "/Log/");
    EXPECT_EQ(app.m_nVolume, 100); // [Volume] replaces [Cardovelline]
    // The exit password has a built-in default even though no key for it appears in the golden
    // file.
    EXPECT_EQ(app.m_strExitPassword, "plim");
    EXPECT_EQ(app.m_eGraphType, GRAPH_GENERIC);
    // With Video Standard=Auto the numeric standard stays at -1.
    EXPECT_EQ(app.m_nStradisVideoStandard, -1);
    // The default KickOff delay of 0 leaves the watchdog unbound.
    EXPECT_FALSE(app.m_bWatchdogBound);

    // A second run over its own file changes nothing.
    std::string first = ReadFile(dir / "Cardovelline.ini");
    CCardovellineApp again;
    ASSERT_TRUE(again.StartUp({}));
    EXPECT_EQ(ReadFile(dir / "Cardovelline.ini"), first);
}

// A CR LF file with odd key case, padding, quotes, comments and invalid values is read leniently.
// It is rewritten with canonical key names and values, while its comments, section header spelling
// and line endings stay.
TEST(AppSettings, HandEditedWindowsFileIsNormalisedAndKeepsItsComments)
{
    TempDir dir;
    WorkingFolder wf(dir.Path());
    const std::string handEdited = "; Cardovelline settings, edited by hand\r\n"
                                   "[SOCKET INFO]\r\n"
                                   "thispcsip = \"0.0.0.0\"\r\n"
                                   "; the port the automation uses\r\n"
                                   "IncomingPort=  60200  \r\n"
                                   "[cardovelline]\r\n"
                                   "graphtouse=bogus\r\n"
                                   "CaptureFileType=mpeg\r\n"
                                   "LocalFileCachePath=Cache\\Clips\r\n"
                                   "Volume=1000\r\n"
                                   "EasyExit=yes\r\n"
                                   "ExitPassword=Secret Word\r\n"
                                   "[Stradis]\r\n"
                                   "StradisBoardNumber=2\r\n"
                                   "Video Standard=1080p_50_00_rgb\r\n"
                                   "[Volume]\r\n"
                                   "Volume=50\r\n"
                                   "[Log]\r\n"
                                   "Path=/dev/null/cannot\r\n";
    WriteFile(dir / "Cardovelline.ini", handEdited);
    CCardovellineApp app;
    // The argument asks for board 4, but the file's board number 2 takes precedence, giving index
    // 2 - 1 = 1.
    ASSERT_TRUE(app.StartUp({"StradisBoardNumber4"}));
    std::string after = ReadFile(dir / "Cardovelline.ini");

    // Surrounding quotes and spaces are stripped from values.
    EXPECT_EQ(app.m_strThisPCsIP, "0.0.0.0");
    EXPECT_EQ(app.m_strIncomingPort, "60200");
    // An unknown graph name falls back to the generic graph.
    EXPECT_EQ(app.m_eGraphType, GRAPH_GENERIC);
    // mpeg matches the MPEG capture type case-insensitively, and that type's index is 1.
    EXPECT_EQ(app.m_nCaptureFileType, 1);
    EXPECT_EQ(app.m_nVolume, 50);
    EXPECT_TRUE(app.m_bEasyExit);
    EXPECT_EQ(app.m_strExitPassword, "Secret Word");
    EXPECT_EQ(app.m_nStradisBoardIndex, 1); // the setting replaces the argument
    // The video standard text is turned into a numeric code, while the file keeps the text as
    // written.
    EXPECT_EQ(app.m_nStradisVideoStandard, 0x2207);
    // A relative cache path keeps its backslashes in the member and gains a trailing one. It is
    // created beneath the working folder as Cache/Clips.
    EXPECT_EQ(app.m_strLocalFileCachePath, "Cache\\Clips\\");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Cache/Clips"));

    // Each snippet must appear verbatim. The leading comment and the upper-case section header
    // survive, and key names take their canonical case. Values lose quotes and padding, graph and
    // capture names are rewritten canonically, and a section missing from the hand-edited file,
    // such as KickOff, is appended with CR LF endings.
    for (const char* line : {"; Cardovelline settings, edited by hand\r\n[SOCKET INFO]\r\nThisPCsIP=0.0.0.0\r\n",
                             "; the port the automation uses\r\nIncomingPort=60200\r\n", "GraphToUse=Generic\r\n",
                             "CaptureFileType=MPEG\r\n", "LocalFileCachePath=Cache\\Clips\r\n",
                             "Video Standard=1080p_50_00_rgb\r\n", "EasyExit=yes\r\n", "ExitPassword=Secret Word\r\n",
                             "[KickOff]\r\nDelay-In-Seconds=0\r\n"})
        EXPECT_NE(after.find(line), std::string::npos) << line;
    // No line may end with a doubled carriage return from adding CR to a line that already had
    // one.
    EXPECT_EQ(after.find("\r\r"), std::string::npos);
    // The built-in exit password is not written into a file that sets its own.
    EXPECT_EQ(after.find("plim"), std::string::npos);
    // Every newline, including those of appended defaults, must follow a carriage return. The file
    // starts with a comment character, so p - 1 always indexes a real character.
    for (size_t p = after.find('\n'); p != std::string::npos; p = after.find('\n', p + 1))
        ASSERT_EQ(after[p - 1], '\r') << "every line keeps CR LF";
}

// Each case writes a one-key LF file into a fresh folder, then checks that the key is written back
// directly under its section header with the normalised value.
TEST(AppSettings, NormalisationTable)
{
    struct Case
    {
        const char* section;
        const char* key;
        const char* value;
        const char* writtenBack;
    };
    // Graph names take canonical case, and an empty one becomes Generic. An unknown capture type
    // becomes Uncompressed. An unknown video standard becomes Auto, while a known one keeps its
    // own spelling. 007 is rewritten as the number 7. A Yes/No key keeps a value such as TRUE
    // exactly as written.
    const Case cases[] = {
        {"Cardovelline", "GraphToUse", "stradis", "Stradis"},
        {"Cardovelline", "GraphToUse", "VELACINEVIEW2", "VelaCineView2"},
        {"Cardovelline", "GraphToUse", "", "Generic"},
        {"Cardovelline", "CaptureFileType", "MPEG2", "Uncompressed"},
        {"Stradis", "Video Standard", "Bogus", "Auto"},
        {"Stradis", "Video Standard", "ntsc", "ntsc"},
        {"Vela", "VelaBoardNumber", "007", "7"},
        {"Cardovelline", "BackupPathEnable", "TRUE", "TRUE"},
    };
    for (const Case& c : cases)
    {
        TempDir dir;
        WorkingFolder wf(dir.Path());
        // The file uses LF endings, and the expected text below checks that the written-back file
        // keeps them.
        WriteFile(dir / "Cardovelline.ini", std::string("[") + c.section + "]\n" + c.key + "=" + c.value + "\n");
        CCardovellineApp app;
        ASSERT_TRUE(app.StartUp({}));
        std::string want = std::string(c.key) + "=" + c.writtenBack + "\n";
        EXPECT_NE(ReadFile(dir / "Cardovelline.ini").find("[" + std::string(c.section) + "]\n" + want),
                  std::string::npos)
            << c.key << "=" << c.value;
    }
}

// ParseGraphToUse matches names case-insensitively. An unknown name gives the generic type in the
// media graph family, none gives no graph and no family, and one board kind reports a family that
// is not measured.
TEST(AppSettings, GraphKindsAndFamilies)
{
    const std::tuple<const char*, GraphType, GraphFamily> cases[] = {
        {"Generic", GRAPH_GENERIC, GRAPH_FAMILY_MEDIA_GRAPH},
        {"decklink", GRAPH_DECKLINK, GRAPH_FAMILY_MEDIA_GRAPH},
        {"Stradis", GRAPH_STRADIS, GRAPH_FAMILY_STRADIS},
        {"VelaCineView2", GRAPH_VELA_CINEVIEW2, GRAPH_FAMILY_NOT_MEASURED},
        {"VelaArgus250", GRAPH_VELA_ARGUS250, GRAPH_FAMILY_MEDIA_GRAPH},
        {"none", GRAPH_NONE, GRAPH_FAMILY_NONE},
        {"bogus", GRAPH_GENERIC, GRAPH_FAMILY_MEDIA_GRAPH},
    };
    for (const auto& [text, type, family] : cases)
    {
        GraphChoice c = ParseGraphToUse(text);
        EXPECT_EQ(c.eType, type) << text;
        EXPECT_EQ(c.eFamily, family) << text;
    }
}

// Drive letters listed under Path Mapping are translated when folders are created, yet members
// keep the drive-letter spelling with a trailing backslash.
TEST(AppSettings, PathMappingAppliesToTheFolders)
{
    TempDir dir;
    WorkingFolder wf(dir.Path());
    std::filesystem::create_directory(dir / "drive-d"); // the mapped drive exists, its folders not yet
    WriteFile(dir / "Cardovelline.ini", "[Path Mapping]\nD:=" + dir.Path() + "/drive-d\n[Cardovelline]\n"
                                        "LocalFileCachePath=D:\\Cache\n" + "BackupFilePath=E:\\Unmapped\n");
    CCardovellineApp app;
    ASSERT_TRUE(app.StartUp({}));
    // The cache folder is created under the mapped directory rather than as a literal D: folder.
    EXPECT_TRUE(std::filesystem::is_directory(dir / "drive-d/Cache"));
    EXPECT_EQ(app.m_strLocalFileCachePath, "D:\\Cache\\");
    // ToNativePath swaps the drive for its mapping and turns the remaining backslashes into
    // slashes.
    EXPECT_EQ(fsys::ToNativePath("D:\\Cache\\a.mpg"), dir.Path() + "/drive-d/Cache/a.mpg");
    // A drive with no mapping is kept as written and still gains its trailing backslash.
    EXPECT_EQ(app.m_strBackupFilePath, "E:\\Unmapped\\");
}

// The argument's trailing digit is matched case-insensitively and reduced by one: 3 gives 2 and 2
// gives 1. 0 gives 0 rather than -1, and 9 is capped at 5. A missing digit or any other argument
// gives -1.
TEST(AppSettings, BoardIndexFromArguments)
{
    const std::pair<const char*, int> cases[] = {{"StradisBoardNumber3", 2}, {"StradisBoardNumber9", 5},
                                                 {"StradisBoardNumber0", 0}, {"stradisboardnumber2", 1},
                                                 {"StradisBoardNumber", -1}, {"Other", -1}};
    for (const auto& [arg, index] : cases)
        EXPECT_EQ(CCardovellineApp::BoardIndexFromArguments({arg}), index) << arg;
}

// SaveWindowPosition ignores calls until the main window is marked positioned. After that it
// accepts positions within bounds and writes them to the file at once.
TEST(AppSettings, WindowPositionSavedOnlyWithinBounds)
{
    TempDir dir;
    WorkingFolder wf(dir.Path());
    CCardovellineApp app;
    ASSERT_TRUE(app.StartUp({}));
    app.SaveWindowPosition(300, 400); // not yet positioned: ignored
    EXPECT_EQ(app.m_nAppLeft, 100);
    app.m_bMainWindowPositioned = true;
    // A left of -1000 and a top of 2500 both lie within bounds, so the pair is taken.
    app.SaveWindowPosition(-1000, 2500);
    EXPECT_EQ(app.m_nAppLeft, -1000);
    // A left of 2600 and a top of -1001 each fall outside the bounds, so neither call changes the
    // saved pair.
    app.SaveWindowPosition(2600, 10);
    app.SaveWindowPosition(10, -1001);
    EXPECT_EQ(app.m_nAppLeft, -1000);
    EXPECT_EQ(app.m_nAppTop, 2500);
    std::string ini = ReadFile(dir / "Cardovelline.ini");
    // AppLeft and AppTop stay adjacent in the written file.
    EXPECT_NE(ini.find("AppLeft=-1000\nAppTop=2500\n"), std::string::npos);
}

// The working folder is more than 300 characters deep, and the settings path and the cache folder
// are built from the whole of it.
TEST(AppSettings, AWorkingFolderOfAnyLengthIsUsedWhole)
{
    TempDir dir;
    std::string deep = dir.Path();
    for (int i = 0; deep.size() < 300; ++i)
        deep += "/a-rather-long-folder-name-" + std::to_string(i);
    std::filesystem::create_directories(deep);
    WorkingFolder wf(deep);
    CCardovellineApp app;
    ASSERT_TRUE(app.StartUp({}));
    EXPECT_EQ(app.m_strIniFile, deep + "/Cardovelline.ini");
    EXPECT_TRUE(std::filesystem::exists(deep + "/Cardovelline.ini"));
    EXPECT_TRUE(std::filesystem::is_directory(deep + "/LocalFileCache"));
}

// StartUp creates the background video window only for the two media graph kinds listed, taking
// its rectangle from the VideoWindow section.
TEST(AppSettings, BackgroundVideoWindowOnlyForTheMediaGraphKinds)
{
    const std::pair<const char*, bool> cases[] = {
        {"Generic", true}, {"DeckLink", true}, {"Stradis", false}, {"VelaCineView2", false}, {"None", false}};
    for (const auto& [graph, made] : cases)
    {
        TempDir dir;
        WorkingFolder wf(dir.Path());
        WriteFile(dir / "Cardovelline.ini", std::string("[Cardovelline]\nGraphToUse=") + graph +
                                                "\n[VideoWindow]\nLeft=10\nTop=20\nRight=330\nBottom=260\n");
        CCardovellineApp app;
        ASSERT_TRUE(app.StartUp({}));
        ASSERT_EQ(app.m_pBackgroundVideoWindow != nullptr, made) << graph;
        if (!made)
            continue;
        EXPECT_EQ(app.m_pBackgroundVideoWindow->Title(), "Background Video Window");
        EXPECT_TRUE(app.m_pBackgroundVideoWindow->IsWindowVisible());
        // The width is Right minus Left: 330 - 10 = 320.
        EXPECT_EQ(app.m_pBackgroundVideoWindow->WindowRect().Width(), 320);
        EXPECT_EQ(app.m_rcBackgroundVideoWindow.nBottom, 260);
    }
}

// What a killed server left half-written goes at the next start: the
// temporary of an interrupted settings write-back and the cache temporaries
// of copies; files that merely look alike stay.
TEST(AppSettings, StartUpRemovesWhatAKilledServerLeftHalfWritten)
{
    TempDir dir;
    WorkingFolder wf(dir.Path());
    std::filesystem::create_directories(dir / "LocalFileCache");
    // The first name is the settings file name with .tmp and a suffix, as a write-back leaves it;
    // the second is the name CopyTempNameFor gives a copy's temporary.
    const std::string leftovers[] = {dir / "Cardovelline.ini.tmpAb12Cd",
                                     CopyTempNameFor(dir / "LocalFileCache/clip.mpg")};
    // These share only a prefix or a similar shape with the temporaries, and must survive.
    const std::string keep[] = {dir / "Cardovelline.ini.tmp-notes.txt", dir / "LocalFileCache/~copying.clip.mpg.part",
                                dir / "LocalFileCache/clip.mpg"};
    for (const std::string& name : leftovers)
        WriteFile(name, "half");
    for (const std::string& name : keep)
        WriteFile(name, "keep");
    CCardovellineApp app;
    ASSERT_TRUE(app.StartUp({}));
    for (const std::string& name : leftovers)
        EXPECT_FALSE(std::filesystem::exists(name)) << name;
    for (const std::string& name : keep)
        EXPECT_TRUE(std::filesystem::exists(name)) << name;
}

// Whether the audio header cache reads a folder's saved index follows SaveFolderCacheToDisk in the
// Cache section of the loaded settings.
TEST(AppSettings, FolderHeaderCacheFollowsTheSettingsFile)
{
    TempDir dir;
    WorkingFolder wf(dir.Path());
    std::filesystem::create_directory(dir / "clips");
    // One index record: a clip path and nothing else.
    const std::string path = dir / "clips/a.mp4";
    // The record holds two zero bytes, then the path length plus one (for its terminating NUL) as
    // a single byte, a zero byte, and finally the path with its NUL.
    std::string record = std::string("\0\0", 2) + char(path.size() + 1) + '\0' + path + '\0';
    // The record is then prefixed by its own length in one byte, followed by three zero bytes.
    record = char(record.size()) + std::string(3, '\0') + record;
    WriteFile(dir / "clips/$Cache.idx", record);

    {
        CCardovellineApp app;
        ASSERT_TRUE(app.StartUp({}));
        // The app's settings cache points at the file StartUp wrote.
        EXPECT_EQ(app.m_IniCache.DefaultFile(), dir / "Cardovelline.ini");
        CAudioFileHeaderCache cache(FolderCacheSaveSetting(app.m_IniCache)); // off unless the station turns it on
        cache.LoadFolder(dir / "clips");
        // With the setting off, the saved index is not read, so the folder has no headers.
        EXPECT_EQ(cache.HeaderCount(dir / "clips"), 0u);
    }
    // Appending the key to the written file turns index loading on for the next StartUp.
    WriteFile(dir / "Cardovelline.ini",
              ReadFile(dir / "Cardovelline.ini") + "[Cache]\nSaveFolderCacheToDisk=Yes\n");
    CCardovellineApp app;
    ASSERT_TRUE(app.StartUp({}));
    CAudioFileHeaderCache cache(FolderCacheSaveSetting(app.m_IniCache));
    cache.LoadFolder(dir / "clips");
    // The single record in the index is loaded.
    EXPECT_EQ(cache.HeaderCount(dir / "clips"), 1u);
}
