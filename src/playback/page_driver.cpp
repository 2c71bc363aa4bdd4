/*
 * Reads an element key as a position number for PageDriver. It skips leading spaces or tabs, takes
 * an optional sign, then reads the decimal digits.
 */
#include "playback/page_driver.h"

#include <cctype>

namespace xinglan {

int KeyAsNumber(std::string_view key) {
    std::size_t i = 0;
    while (i < key.size() && (key[i] == ' ' || key[i] == '\t')) ++i;
    bool negative = false;
    if (i < key.size() && (key[i] == '-' || key[i] == '+')) negative = key[i++] == '-';
    long long n = 0;
    for (; i < key.size() && key[i] >= '0' && key[i] <= '9'; ++i) {
        n = n * 10 + (key[i] - '0');
        // A magnitude above 2147483647 gives 0, so such a key matches by attribute only;
        // "3000000000" reads as 0.
        if (n > 0x7fffffff) return 0;
    }
    return static_cast<int>(negative ? -n : n);
}

}  // namespace xinglan
