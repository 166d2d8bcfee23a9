// The two readers behind ConvertPlistToXml, one per input form. Each writes the whole document
// (header, root object, footer) into `out`; on failure the reason is in `error`.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plutil/xml_out.h"

bool ConvertBinaryPlist(const uint8_t* data, size_t size, PlistXmlOut& out, int max_depth,
                        std::string& error);

bool ConvertXmlPlist(const uint8_t* data, size_t size, PlistXmlOut& out, int max_depth,
                     std::string& error);

// Stable sort for dictionary entries: most dictionaries are small, and insertion sort spares
// them the temporary buffer of std::stable_sort.
template <typename T, typename Less>
void SortPlistEntries(std::vector<T>& items, Less less) {
  if (items.size() > 16) {
    std::stable_sort(items.begin(), items.end(), less);
    return;
  }
  for (size_t i = 1; i < items.size(); ++i) {
    const T item = items[i];
    size_t j = i;
    for (; j > 0 && less(item, items[j - 1]); --j) items[j] = items[j - 1];
    items[j] = item;
  }
}
