#pragma once
// Where a series' intro ends and its outro starts, marked once by the user
// on one episode and kept per film (the film's detail address, or its name
// where it has none), so that every later episode skips both.
//
// The file ("marks.txt" beside the records) holds one line per film, the
// most recently marked first: "INTRO TAB OUTRO TAB FILM", each mark in
// seconds with one decimal, or "-" when it is not set; FILM is the rest of
// the line (GBK). Lines that do not read are skipped, so a damaged line
// costs that film's marks only.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xinglan {

inline constexpr std::size_t kMaxFilmMarks = 2000;

struct FilmMark {
    std::optional<double> introEnd;
    std::optional<double> outroStart;

    bool Empty() const { return !introEnd && !outroStart; }
    bool operator==(const FilmMark&) const = default;
};

// Where an episode starts when it does not start at its beginning.
struct EpisodeStart {
    double at = 0;
    bool skipsIntro = false;  // at the intro's end, not where it was left
};

// An episode starts where it was left (`resume`) when that is further on
// than the intro's end, else at the intro's end; none: at its beginning.
std::optional<EpisodeStart> WhereEpisodeStarts(const FilmMark& mark, std::optional<double> resume);

// Whether an episode playing at `position` has reached its outro.
bool InOutro(const FilmMark& mark, double position);

class FilmMarks {
public:
    static FilmMarks Parse(std::string_view bytes);
    std::string Serialize() const;

    FilmMark Find(std::string_view film) const;
    // The film's intro ends (its outro starts) at `seconds`, and the film
    // becomes the most recently marked; past the bound the least recent go.
    // A mark lies after the intro's end and before the outro's start, so
    // the other mark goes when the new one would cross it. Nothing changes
    // (false) for a film with a line break, or seconds that are not a
    // finite number above 0 (kept to the tenth of a second at or before it).
    bool SetIntroEnd(std::string_view film, double seconds);
    bool SetOutroStart(std::string_view film, double seconds);
    // Both marks of the film go; false when it had none.
    bool Forget(std::string_view film);
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::string film;
        FilmMark mark;
    };
    Entry* Take(std::string_view film);  // the film's entry, moved to the top
    std::vector<Entry> entries_;         // most recently marked first
};

}  // namespace xinglan
