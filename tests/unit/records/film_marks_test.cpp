// A series' intro and outro marks: where an episode starts and when it is
// over, the list of marked films and its file.

#include "records/film_marks.h"
#include "records/film_marks_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace xinglan {
namespace {

// A short name keeps the rows of the tables below on one line each.
constexpr std::nullopt_t none = std::nullopt;

// A labelled row: the marks, where the film was left (if anywhere), and the start expected.
struct StartCase {
    const char* what;
    FilmMark mark;
    std::optional<double> resume;
    std::optional<EpisodeStart> expected;
};

// A resume past the intro's end wins. A resume at or before it starts at the intro's end and skips
// the intro. An outro never sets a start.
TEST(FilmMarks, WhereAnEpisodeStarts) {
    const StartCase cases[] = {
        {"no marks, never left", {}, none, none},
        {"no marks, left midway", {}, 300.0, EpisodeStart{300, false}},
        {"intro only", {92.0, none}, none, EpisodeStart{92, true}},
        {"left before the intro's end", {92.0, none}, 40.0, EpisodeStart{92, true}},
        {"left at the intro's end", {92.0, none}, 92.0, EpisodeStart{92, true}},
        {"left further on wins", {92.0, none}, 600.0, EpisodeStart{600, false}},
        {"an outro alone starts nothing", {none, 1300.0}, none, none},
        {"an outro alone keeps a resume", {none, 1300.0}, 500.0, EpisodeStart{500, false}},
    };
    for (const StartCase& c : cases) {
        const std::optional<EpisodeStart> got = WhereEpisodeStarts(c.mark, c.resume);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
        if (!got) continue;
        EXPECT_EQ(got->at, c.expected->at) << c.what;
        EXPECT_EQ(got->skipsIntro, c.expected->skipsIntro) << c.what;
    }
}

// The outro counts from its start, inclusive. NaN, or a film without an outro, is never in it.
TEST(FilmMarks, WhenAnEpisodeReachesItsOutro) {
    const struct {
        FilmMark mark;
        double position;
        bool expected;
    } cases[] = {
        {{none, 1300.0}, 1299.9, false},
        {{none, 1300.0}, 1300.0, true},
        {{none, 1300.0}, 1500.0, true},
        {{92.0, none}, 5000.0, false},
        {{}, 5000.0, false},
        {{none, 1300.0}, std::nan(""), false},
    };
    for (const auto& c : cases) EXPECT_EQ(InOutro(c.mark, c.position), c.expected) << c.position;
}

TEST(FilmMarks, MarksAreSetPerFilmAndNeverCross) {
    FilmMarks marks;
    // Marks are kept to the tenth below: 92.04 becomes 92.0, and 1300.29 further on becomes
    // 1300.2.
    EXPECT_TRUE(marks.SetIntroEnd("/vod/7.html", 92.04));
    EXPECT_TRUE(marks.SetOutroStart("/vod/7.html", 1300));
    EXPECT_EQ(marks.Find("/vod/7.html"), (FilmMark{92.0, 1300.0}));
    EXPECT_TRUE(marks.Find("/vod/8.html").Empty());

    // An intro that ends past the outro's start takes the outro's place.
    marks.SetIntroEnd("/vod/7.html", 1400);
    EXPECT_EQ(marks.Find("/vod/7.html"), (FilmMark{1400.0, none}));
    marks.SetOutroStart("/vod/7.html", 1400);
    EXPECT_EQ(marks.Find("/vod/7.html"), (FilmMark{none, 1400.0}));

    // What cannot be a mark changes nothing.
    for (const double bad : {0.0, 0.04, -5.0, 2e6, std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(marks.SetIntroEnd("/vod/7.html", bad)) << bad;
        EXPECT_FALSE(marks.SetOutroStart("/vod/7.html", bad)) << bad;
    }
    // A name is the last field of a line, so an empty one or one with a newline cannot be stored.
    EXPECT_FALSE(marks.SetIntroEnd("", 90));
    EXPECT_FALSE(marks.SetIntroEnd("two\nlines", 90));
    EXPECT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks.Find("/vod/7.html"), (FilmMark{none, 1400.0}));

    // An outro marked where the film stands is reached there.
    for (const double here : {4.07, 4.01, 4.1, 1300.99}) {
        marks.SetOutroStart("/vod/7.html", here);
        EXPECT_TRUE(InOutro(marks.Find("/vod/7.html"), here)) << here;
    }

    // Forget reports whether a mark was there.
    EXPECT_TRUE(marks.Forget("/vod/7.html"));
    EXPECT_FALSE(marks.Forget("/vod/7.html"));
    EXPECT_EQ(marks.size(), 0u);
}

TEST(FilmMarks, TheLeastRecentlyMarkedGoFirstAndTheFileReadsBack) {
    FilmMarks marks;
    // The first five films (0 to 4) are evicted as the least recently marked.
    for (std::size_t i = 0; i < kMaxFilmMarks + 5; ++i) marks.SetIntroEnd("film " + std::to_string(i), 60 + i);
    EXPECT_EQ(marks.size(), kMaxFilmMarks);
    EXPECT_TRUE(marks.Find("film 4").Empty());
    // Marked again: the most recent once more, so it outlives the next ones.
    marks.SetOutroStart("film 5", 5000);
    marks.SetIntroEnd("film new", 30);
    EXPECT_EQ(marks.Find("film 5"), (FilmMark{65.0, 5000.0}));
    EXPECT_TRUE(marks.Find("film 6").Empty());

    // A parse of the written text gives the same text back, order included.
    const FilmMarks back = FilmMarks::Parse(marks.Serialize());
    EXPECT_EQ(back.size(), kMaxFilmMarks);
    EXPECT_EQ(back.Serialize(), marks.Serialize());
    EXPECT_EQ(back.Find("film 5"), (FilmMark{65.0, 5000.0}));
}

TEST(FilmMarks, TheFileFormatAndLinesThatDoNotRead) {
    FilmMarks marks;
    // A name in GBK with a tab in it; a mark is kept to the tenth before it.
    marks.SetOutroStart("\xc8\xfd\xcc\xe5\tcut", 1300.29);
    marks.SetIntroEnd("/vod/7.html", 92);
    // Each line is intro, tab, outro, tab, name, with "-" for a missing mark and one decimal. The
    // most recent comes first. The name, being last, may hold a tab.
    EXPECT_EQ(marks.Serialize(), "92.0\t-\t/vod/7.html\n-\t1300.2\t\xc8\xfd\xcc\xe5\tcut\n");

    // Only /a and /g read. A CRLF ending is accepted. A crossed pair drops the whole line, and a
    // repeated film keeps its first line (90, not 10).
    const FilmMarks read = FilmMarks::Parse(
        "90\t1200\t/a\r\n"    // a CRLF line
        "x\t1200\t/b\n"       // not a number
        "-\t-\t/c\n"          // no marks at all
        "50\t40\t/d\n"        // crossed marks
        "-5\t-\t/e\n"         // below 0
        "nan\t-\t/f\n"        // not finite
        "30\t-\t\n"           // no film
        "30\t-\n"             // one tab only
        "10\t-\t/a\n"         // a film seen before
        "45.5\t-\t/g\n");
    EXPECT_EQ(read.size(), 2u);
    EXPECT_EQ(read.Find("/a"), (FilmMark{90.0, 1200.0}));
    EXPECT_EQ(read.Find("/g"), (FilmMark{45.5, none}));
}

// Returns the file's bytes, or "<no file>" when it cannot be opened.
std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return in ? std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()) : "<no file>";
}

TEST(FilmMarksStore, EachChangeReachesThePrivateFileBesideTheRecordsAndTheNextRunReadsIt) {
    namespace fs = std::filesystem;
    testing_support::TempDir temp;
    // The marks file is marks.txt in the records file's folder; an empty path gives an empty path.
    const fs::path file = FilmMarksStore::FileBeside(temp.path() / "sub" / "records.txt");
    EXPECT_EQ(file, temp.path() / "sub" / "marks.txt");
    EXPECT_TRUE(FilmMarksStore::FileBeside({}).empty());
    FilmMarks expected;
    {
        FilmMarksStore store(file);
        EXPECT_TRUE(store.SetIntroEnd("/vod/7.html", 92));
        EXPECT_TRUE(store.SetOutroStart("/vod/7.html", 1300));
        EXPECT_TRUE(store.SetIntroEnd("/vod/9.html", 30));
        EXPECT_TRUE(store.Forget("/vod/9.html"));
        // A refused value returns false and schedules no write.
        EXPECT_FALSE(store.SetIntroEnd("/vod/9.html", -1));
        store.Flush();
        expected.SetIntroEnd("/vod/7.html", 92);
        expected.SetOutroStart("/vod/7.html", 1300);
        EXPECT_EQ(ReadFile(file), expected.Serialize());
        // The file is readable and writable by its owner alone.
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        // A change not written yet is written before the store goes.
        store.SetIntroEnd("/vod/8.html", 75.5);
    }
    expected.SetIntroEnd("/vod/8.html", 75.5);
    EXPECT_EQ(ReadFile(file), expected.Serialize());
    const FilmMarksStore next(file);
    EXPECT_EQ(next.Find("/vod/7.html"), (FilmMark{92.0, 1300.0}));
    EXPECT_EQ(next.Find("/vod/8.html"), (FilmMark{75.5, none}));
    EXPECT_TRUE(next.Find("/vod/9.html").Empty());
}

// The write is attempted and counted once. The marks stay in memory, and the file in the way is
// left as it was.
TEST(FilmMarksStore, AWriteThatFailsKeepsTheMarksForThisRun) {
    namespace fs = std::filesystem;
    testing_support::TempDir temp;
    // Where the folder should be there is a file: nothing can be written.
    const fs::path notAFolder = temp.path() / "records";
    std::ofstream(notAFolder, std::ios::binary) << "x";
    FilmMarksStore store(FilmMarksStore::FileBeside(notAFolder / "records.txt"));
    store.SetIntroEnd("/vod/7.html", 92);
    store.Flush();
    EXPECT_EQ(store.Find("/vod/7.html"), (FilmMark{92.0, none}));
    EXPECT_EQ(store.File().WritesDone(), 1);
    EXPECT_EQ(ReadFile(notAFolder), "x");
}

}  // namespace
}  // namespace xinglan
