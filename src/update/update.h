#pragma once
// Self-update: the version check against the update-notice page and the
// update information it yields. The notice page is UTF-8 on the wire and
// GBK once read; every text here is GBK.

#include <optional>
#include <string>
#include <string_view>

namespace xinglan {

// The version this program is.
inline constexpr std::string_view kCurrentVersion = "1.5";

// Versions are dotted numbers compared part by part, a missing part
// counting as 0 (1.10 > 1.9 > 1.5 = 1.5.0). None for any other text: no
// digits in a part, a sign, a space, more than 9 digits in a part.
std::optional<int> CompareVersions(std::string_view a, std::string_view b);
// True only when `announced` is a version above `current`.
bool IsNewerVersion(std::string_view announced, std::string_view current = kCurrentVersion);

// What the Update window works from; written once by the version check.
struct UpdateInfo {
    std::string downloadAddress;  // direct download address of the new program
    std::string shareAddress;     // the share page it is read from, once the notice is trusted
    std::string newFileName;      // without directory and without executable suffix
    std::string history;          // CR LF line breaks
    std::string version;          // the announced version, as the page gives it
    std::string size;             // the new program's size in bytes, decimal text as given
    std::string digest;           // its SHA-256, 64 lower-case hex digits as given
    std::string signature;        // base64 Ed25519 signature of the update's manifest
};

// The pieces cut from a notice page, each the empty text when missing.
struct NoticePieces {
    std::string version;
    std::string history;       // line breaks already CR LF, no default
    std::string shareAddress;  // "amp;" already deleted
    std::string newFileName;
    std::string size;
    std::string digest;
    std::string signature;
};

NoticePieces ParseNoticePage(std::string_view gbkPage);

// True when the notice names a version above this one. A page that could
// not be read, carries no version line or an older or malformed version
// announces nothing.
bool AnnouncesNewVersion(const NoticePieces& pieces);

// The direct download address written (doubly escaped) in a share page.
std::string DownloadAddressFromSharePage(std::string_view sharePage);

// Reads the share page and returns its direct download address; empty when
// the page cannot be read or has no address.
std::string ResolveShareLink(const std::string& shareAddress);

// Reads the notice page; the update it announces, or nothing when the page
// announces no newer version, cannot be read or carries no version line.
// Nothing else is fetched: the share page is read only once the notice is
// trusted (update/notice_check.h).
// `page`, when given, receives the page as read (GBK), for its site table.
std::optional<UpdateInfo> ReadUpdateNotice(const std::string& noticeAddress, std::string* page = nullptr);

// The history shown when the notice gives none.
std::string NoHistoryText();

}  // namespace xinglan
