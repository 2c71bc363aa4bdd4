#pragma once
// A film as the catalogue lists it. Everything in the catalogue is GBK text
// in, GBK text out; the Library window renders the results.

#include <string>

namespace xinglan {

// One film as the catalogue lists it. Each field is the captured text as the
// site wrote it: no trimming, no entity decoding.
struct FilmRecord {
    std::string title;
    std::string region;
    std::string actors;
    std::string pageAddress;  // relative to the catalogue base, begins with "/"

    bool operator==(const FilmRecord&) const = default;
};

}  // namespace xinglan
