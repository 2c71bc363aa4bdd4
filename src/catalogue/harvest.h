#pragma once
// The whole-region harvest: walks the pages of one category from a first
// page on and hands over the films of one region. It runs on a worker; the
// window only renders what it hands over, and stopping it ends the walk
// before the next page and the next film.

#include <functional>
#include <mutex>
#include <stop_token>
#include <string>

#include "catalogue/category_pages.h"
#include "net/fetch_ahead.h"

namespace xinglan {

// The list is tested before each page only, so the page that reaches the
// limit is handed over in full.
inline constexpr int kHarvestRowLimit = 999;

enum class HarvestEnd {
    CategoryEnd,  // a page that was read holds no film block: the category's end
    Unreadable,   // a page could not be read (no answer, or nothing in it)
    RowLimit,
    Stopped,
};

// What a harvest reports, in order, on the thread that runs it.
class HarvestSink {
public:
    virtual ~HarvestSink() = default;
    // The region to keep, asked afresh for every film.
    virtual std::string Region() = 0;
    // A matching film and its serial (the rows handed over so far, plus one).
    virtual void AddRow(const FilmRecord& film, int serial) = 0;
    // A page is done; the harvest goes on with `nextPage`.
    virtual void PageDone(int nextPage) = 0;
};

// `fetchPage` gives the text of a page, empty when it could not be fetched;
// with more than one page in flight (fetched at once, ahead of the one being
// read; 1: page by page) it is called on fetcher threads, several at once.
HarvestEnd HarvestCategory(std::string_view catalogueBase, int tab, int firstPage, FetchAhead::Fetch fetchPage,
                           HarvestSink& sink, std::stop_token stop, int pagesInFlight = kMaxPagesInFlight);

// The region combo's text as the worker sees it: written by the window's
// thread whenever the combo changes, read by the worker for every film.
class SharedText {
public:
    void Set(std::string text) {
        std::lock_guard lock(mutex_);
        text_ = std::move(text);
    }
    std::string Get() const {
        std::lock_guard lock(mutex_);
        return text_;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};

}  // namespace xinglan
