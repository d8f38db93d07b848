/*
 * Keeps a fixed table of listing slots and one shared parser behind a single mutex. A caller takes
 * a slot, stores the listing text, steps through it with NextListEntry, reads each found entry
 * with GetListEntry and frees the slot at the end. Each slot holds its text, a read position that
 * only moves forward, and the last parsed entry. Every public call locks the same mutex, so the
 * parser's year state is shared by all slots.
 */
#include "files/ftp_list_slots.h"

#include "files/ftp_list_parser2.h"

#include <mutex>

namespace
{
struct FTP_LIST_SLOT
{
    FTP_LIST_ENTRY entry;
    bool bInUse = false;
    std::string strText;
    size_t nReadPos = 0;
};

std::mutex g_mutex;
FTP_LIST_SLOT g_slots[kListSlots];
CFtpListParser2 g_parser;

// Null for an index outside the table or for a slot not taken, so every caller treats both cases
// alike.
FTP_LIST_SLOT* Slot(int slot)
{
    if (slot < 0 || slot >= kListSlots || !g_slots[slot].bInUse)
        return nullptr;
    return &g_slots[slot];
}
} // namespace

int TakeListSlot()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Only the first kListSlotsUsable indices are searched, so the table's last slot is never
    // handed out.
    for (int i = 0; i < kListSlotsUsable; ++i)
        if (!g_slots[i].bInUse)
        {
            // Assigning a default slot drops any text and entry left by the previous user.
            g_slots[i] = FTP_LIST_SLOT();
            g_slots[i].bInUse = true;
            return i;
        }
    return -1;
}

void SetListSlotText(int slot, std::string text)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (FTP_LIST_SLOT* s = Slot(slot))
    {
        if (text.size() > kMaxListingBytes)
            text.resize(kMaxListingBytes);
        s->strText = std::move(text);
        s->nReadPos = 0;
    }
}

bool NextListEntry(int slot)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    FTP_LIST_SLOT* s = Slot(slot);
    if (!s)
        return false;
    const std::string& text = s->strText;
    while (s->nReadPos < text.size())
    {
        // The read position moves past each line before it is parsed, so a rejected line is
        // skipped and never read again. Example: for "a\n\r\nb", "a" is parsed, then the lone "\r"
        // ends the listing and "b" is never reached.
        size_t lf = text.find('\n', s->nReadPos);
        size_t end = lf == std::string::npos ? text.size() : lf;
        // A line made of a lone CR ends the listing.
        if (end - s->nReadPos == 1 && text[s->nReadPos] == '\r')
        {
            s->nReadPos = text.size();
            break;
        }
        size_t start = s->nReadPos;
        s->nReadPos = lf == std::string::npos ? text.size() : lf + 1;
        if (g_parser.Parse(s->entry, text.data() + start, static_cast<int>(end - start)))
            return true;
    }
    // With the name cleared, no current entry is left once the listing ends.
    s->entry.strName.clear();
    return false;
}

FTP_LIST_ENTRY GetListEntry(int slot)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    FTP_LIST_SLOT* s = Slot(slot);
    return s ? s->entry : FTP_LIST_ENTRY();
}

void FreeListSlot(int slot)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (FTP_LIST_SLOT* s = Slot(slot))
        *s = FTP_LIST_SLOT();
}

int ListSlotsInUse()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    int n = 0;
    for (const FTP_LIST_SLOT& s : g_slots)
        n += s.bInUse ? 1 : 0;
    return n;
}

void SetListParserNow(int64_t now)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_parser.SetNow(now);
}
