#pragma once
// What the program does with what it sees play: a play left midway resumes
// where it was at its link's next play (positions kept beside the records),
// a film the embedded browser cannot decode goes to the outside player, and
// a film played from the Library window's address list is followed by the
// next address of that list. For such a film the player's menu marks where
// its intro ends and its outro starts (kept per film beside the records):
// every later episode starts past the intro and goes on to the next at the
// outro.

#include <optional>
#include <string>

namespace xinglan {

struct RecordsHome;
struct WindowRegistry;
class LibraryWindow;
class PlayerWindow;

// Follows the plays of `player`'s browser; when its browsers end, the
// current play is left and its position written before they go.
// The positions and marks are kept beside `records`' file.
void BindWhatPlays(const WindowRegistry& windows, const RecordsHome& records, PlayerWindow* player);

// Where the film of `link` was last left, when it was kept.
std::optional<double> RememberedPosition(const WindowRegistry& windows, const std::string& link);

// While it lives, a play that starts is of `link` as `list`'s address list
// shows it: when its film ends (or reaches the outro marked for the film the
// list shows), the list's next address follows, after a note that Esc or a
// click on the player cancels.
class PlayFromAddressList {
public:
    PlayFromAddressList(const WindowRegistry& windows, LibraryWindow* list, const std::string& link);
    ~PlayFromAddressList();
    PlayFromAddressList(const PlayFromAddressList&) = delete;
    PlayFromAddressList& operator=(const PlayFromAddressList&) = delete;

private:
    const WindowRegistry& windows_;
};

// While it lives, a play that starts is of the current play's film, at
// `link` in place of the current play's address: a film that moves to
// another line keeps its intro and outro marks and its next episode, which
// the list gives after `link`.
class PlayOfSameFilm {
public:
    PlayOfSameFilm(const WindowRegistry& windows, const std::string& link);
    ~PlayOfSameFilm();
    PlayOfSameFilm(const PlayOfSameFilm&) = delete;
    PlayOfSameFilm& operator=(const PlayOfSameFilm&) = delete;

private:
    const WindowRegistry& windows_;
};

}  // namespace xinglan
