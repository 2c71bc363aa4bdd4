#pragma once
// What the Library window's requests do: plays, records, the torrent search,
// the outside player. The window only shows and asks; this answers.

namespace xinglan {

struct AppContext;
class LibraryWindow;

// Connects the window's requests; run once, when the window is made.
void ConnectLibraryWindow(AppContext& ctx, LibraryWindow* window);

}  // namespace xinglan
