// The process-wide listing slots: each holds one folder listing while a
// search walks it line by line. Ten slots, of which nine can be in use at
// once; one process-wide mutex guards them for every thread.
#pragma once

#include "files/ftp_list_entry.h"

#include <string>

constexpr int kListSlots = 10;
constexpr int kListSlotsUsable = 9;
// Longest listing kept; text beyond it is dropped.
constexpr size_t kMaxListingBytes = 64u << 20;

// Takes the lowest free slot, cleared; -1 when nine are in use.
int TakeListSlot();
// Stores the listing text of a taken slot (cut at kMaxListingBytes).
void SetListSlotText(int slot, std::string text);
// Parses the next listing line that yields an entry into the slot's current
// entry. False at the end of the listing, at a line made of a lone CR, and
// for a negative or free slot.
bool NextListEntry(int slot);
// A copy of the slot's current entry (empty for a negative or free slot).
FTP_LIST_ENTRY GetListEntry(int slot);
// Releases the slot; negative or free slots are ignored.
void FreeListSlot(int slot);
// Slots in use now.
int ListSlotsInUse();
// Fixes "now" for the listing parser shared by the slots (tests); 0 = the clock.
void SetListParserNow(int64_t now);
