#pragma once
// The update-notice site of the demo: the notice page (UTF-8, a blog item in
// the notice's fixed wording), the cloud-drive share page that carries the
// direct download address, and the download of the new program. By default
// the notice announces the running version, so a normal run is not updated.

#include <cstdint>
#include <string>
#include <vector>
#include <string_view>

#include "demo-sites/demo_sites.h"

namespace xinglan::demo {

// A newer version the notice announces.
struct UpdateOffer {
    std::string version;    // 最新版本
    std::string history;    // UTF-8, placed between the history markers as it stands; empty: no history
    std::string fileName;   // 新版本文件名, UTF-8
    std::string program;    // the bytes served as the new program
    std::string size;       // 新版本大小, placed on the page; empty: no size line
    std::string digest;     // 新版本摘要, SHA-256 hex; empty: no digest line
    std::string signature;  // 新版本签名, base64; empty: no signature line
    int chunkDelayMs = 0;   // pause after every 10240 bytes served, to watch the progress
};

class NoticeSite {
public:
    virtual ~NoticeSite() = default;
    // The notice announces the running version ("1.5"). The default.
    virtual void AnnounceCurrentVersion() = 0;
    virtual void AnnounceUpdate(UpdateOffer offer) = 0;
    // Markup placed on the notice page (UTF-8), such as a site table; empty:
    // none. Kept across AnnounceCurrentVersion and AnnounceUpdate.
    virtual void CarrySiteTable(std::string markup) = 0;
    // Requests for the new program so far.
    virtual int downloads() const = 0;
    // Requests for the share page so far.
    virtual int shareReads() const = 0;
};

NoticeSite& NoticeSiteOf(DemoSites& demo);

// The demo's own update: version 1.6 with a history and a small program
// that leaves the marker kDemoUpdateMarker beside itself when started, its
// size given and its manifest signed with the demo key.
UpdateOffer DemoUpdateOffer();
inline constexpr char kDemoUpdateMarker[] = "xinglan-demo-1.6-started";

// A stand-in new program (a shell script): it takes the single-program
// socket as the real one would, then leaves `marker` in the folder it was
// started in, and lets the socket go once the old program has seen it (or
// after 30 s).
std::string SocketTakingProgram(const std::string& marker);

// The manifest an offer's signature covers: its version and file name as
// the program reads them (GBK), the program's size and SHA-256.
std::string OfferManifest(const UpdateOffer& offer);
// The SHA-256 of `program` as the notice's digest line gives it.
std::string ProgramDigest(const std::string& program);

// A site table in the notice page's markup: `lines` (UTF-8 "key = value")
// with `serial`, signed over their GBK bytes with the demo key; a
// `badSignature` is the signature of other lines.
std::string SignedSiteTable(const std::vector<std::string>& lines, std::uint64_t serial,
                            bool badSignature = false);

// Signs with the secret half of the build's demo key pair, made when the
// build was configured; empty when the build has none.
std::string SignWithDemoKey(std::string_view bytes);

}  // namespace xinglan::demo
