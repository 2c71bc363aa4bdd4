#pragma once
// Resource sites that answer the MacCMS v10 collection API
// (ac=list, ac=videolist&t=&pg=, ac=detail&ids=, wd=), in JSON or in XML.
// Which of the two is told from the answer, never from the address. All
// text comes back GBK, as everywhere in the program; an answer is untrusted
// and bounded (size, nesting, counts) before anything is kept.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xinglan {

struct MacCmsClass {
    std::string id;    // type_id, as text
    std::string name;  // type_name, GBK
};

struct MacCmsFilm {
    std::string id;        // vod_id, as text
    std::string name;      // vod_name, GBK
    std::string area;      // vod_area, GBK
    std::string actor;     // vod_actor, GBK
    std::string picture;   // vod_pic; a protocol-relative "//host" made absolute
    std::string remarks;   // vod_remarks, GBK
    std::string classId;   // type_id of the film
    std::string playFrom;  // vod_play_from as given ("$$$" between lines), GBK
    std::string playUrl;   // vod_play_url as given, GBK
    bool HasPlayFields() const { return !playUrl.empty(); }
};

struct MacCmsPage {
    std::int64_t page = 1;
    std::int64_t pageCount = 1;
    std::int64_t limit = 20;
    std::int64_t total = 0;
    std::vector<MacCmsClass> classes;  // ac=list (and many videolist answers)
    std::vector<MacCmsFilm> films;
};

// What an answer may hold before it is read at all. A page of 20 films is a
// few hundred kilobytes; the DOM of the largest answer costs about ten times
// its size at worst, so the byte limit is the memory limit.
inline constexpr std::size_t kMacCmsMaxBytes = std::size_t{16} << 20;
inline constexpr std::size_t kMacCmsMaxDepth = 64;      // real answers nest 3 deep
inline constexpr std::size_t kMacCmsMaxFilms = 100000;  // further films are left out
inline constexpr std::size_t kMacCmsMaxClasses = 1000;  // further classes are left out
// A page number or count beyond this is taken as this, so that no walk of
// "every page" believes a site of 10^12 pages.
inline constexpr std::int64_t kMacCmsMaxPageCount = 100000;

// Reads a JSON object or an <rss> document. Nothing: the answer is neither
// (a closed API answering "closed", an HTML error page, a JSON "code" other
// than 1, bytes too large or too deep). JSON that is not UTF-8 is read once
// more as GBK; XML labelled GBK (or GB2312, GB18030) is taken as GBK.
std::optional<MacCmsPage> ReadMacCms(std::string_view body);
// The same, with the address the answer came from: a protocol-relative or
// root-relative picture takes its scheme and host (without it, "https:").
std::optional<MacCmsPage> ReadMacCms(std::string_view body, std::string_view pageAddress);

// The request addresses under a site's API address (whatever its query).
std::string MacCmsClassesAddress(std::string_view api);
std::string MacCmsClassPageAddress(std::string_view api, std::string_view classId, std::int64_t page);
// The keyword (GBK) goes UTF-8 and percent-encoded into wd=.
std::string MacCmsSearchAddress(std::string_view api, std::string_view keywordGbk, std::int64_t page);
std::string MacCmsDetailAddress(std::string_view api, std::string_view ids);

// A film's lines (vod_play_from groups) and their episodes.
struct PlayEpisode {
    std::string name;  // GBK; "第N集" when the site gives none
    std::string link;  // http or https only
};
struct PlayLine {
    std::string name;  // the group's vod_play_from, GBK
    std::vector<PlayEpisode> episodes;
    bool direct = false;  // its links are direct media (.m3u8, .mp4, ...)
};
// Groups split on "$$$" and lined up with the play-from names by index;
// episodes on '#', an empty last one dropped; name and link on the first
// '$'; links that are not http(s) dropped; lines with direct media first,
// otherwise the site's order. A group without a play-from name is named
// "线路N"; a group left with no episode is dropped. Bounded: at most
// kMaxPlayLines lines and kMaxPlayEpisodes episodes over all of them.
inline constexpr std::size_t kMaxPlayLines = 200;
inline constexpr std::size_t kMaxPlayEpisodes = 50000;
std::vector<PlayLine> DecodePlayLines(std::string_view playFromGbk, std::string_view playUrlGbk);

// True for a link whose path ends in .m3u8, .mp4, .mkv or .flv (any case;
// the query and fragment are not part of the path).
bool IsDirectMediaLink(std::string_view link);

// What an answer of this Content-Type is to the own player: an HLS playlist
// (application/vnd.apple.mpegurl, application/x-mpegURL), a film file
// (video/*), or nothing it takes. Any case; parameters after ';' do not
// count.
enum class DirectMediaType { None, Playlist, File };
DirectMediaType DirectMediaTypeOf(std::string_view contentType);

// Whether the answer of an http(s) link that IsDirectMediaLink does not
// take may still be direct media (a redirector such as /play?id=3), so its
// type is worth asking: a path whose last part names no file type, or a
// script's (.php, .asp, .aspx, .jsp, .do, .cgi). A page's or another file's
// path (.html, .rmvb) says what it is, and a link longer than any
// redirector's is not asked.
bool MayAnswerDirectMedia(std::string_view link);

}  // namespace xinglan
