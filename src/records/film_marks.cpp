#include "records/film_marks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace xinglan {

namespace {

// No episode is longer; a number past it is not a mark.
constexpr double kLongestMark = 1e6;

bool ValidSeconds(double seconds) { return std::isfinite(seconds) && seconds > 0 && seconds <= kLongestMark; }

// Kept as the file writes it, so a mark read back is the mark set; never
// later than asked, so a film marked where it stands has reached its mark.
double Tenths(double seconds) { return std::floor(seconds * 10) / 10; }

bool ValidFilm(std::string_view film) {
    return !film.empty() && film.find_first_of("\r\n") == std::string_view::npos;
}

// "-" is no mark; anything else must be a valid number of seconds.
bool ReadMark(std::string_view field, std::optional<double>& mark) {
    if (field == "-") {
        mark.reset();
        return true;
    }
    // A number of the file is short; a field that is not fails here.
    if (field.empty() || field.size() > 24) return false;
    const std::string number(field);
    char* stop = nullptr;
    const double seconds = std::strtod(number.c_str(), &stop);
    if (!stop || *stop != '\0' || !ValidSeconds(seconds)) return false;
    mark = seconds;
    return true;
}

void WriteMark(std::string& out, const std::optional<double>& mark) {
    if (!mark) {
        out += '-';
        return;
    }
    char number[48];
    std::snprintf(number, sizeof number, "%.1f", *mark);
    out += number;
}

}  // namespace

std::optional<EpisodeStart> WhereEpisodeStarts(const FilmMark& mark, std::optional<double> resume) {
    const double intro = mark.introEnd.value_or(0);
    if (resume && *resume > intro) return EpisodeStart{*resume, false};
    if (intro > 0) return EpisodeStart{intro, true};
    return std::nullopt;
}

bool InOutro(const FilmMark& mark, double position) {
    return mark.outroStart && std::isfinite(position) && position >= *mark.outroStart;
}

FilmMarks FilmMarks::Parse(std::string_view bytes) {
    FilmMarks marks;
    while (!bytes.empty() && marks.entries_.size() < kMaxFilmMarks) {
        const std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t first = line.find('\t');
        if (first == std::string_view::npos) continue;
        const std::size_t second = line.find('\t', first + 1);
        if (second == std::string_view::npos) continue;
        Entry entry;
        entry.film = std::string(line.substr(second + 1));
        if (!ReadMark(line.substr(0, first), entry.mark.introEnd) ||
            !ReadMark(line.substr(first + 1, second - first - 1), entry.mark.outroStart))
            continue;
        // Marks that could not have been set together, a film without marks
        // or a film seen before are not kept.
        if (entry.mark.Empty() || entry.film.empty()) continue;
        if (entry.mark.introEnd && entry.mark.outroStart && *entry.mark.introEnd >= *entry.mark.outroStart) continue;
        if (!marks.Find(entry.film).Empty()) continue;
        marks.entries_.push_back(std::move(entry));
    }
    return marks;
}

std::string FilmMarks::Serialize() const {
    std::string out;
    for (const Entry& e : entries_) {
        WriteMark(out, e.mark.introEnd);
        out += '\t';
        WriteMark(out, e.mark.outroStart);
        out += '\t';
        out += e.film;
        out += '\n';
    }
    return out;
}

FilmMark FilmMarks::Find(std::string_view film) const {
    for (const Entry& e : entries_)
        if (e.film == film) return e.mark;
    return {};
}

FilmMarks::Entry* FilmMarks::Take(std::string_view film) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.film == film; });
    if (it == entries_.end()) {
        entries_.insert(entries_.begin(), Entry{std::string(film), {}});
        if (entries_.size() > kMaxFilmMarks) entries_.resize(kMaxFilmMarks);
    } else {
        std::rotate(entries_.begin(), it, it + 1);
    }
    return &entries_.front();
}

bool FilmMarks::SetIntroEnd(std::string_view film, double seconds) {
    if (!ValidFilm(film) || !std::isfinite(seconds)) return false;
    seconds = Tenths(seconds);
    if (!ValidSeconds(seconds)) return false;
    FilmMark& mark = Take(film)->mark;
    mark.introEnd = seconds;
    if (mark.outroStart && *mark.outroStart <= seconds) mark.outroStart.reset();
    return true;
}

bool FilmMarks::SetOutroStart(std::string_view film, double seconds) {
    if (!ValidFilm(film) || !std::isfinite(seconds)) return false;
    seconds = Tenths(seconds);
    if (!ValidSeconds(seconds)) return false;
    FilmMark& mark = Take(film)->mark;
    mark.outroStart = seconds;
    if (mark.introEnd && *mark.introEnd >= seconds) mark.introEnd.reset();
    return true;
}

bool FilmMarks::Forget(std::string_view film) {
    return std::erase_if(entries_, [&](const Entry& e) { return e.film == film; }) > 0;
}

}  // namespace xinglan
