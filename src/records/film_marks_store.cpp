/*
 * Keeps FilmMarks in memory and copies each accepted change to marks.txt through a KeptFile. The
 * file is parsed once, at construction. Each setter returns FilmMarks' own result and, when that
 * is true, hands over the whole serialized list.
 */
#include "records/film_marks_store.h"

#include <optional>
#include <string>
#include <utility>

namespace xinglan {

std::filesystem::path FilmMarksStore::FileBeside(const std::filesystem::path& recordsFile) {
    if (recordsFile.empty()) return {};
    return recordsFile.parent_path() / "marks.txt";
}

FilmMarksStore::FilmMarksStore(std::filesystem::path file) : file_(std::move(file)) {
    if (const std::optional<std::string> bytes = file_.Read()) marks_ = FilmMarks::Parse(*bytes);
}

// A rejected change queues no write.
bool FilmMarksStore::Written(bool changed) {
    if (changed) file_.Write(marks_.Serialize());
    return changed;
}

bool FilmMarksStore::SetIntroEnd(std::string_view film, double seconds) {
    return Written(marks_.SetIntroEnd(film, seconds));
}

bool FilmMarksStore::SetOutroStart(std::string_view film, double seconds) {
    return Written(marks_.SetOutroStart(film, seconds));
}

bool FilmMarksStore::Forget(std::string_view film) { return Written(marks_.Forget(film)); }

}  // namespace xinglan
