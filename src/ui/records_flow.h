#pragma once
// The records: what the Records window asks of them, and the row operations,
// the load at start-up and the save at the end that others ask (no window
// needed).

#include <optional>
#include <string>

#include "records/records.h"

namespace xinglan {

struct AppContext;
struct RecordsHome;
class RecordsWindow;

// Answers what the Records window asks: a record played in the player
// browser or the outside player, a record removed, all removed, one added
// by hand.
void ConnectRecordsWindow(AppContext& ctx, RecordsWindow* records);

// AddRecordAtTop refuses, returning false, an entry the records file could
// not give back: a name or address holding "----" or a line break, or a
// name ending in '-'.
bool AddRecordAtTop(RecordsHome& records, std::string name, std::string playAddress);
bool RemoveRecord(RecordsHome& records, int row);
void RemoveAllRecords(RecordsHome& records);
std::optional<RecordEntry> RecordAtRow(RecordsHome& records, int row);

// Start-up step: the records file into the list.
void LoadRecords(RecordsHome& records);
// First step of the shutdown: the list into the records file. When that
// fails, the list goes to a file in the home folder (see
// SaveRecordsFallback) and, when `tell`, a message box says why and where;
// false when the list could not be kept anywhere.
bool SaveRecords(RecordsHome& records, bool tell = true);

}  // namespace xinglan
