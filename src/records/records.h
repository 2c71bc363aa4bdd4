#pragma once
// The records: pre-saved films and played addresses. The text format
// (record_format.h), the rows (record_list.h), the file's rules
// (records_file.h) and the store that holds them for a run
// (record_store.h).

#include "records/record_format.h"
#include "records/record_list.h"
#include "records/record_store.h"
#include "records/records_file.h"
