#pragma once
// The intro and outro marks of the films, kept for the next run in
// marks.txt beside the records file (its lines as records/film_marks.h
// reads them). Read once when made; each change is written off the owner's
// thread (KeptFile), privately and durably, as the positions are.

#include <filesystem>
#include <string_view>

#include "records/film_marks.h"
#include "records/kept_file.h"

namespace xinglan {

class FilmMarksStore {
public:
    // The file beside `recordsFile`; with an empty path nothing is kept.
    static std::filesystem::path FileBeside(const std::filesystem::path& recordsFile);

    explicit FilmMarksStore(std::filesystem::path file);

    FilmMark Find(std::string_view film) const { return marks_.Find(film); }
    // As FilmMarks' own; a change is written, and says so.
    bool SetIntroEnd(std::string_view film, double seconds);
    bool SetOutroStart(std::string_view film, double seconds);
    bool Forget(std::string_view film);
    // Returns once every change so far is written.
    void Flush() { file_.Flush(); }
    const KeptFile& File() const { return file_; }

private:
    bool Written(bool changed);

    FilmMarks marks_;
    KeptFile file_;
};

}  // namespace xinglan
