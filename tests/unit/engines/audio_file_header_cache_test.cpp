// The per-folder header cache with its "$Cache.idx" index files, on real
// WAV clips and a real settings file.
#include "engines/media_info/audio_file_header_cache.h"

#include <gtest/gtest.h>

#include "core/ini_cache.h"
#include "engines/media_info/tagged_fields.h"
#include "platform/fs/file_ops.h"
#include "riff_builders.h"
#include "support/manual_clock.h"
#include "support/temp_dir.h"

using testsupport::ManualClock;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace
{
// A PCM WAV clip of 8-bit mono at 8000 samples per second: bytes / 8 ms long.
void WriteWav(const std::string& path, size_t dataBytes)
{
    // 800 bytes make 100 ms, 8000 make 1000 ms and 16000 make 2000 ms, the lengths the tests below
    // expect.
    WriteFile(path, riff::Riff("WAVE", riff::Chunk("fmt ", riff::PcmFormat(1, 8000, 8)) +
                                           riff::Chunk("data", std::string(dataBytes, '\x80'))));
}

// Each test gets its own temporary folder, holding a clips folder and a settings file path that
// CIniCache uses as its default.
class HeaderCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = m_dir / "clips";
        ASSERT_TRUE(fsys::MakeDirectory(m_folder));
        m_settings.SetDefaultFile(m_dir / "Cardovelline.ini");
    }
    // Writes the cache setting, then calls RemoveFile so the settings cache does not answer from
    // text it read before.
    void SaveToDisk(bool on)
    {
        WriteFile(m_dir / "Cardovelline.ini",
                  std::string("[Cache]\r\nSaveFolderCacheToDisk=") + (on ? "Yes" : "No") + "\r\n");
        m_settings.RemoveFile(m_dir / "Cardovelline.ini");
    }
    std::string Clip(const std::string& name) const { return m_folder + "/" + name; }
    std::string Index() const { return m_folder + "/$Cache.idx"; }

    TempDir m_dir;
    std::string m_folder;
    CIniCache m_settings;
};

// Frames fields as one index record: a 32-bit byte count followed by the fields.
std::string Record(const std::string& fields)
{
    std::string s;
    uint64_t pos = 0;
    tagged::Write32(s, pos, static_cast<uint32_t>(fields.size()));
    return s + fields;
}

// Builds one tagged text field with the tagged_fields writer.
std::string TextField(uint16_t tag, const std::string& text)
{
    std::string s;
    uint64_t pos = 0;
    tagged::WriteTaggedText(s, pos, tag, text);
    return s;
}
} // namespace

TEST_F(HeaderCacheTest, FolderSavedToTheIndexLoadsBackFieldForField)
{
    SaveToDisk(true);
    // Clips described by their sidecars (a WAV header without its sample
    // rate, which no record holds, is always compared with its file).
    const std::vector<std::string> clips = {Clip("a.mp4"), Clip("b.mp4"), Clip("B.mp4")};
    // Each clip gets a sidecar named after the clip without ".mp4": a.mp4 says 1000 ms, b.mp4 2000
    // and B.mp4 3000, with artists 0 to 2.
    for (size_t i = 0; i < clips.size(); ++i)
    {
        WriteFile(clips[i], "not read");
        WriteFile(clips[i].substr(0, clips[i].size() - 4) + ".mtx",
                  "LengthInMS=" + std::to_string(1000 * (i + 1)) + "\r\nArtist=artist " + std::to_string(i) +
                      "\r\nYear=2009\r\n");
    }

    CAudioFileHeaderCache first(FolderCacheSaveSetting(m_settings));
    std::vector<CAudioFileHeaderCache::HeaderPtr> headers;
    for (const std::string& c : clips)
    {
        headers.push_back(first.GetHeader(c, 60000, false));
        ASSERT_TRUE(headers.back());
    }
    // The returned headers are the cache's own objects. Edits made here are what SaveFolder
    // writes, as the field-for-field comparison after reloading shows.
    headers[1]->m_Texts[CAudioFileHeader::Description] = "second clip";
    headers[1]->m_ForeignCacheFields = {TextField(30, "kept")};
    EXPECT_EQ(first.HeaderCount(m_folder), 3u); // paths differing in case are separate
    EXPECT_TRUE(first.IsFolderDirty(m_folder));
    // Saving writes the index and clears the dirty mark that the lookups set.
    ASSERT_TRUE(first.SaveFolder(m_folder));
    EXPECT_FALSE(first.IsFolderDirty(m_folder));

    // The clips go: whatever the second cache knows comes from the index.
    for (const std::string& c : clips)
        ASSERT_TRUE(fsys::RemoveFile(c));
    CAudioFileHeaderCache second(FolderCacheSaveSetting(m_settings));
    // Loading fills the folder without marking it dirty.
    second.LoadFolder(m_folder);
    EXPECT_EQ(second.HeaderCount(m_folder), 3u);
    EXPECT_FALSE(second.IsFolderDirty(m_folder));
    for (size_t i = 0; i < clips.size(); ++i)
    {
        auto h = second.GetHeader(clips[i], 60000, false);
        ASSERT_TRUE(h) << clips[i];
        EXPECT_EQ(h->m_strFilePath, clips[i]);
        EXPECT_EQ(h->LengthInMS, headers[i]->LengthInMS);
        EXPECT_EQ(h->m_Texts, headers[i]->m_Texts);
        EXPECT_EQ(h->m_ForeignCacheFields, headers[i]->m_ForeignCacheFields);
    }
    // b.mp4 is the second clip, so its sidecar said 2000 ms; B.mp4, the third, carries "artist 2".
    EXPECT_EQ(second.GetHeader(clips[1], 60000, false)->LengthInMS, 2000);
    EXPECT_EQ(second.GetHeader(clips[2], 60000, false)->m_Texts[CAudioFileHeader::Artist], "artist 2");
}

TEST_F(HeaderCacheTest, SettingOffNeverLoadsAndSavingRemovesTheIndex)
{
    SaveToDisk(true);
    WriteWav(Clip("a.wav"), 800);
    {
        CAudioFileHeaderCache cache(FolderCacheSaveSetting(m_settings));
        cache.GetHeader(Clip("a.wav"), 60000, false);
        ASSERT_TRUE(cache.SaveFolder(m_folder));
    }
    ASSERT_TRUE(fsys::FileExists(Index()));

    // With the setting off, the folder is known after LoadFolder but holds no headers, although
    // the index exists. Saving it then deletes the index and still returns true, while saving a
    // folder never loaded returns false.
    SaveToDisk(false);
    CAudioFileHeaderCache cache(FolderCacheSaveSetting(m_settings));
    cache.LoadFolder(m_folder);
    EXPECT_TRUE(cache.HasFolder(m_folder));
    EXPECT_EQ(cache.HeaderCount(m_folder), 0u);
    EXPECT_TRUE(cache.SaveFolder(m_folder));
    EXPECT_FALSE(fsys::FileExists(Index()));
    EXPECT_FALSE(cache.SaveFolder(m_dir / "never asked for"));

    // Without the key at all the setting is off, and the key is added in memory.
    WriteFile(m_dir / "Cardovelline.ini", "[Cache]\r\n");
    m_settings.RemoveFile(m_dir / "Cardovelline.ini");
    CAudioFileHeaderCache fresh(FolderCacheSaveSetting(m_settings));
    fresh.LoadFolder(m_folder);
    EXPECT_EQ(m_settings.GetString("Cache", "SaveFolderCacheToDisk", "?", false), "No");
}

TEST_F(HeaderCacheTest, TruncatedAndCorruptIndexesKeepTheRecordsBeforeTheFault)
{
    SaveToDisk(true);
    // Tag 0 holds the clip path and tag 1 the description, as the lookup of b.wav at the end
    // shows.
    const std::string good = Record(TextField(0, Clip("a.wav")) + TextField(1, "first"));
    // Between b.wav's two known fields sits a raw field the cache does not know; it is kept
    // verbatim in m_ForeignCacheFields.
    const std::string withForeign = Record(TextField(0, Clip("b.wav")) +
                                           std::string("\x1e\x00\x05\x00"
                                                       "12345",
                                                       9) +
                                           TextField(1, "second"));
    struct Case
    {
        const char* name;
        std::string bytes;
        size_t headers;
    };
    // Reading stops at the first record whose length cannot be read or runs past the end of the
    // file, keeping the records before it. So a huge first length loses even the good record after
    // it. A record whose fields are cut short inside a correct length still counts and reading
    // goes on, giving 2.
    const Case cases[] = {
        {"two good records", good + withForeign, 2},
        {"record running past the end", good + withForeign.substr(0, withForeign.size() - 1), 1},
        {"length cut short", good + "\x05\x00", 1},
        {"huge length", std::string("\xff\xff\xff\xff", 4) + good, 0},
        {"empty file", "", 0},
        {"fields cut inside the record",
         Record(std::string("\x00\x00\x09\x00"
                            "abc",
                            7)) +
             good,
         2},
    };
    for (const Case& c : cases)
    {
        WriteFile(Index(), c.bytes);
        // A fresh cache is used per case, so no headers carry over.
        CAudioFileHeaderCache cache(FolderCacheSaveSetting(m_settings));
        cache.LoadFolder(m_folder);
        EXPECT_EQ(cache.HeaderCount(m_folder), c.headers) << c.name;
    }

    WriteFile(Index(), good + withForeign);
    CAudioFileHeaderCache cache(FolderCacheSaveSetting(m_settings));
    // There is no LoadFolder call here, so GetHeader reads the folder's index by itself. The WAV
    // is written before the lookup so the record has a file to be compared with. The description
    // and the unknown field from the index still come through.
    WriteWav(Clip("b.wav"), 800);
    auto b = cache.GetHeader(Clip("b.wav"), 60000, false);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->m_Texts[CAudioFileHeader::Description], "second");
    ASSERT_EQ(b->m_ForeignCacheFields.size(), 1u);
    EXPECT_EQ(b->m_ForeignCacheFields[0], std::string("\x1e\x00\x05\x00"
                                                      "12345",
                                                      9));
}

TEST_F(HeaderCacheTest, StaleHeadersAreComparedWithTheFileAndReadAgain)
{
    WriteWav(Clip("a.wav"), 8000);
    // A fixed modification time lets the rewrite below set a different one, 100 s later.
    ASSERT_TRUE(fsys::SetModificationTime(Clip("a.wav"), 1600000000));
    CAudioFileHeaderCache cache(FolderCacheSaveSetting(m_settings));
    auto first = cache.GetHeader(Clip("a.wav"), 5000, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->LengthInMS, 1000);

    // Marked stale, but the file is the one it describes: the same header.
    cache.MarkStale(Clip("a.wav"));
    EXPECT_EQ(cache.GetHeader(Clip("a.wav"), 5000, false), first);

    // The clip changes on disk: the stale header is read again into a new
    // object; the holder of the old one keeps it as it was.
    WriteWav(Clip("a.wav"), 16000);
    ASSERT_TRUE(fsys::SetModificationTime(Clip("a.wav"), 1600000100));
    cache.MarkStale(Clip("a.wav"));
    auto second = cache.GetHeader(Clip("a.wav"), 5000, false);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->LengthInMS, 2000);
    EXPECT_EQ(first->LengthInMS, 1000);

    // A clip that is gone: its stale header (still marked) is dropped, the
    // holder's stays.
    ASSERT_TRUE(fsys::RemoveFile(Clip("a.wav")));
    EXPECT_EQ(cache.GetHeader(Clip("a.wav"), 5000, false), nullptr);
    EXPECT_EQ(cache.HeaderCount(m_folder), 0u);
    EXPECT_EQ(second->LengthInMS, 2000);

    // A clip that cannot be read still gets a header the first time.
    auto missing = cache.GetHeader(Clip("none.wav"), 5000, false);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->LengthInMS, 0);
    cache.MarkFolderDirty(m_dir / "elsewhere/x.wav"); // a folder never asked for: nothing
    EXPECT_FALSE(cache.HasFolder(m_dir / "elsewhere"));
}

TEST_F(HeaderCacheTest, PurgeByAgeAndTimedFlushOfDirtyFolders)
{
    SaveToDisk(true);
    // The clock's first argument is the tick count GetTicks64 returns, so the cache starts at tick
    // 1000.
    ManualClock clock(1000, 1700000000);
    WriteWav(Clip("old.wav"), 800);
    WriteWav(Clip("new.wav"), 800);
    ASSERT_TRUE(fsys::MakeDirectory(m_dir / "other"));
    WriteWav(m_dir / "other/c.wav", 800);

    CAudioFileHeaderCache cache(FolderCacheSaveSetting(m_settings));
    auto old = cache.GetHeader(Clip("old.wav"), 60000, false);
    clock.Advance(100000);
    cache.GetHeader(Clip("new.wav"), 60000, false);
    cache.GetHeader(m_dir / "other/c.wav", 60000, false);
    // old.wav was read 100,000 ms ago, past the 50,000 ms limit, and goes. new.wav, read at the
    // current tick, stays, leaving one header in the clips folder.
    cache.PurgeOlderThan(50000);
    EXPECT_EQ(cache.HeaderCount(m_folder), 1u);
    // After the purge, old.wav is read again into a new object.
    EXPECT_NE(cache.GetHeader(Clip("old.wav"), 60000, false), old);

    // Nothing before 30 s; then one dirty folder per call; then a new wait.
    clock.SetTicks(20000);
    // At tick 20,000 only 19,000 ms have passed since tick 1000.
    cache.FlushDirtyFolders();
    EXPECT_TRUE(cache.IsFolderDirty(m_folder));
    clock.SetTicks(31000);
    // At tick 31,000, 30,000 ms after tick 1000, one of the two dirty folders is saved, so their
    // dirty marks differ.
    cache.FlushDirtyFolders();
    EXPECT_NE(cache.IsFolderDirty(m_folder), cache.IsFolderDirty(m_dir / "other"));
    cache.FlushDirtyFolders();
    EXPECT_FALSE(cache.IsFolderDirty(m_folder));
    EXPECT_FALSE(cache.IsFolderDirty(m_dir / "other"));
    EXPECT_TRUE(fsys::FileExists(Index()));
    cache.FlushDirtyFolders(); // finds none: the wait starts again
    cache.MarkFolderDirty(Clip("new.wav"));
    clock.SetTicks(40000);
    // The wait restarted at the empty call at tick 31,000, so by 40,000 only 9,000 ms have passed
    // and the folder stays dirty.
    cache.FlushDirtyFolders();
    EXPECT_TRUE(cache.IsFolderDirty(m_folder));
}

// A separator of either kind counts and the last one wins. A path with no separator, or whose only
// separator is its first character, is its own folder. IndexPathOf joins with a backslash.
TEST(HeaderCacheFolders, FolderIsThePathUpToItsLastSeparator)
{
    EXPECT_EQ(CAudioFileHeaderCache::FolderOf("X:\\clips\\a.mpg"), "X:\\clips");
    EXPECT_EQ(CAudioFileHeaderCache::FolderOf("/srv/clips/a.mpg"), "/srv/clips");
    EXPECT_EQ(CAudioFileHeaderCache::FolderOf("X:\\clips/sub\\a.mpg"), "X:\\clips/sub");
    EXPECT_EQ(CAudioFileHeaderCache::FolderOf("a.mpg"), "a.mpg");
    EXPECT_EQ(CAudioFileHeaderCache::FolderOf("\\a.mpg"), "\\a.mpg");
    EXPECT_EQ(CAudioFileHeaderCache::IndexPathOf("X:\\clips"), "X:\\clips\\$Cache.idx");
}
