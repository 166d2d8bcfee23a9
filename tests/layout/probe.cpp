// Includes a header of the history library: it compiles only where that library is named.
#include "history/history_table.h"

int LayeringProbe() { return kHistoryColumnCount; }
