// The rewrite of one INI file from memory: the file's lines are merged with
// the keys in memory and written to a side copy, which then replaces the
// file in one rename. A local side copy keeps the file's mode and reaches
// the device before the rename; an FTP side copy is uploaded under a
// temporary name no other process makes, its size checked, and renamed over
// the file, so a broken upload never cuts the file. A look-up that fails
// fails the flush: the file is never rewritten from memory alone unless it
// is known to be gone.
#include "core/ini_cache.h"
#include "core/ini_cache_records.h"

#include <strings.h>

#include "common/time_helpers.h"
#include "files/ftp_file.h"
#include "files/ftp_name.h"
#include "platform/fs/file_mode.h"
#include "platform/fs/file_ops.h"
#include "platform/sys/str_trim.h"

namespace
{
// The lines written by a flush; remembers any failed write.
class LineWriter
{
public:
    explicit LineWriter(CFTPFile& file) : m_file(file) {}
    void Line(const std::string& line) { m_bOk = m_file.WriteString(line + "\n") && m_bOk; }
    bool Ok() const { return m_bOk; }

private:
    CFTPFile& m_file;
    bool m_bOk = true;
};

// Puts the written side copy in the file's place; false when it is not
// there. An uploaded copy must have reached the server whole. A server that
// refuses to rename over an existing file has the file moved aside first
// (under a name of this process's own), and put back when the side copy
// still cannot take its place: the file is never gone while a rename fails.
// Only when the put-back fails too do both copies stay under their names.
bool ReplaceWithSideCopy(CFTPFile& files, const std::string& sideCopy, const std::string& file, int64_t length)
{
    std::string name = file;
    IsURL(name);
    if (!IsFTP(name))
    {
        if (fsys::RenameReplace(sideCopy, file))
            return true;
        fsys::RemoveFile(sideCopy);
        return false;
    }
    bool whole = files.GetSize(sideCopy) == length && (length > 0 || files.Exists(sideCopy));
    if (whole && files.Rename(sideCopy, file) == 0)
        return true;
    std::string aside = file;
    if (!whole || !files.MakeOwnTempNameBeside(aside) || files.Rename(file, aside) != 0)
    {
        files.Remove(sideCopy);
        return false;
    }
    if (files.Rename(sideCopy, file) == 0)
    {
        files.Remove(aside);
        return true;
    }
    if (files.Rename(aside, file) == 0)
        files.Remove(sideCopy);
    return false;
}
} // namespace

bool CIniCache::Flush(const std::string& file, bool bForce)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return FlushLocked(FindOrLoadFile(file), bForce);
}

bool CIniCache::IsDirty(const std::string& file)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return FindOrLoadFile(file).bDirty;
}

void CIniCache::RemoveFile(const std::string& file)
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto it = m_files.begin(); it != m_files.end(); ++it)
        if (strcasecmp((*it)->strName.c_str(), file.c_str()) == 0)
        {
            m_files.erase(it);
            return;
        }
}

bool CIniCache::FlushLocked(IniFile& file, bool bForce)
{
    if (!file.bDirty && !bForce)
    {
        m_nLastFlush = GetTicks64();
        return true;
    }
    for (IniSection& s : file.sections)
        for (IniKey& k : s.keys)
            k.bWritten = false;

    std::string name = file.strName;
    IsURL(name);
    const bool ftp = IsFTP(name);
    CFTPFile in;
    bool exists = false;
    if (!in.LookUp(file.strName, &exists))
        return false;
    if (exists && !in.Open(file.strName, fsys::modeRead | fsys::shareDenyNone))
        return false;
    CFTPFile out;
    std::string target = file.strName + ".qvz";
    if (ftp)
    {
        target = file.strName;
        if (!out.MakeOwnTempNameBeside(target))
            return false;
    }
    if (!out.Open(target, fsys::modeCreate | fsys::modeWrite | fsys::shareExclusive))
        return false;
    // Settings may hold passwords: the side copy gets the file's mode before
    // any line is in it.
    if (!ftp && exists && !fsys::CopyPermissions(file.strName, target))
    {
        out.Close();
        fsys::RemoveFile(target);
        return false;
    }
    LineWriter writer(out);

    // Unwritten keys of a section go behind its last key line: blank and
    // comment lines seen since then wait in `held` until a key line comes
    // (they stay where they are) or the section ends (the keys go first).
    auto writeUnwritten = [&writer](IniSection& s)
    {
        for (IniKey& k : s.keys)
            if (!k.bWritten)
            {
                writer.Line(k.strName + "=" + k.strValue);
                k.bWritten = true;
            }
    };
    std::vector<std::string> held;
    auto writeHeld = [&writer, &held]
    {
        for (const std::string& l : held)
            writer.Line(l);
        held.clear();
    };

    int current = -1; // index of the current section
    std::string line;
    while (exists && in.ReadString(line))
    {
        if (!line.empty() && line[0] == '[')
        {
            if (current >= 0)
                writeUnwritten(file.sections[current]);
            writeHeld();
            IniSection& next = FindOrAddSection(file, ini_records::SectionNameOf(line));
            current = static_cast<int>(&next - file.sections.data());
            writer.Line(line);
            continue;
        }
        if (current < 0)
        {
            writer.Line(line);
            continue;
        }
        const size_t eq = ini_records::KeyLineEquals(line);
        if (ini_records::IsSkippedLine(line))
        {
            held.push_back(line);
            continue;
        }
        writeHeld();
        if (eq == std::string::npos)
        {
            writer.Line(line);
            continue;
        }
        IniSection& section = file.sections[current];
        const std::string keyName = TrimBlanks(line.substr(0, eq));
        const std::string value = line.substr(eq + 1);
        IniKey* key = section.Find(keyName);
        if (!key)
            key = &section.Add(keyName, value);
        if (key->bWritten)
            continue; // a repeated key line: the first one carries the key
        // An unchanged key keeps its line as it was typed.
        writer.Line(key->strValue == value ? line : key->strName + "=" + key->strValue);
        key->bWritten = true;
    }
    if (exists)
        in.Close();
    if (current >= 0)
        writeUnwritten(file.sections[current]);
    writeHeld();

    // Sections the file lacked, each under its own section line.
    for (IniSection& s : file.sections)
    {
        bool headed = false;
        for (IniKey& k : s.keys)
            if (!k.bWritten)
            {
                if (!headed)
                    writer.Line("\n[" + s.strName + "]");
                headed = true;
                writer.Line(k.strName + "=" + k.strValue);
                k.bWritten = true;
            }
    }

    const int64_t length = out.GetLength();
    const bool synced = ftp || out.Sync();
    const bool closed = out.Close();
    if (!writer.Ok() || !synced || !closed)
    {
        if (ftp)
            out.Remove(target);
        else
            fsys::RemoveFile(target);
        return false;
    }
    if (!ReplaceWithSideCopy(out, target, file.strName, length))
        return false;
    file.bDirty = false;
    m_nLastFlush = GetTicks64();
    return true;
}

void CIniCache::OnFlushTimer()
{
    // A finished flush thread is joined before another one starts.
    if (m_flushThread.joinable() && !m_bFlushRunning)
        m_flushThread.join();
    std::string name;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (GetTicks64() - m_nLastFlush < kFlushIntervalMs || m_bFlushRunning || m_flushThread.joinable())
            return;
        for (auto it = m_files.rbegin(); it != m_files.rend() && name.empty(); ++it)
            if ((*it)->bDirty)
                name = (*it)->strName;
        if (name.empty())
            return;
        m_bFlushRunning = true;
    }
    m_flushThread = std::thread(
        [this, name]
        {
            Flush(name, false);
            m_bFlushRunning = false;
        });
}
