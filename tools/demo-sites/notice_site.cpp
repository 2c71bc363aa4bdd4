/*
 * Serves the demo's update-notice site and signs what it announces. NoticeSiteImpl mounts four
 * routes on the notice server: the notice page, a share page reached only by the link the notice
 * prints, a direct address that redirects, and the file route that streams the current offer.
 * AnnounceUpdate, AnnounceCurrentVersion and CarrySiteTable change state under one mutex that
 * every route reads, so a caller can switch the offer between requests. One instance per DemoSites
 * lives in a map keyed by its address, filled by RegisterNoticeSite and looked up by NoticeSiteOf.
 * Signatures come from the build's secret key through SignWithDemoKey and are empty without it.
 */
#include "demo-sites/notice_site.h"

#include <httplib.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <array>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "text/text.h"
#include "update/manifest.h"
#include "update/site_table.h"

namespace xinglan::demo {
namespace {

// The secret half of the build's demo key, read once; empty when the build
// has none.
const std::string& DemoSecretKey() {
    // Initialised once, thread-safely, on first use; when sodium_init fails or DecodeBase64Exactly
    // reports false, the empty string is kept and every later signature is empty.
    static const std::string secret = [] {
        std::ifstream in(XINGLAN_DEMO_UPDATE_SECRET_FILE, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string key(crypto_sign_SECRETKEYBYTES, '\0');
        if (sodium_init() < 0 ||
            !DecodeBase64Exactly(text, reinterpret_cast<unsigned char*>(key.data()), key.size()))
            return std::string();
        return key;
    }();
    return secret;
}

std::string Base64(const unsigned char* bytes, std::size_t size) {
    // sodium_base64_ENCODED_LEN counts the terminating NUL, so the buffer is one byte longer than
    // the text and the resize trims at that NUL; a 64-byte signature gives 88 characters.
    std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.find('\0'));
    return text;
}

// Each id appears both in a route path and in the page that links to it, so each route answers
// only the address its page gives.
constexpr char kShareId[] = "1xlDemoNew";
constexpr char kDownloadId[] = "7f3a9c";

const char* const kPageHead = R"HTML(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>星澜云点播 · 更新公告</title>
<style>
  body { margin: 0; background: #eef1f5; font-family: "Microsoft YaHei", "WenQuanYi Micro Hei", sans-serif; color: #2b3440; }
  .post { width: 720px; margin: 40px auto; background: #fff; padding: 28px 36px; border-radius: 6px; line-height: 1.8; }
  .post h1 { font-size: 22px; margin: 0 0 16px; }
</style>
</head>
<body>
<div class="post">
<h1>星澜云点播 更新公告</h1>
)HTML";

const char* const kPageFoot = "<p>感谢大家的支持！</p>\n</div>\n</body>\n</html>\n";

class NoticeSiteImpl : public NoticeSite {
public:
    // The routes capture `this`, so the object must outlive the server's handling; the map below
    // owns it.
    explicit NoticeSiteImpl(httplib::Server& server) {
        server.Get("/notice.html", [this](const httplib::Request& req, httplib::Response& res) {
            // The link on the page is built from the request's Host header, so it points back at
            // whatever address the client used.
            res.set_content(NoticePage("http://" + req.get_header_value("Host")), "text/html; charset=utf-8");
        });
        server.Get(std::string("/s/") + kShareId,
                   [this](const httplib::Request& req, httplib::Response& res) {
                       // The share page answers only the address the notice gives, its
                       // ampersand unescaped.
                       {
                           std::lock_guard lock(mutex_);
                           // Counted before the check, so refused requests also show in
                           // shareReads.
                           ++shareReads_;
                       }
                       // Both values must match exactly; a link with &amp; left escaped splits
                       // into pwd=xl and a parameter named amp;from, and gets the 404.
                       if (req.get_param_value("pwd") != "xl" || req.get_param_value("from") != "notice") {
                           res.status = 404;
                           res.set_content("<!DOCTYPE html><html><body>分享已失效</body></html>",
                                           "text/html; charset=utf-8");
                           return;
                       }
                       res.set_content(SharePage(req.get_header_value("Host")), "text/html; charset=utf-8");
                   });
        // The direct address redirects to the file, as cloud drives do.
        server.Get(std::string("/d/") + kDownloadId, [](const httplib::Request&, httplib::Response& res) {
            // A relative Location; the client resolves it against this host.
            res.set_redirect(std::string("/files/") + kDownloadId);
        });
        server.Get(std::string("/files/") + kDownloadId,
                   [this](const httplib::Request&, httplib::Response& res) {
                       UpdateOffer offer;
                       {
                           std::lock_guard lock(mutex_);
                           ++downloads_;
                           std::fprintf(stderr, "xinglan-demo-sites: the new program was asked for\n");
                           // The request has already been counted and logged; with no offer it
                           // gets a 404 with no body.
                           if (!offer_) {
                               res.status = 404;
                               return;
                           }
                           // The offer is copied under the lock and served from the copy, so an
                           // AnnounceUpdate during a slow download does not change the bytes in
                           // flight.
                           offer = *offer_;
                       }
                       // The shared_ptr keeps the bytes alive for the provider, which httplib
                       // calls after this handler returns.
                       auto program = std::make_shared<std::string>(std::move(offer.program));
                       const int delay = offer.chunkDelayMs;
                       res.set_content_provider(
                           program->size(), "application/octet-stream",
                           [program, delay](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               // At most 10240 bytes per call, then the pause: with chunkDelayMs
                               // 40 a 200000-byte program takes 20 calls and about 800 ms of
                               // pauses.
                               const std::size_t n = std::min<std::size_t>(length, 10240);
                               // A false from the sink means the client went away; returning false
                               // ends the transfer.
                               if (!sink.write(program->data() + offset, n)) return false;
                               if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                               return true;
                           });
                   });
    }

    void AnnounceCurrentVersion() override {
        std::lock_guard lock(mutex_);
        offer_.reset();
    }
    void AnnounceUpdate(UpdateOffer offer) override {
        std::lock_guard lock(mutex_);
        offer_ = std::move(offer);
    }
    void CarrySiteTable(std::string markup) override {
        std::lock_guard lock(mutex_);
        siteTable_ = std::move(markup);
    }
    int downloads() const override {
        std::lock_guard lock(mutex_);
        return downloads_;
    }
    int shareReads() const override {
        std::lock_guard lock(mutex_);
        return shareReads_;
    }

private:
    std::string NoticePage(const std::string& origin) const {
        std::lock_guard lock(mutex_);
        // The carried markup goes right after the heading in both branches, so a site table stays
        // while the offer changes.
        std::string page = kPageHead + siteTable_;
        if (!offer_) {
            // Without an offer the page names 1.5 inside the same history markers an offer uses.
            page += "<p>最新版本：1.5</p>\n<p>更新历史：</p><p>1.5 正式版发布</p><p>更新历史结束</p>\n";
            return page + kPageFoot;
        }
        const UpdateOffer& o = *offer_;
        page += "<p>最新版本：" + o.version + "</p>\n";
        // The history is wrapped in one paragraph; DemoUpdateOffer's history carries its own
        // </p><p> to split into two entries.
        if (!o.history.empty()) page += "<p>更新历史：</p><p>" + o.history + "</p><p>更新历史结束</p>\n";
        // The &amp; is HTML escaping: a browser follows ?pwd=xl&from=notice, which is what the
        // share route checks.
        page += "<p>新版本下载地址：<a href=\"" + origin + "/s/" + kShareId +
                "?pwd=xl&amp;from=notice\" target=\"_blank\">网盘下载</a></p>\n";
        page += "<p>新版本文件名：" + o.fileName + "</p>\n";
        // Empty optional fields drop their lines, which --update-unsigned uses to serve a notice
        // with no signature line.
        if (!o.size.empty()) page += "<p>新版本大小：" + o.size + "</p>\n";
        if (!o.digest.empty()) page += "<p>新版本摘要：" + o.digest + "</p>\n";
        if (!o.signature.empty()) page += "<p>新版本签名：" + o.signature + "</p>\n";
        return page + kPageFoot;
    }

    // The address sits in a script object as a JSON text inside a string:
    // quotes escaped once, slashes twice.
    static std::string SharePage(const std::string& host) {
        // The host goes into the JSON text as it stands, with no escaping.
        return std::string(R"HTML(<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>星澜云点播新版 - 网盘分享</title></head>
<body>
<div id="share">星澜云点播新版 · 分享者：星澜</div>
<script>
var yunData = {"shareid":"1xlDemoNew","file_list":"[{\"fs_id\":7300,\"server_filename\":\"xinglan-new\",\"dlink\":\"http:\\/\\/)HTML") +
               host + "\\\\/d\\\\/" + kDownloadId + R"HTML(\",\"size\":\"0\"}]"};
</script>
</body></html>
)HTML";
    }

    // Guards every field below; mutable so the const counters and NoticePage can lock it.
    mutable std::mutex mutex_;
    // Empty means the notice announces the running version and the file route answers 404.
    std::optional<UpdateOffer> offer_;
    std::string siteTable_;
    int downloads_ = 0;
    int shareReads_ = 0;
};

// Guards only the map, not the sites in it.
std::mutex gSitesMutex;
std::map<const DemoSites*, std::unique_ptr<NoticeSiteImpl>>& NoticeSites() {
    static std::map<const DemoSites*, std::unique_ptr<NoticeSiteImpl>> sites;
    return sites;
}

}  // namespace

// The signature covers the GBK bytes while the page prints the UTF-8 lines, so a checker must
// convert before verifying.
std::string SignedSiteTable(const std::vector<std::string>& lines, std::uint64_t serial, bool badSignature) {
    std::vector<std::string> gbk;
    for (const std::string& line : lines) gbk.push_back(Utf8ToGbk(line));
    std::vector<std::string> signedLines = gbk;
    // The extra line goes into the signed set only, so the printed table no longer matches its
    // signature.
    if (badSignature) signedLines.push_back("forum = http://127.0.0.1/");
    const std::string signature =
        SignWithDemoKey(SiteTableMessage(std::to_string(serial), signedLines));
    std::string markup = "<p>站点表：</p>\n";
    for (const std::string& line : lines) markup += "<p>" + line + "</p>\n";
    markup += "<p>站点表结束</p><p>站点表序号：" + std::to_string(serial) + "</p><p>站点表签名：" + signature + "</p>\n";
    return markup;
}

void RegisterNoticeSite(DemoSites& demo) {
    // Built before taking the lock: the constructor only mounts routes on this demo's notice
    // server.
    auto site = std::make_unique<NoticeSiteImpl>(demo.server(Site::Notice));
    std::lock_guard lock(gSitesMutex);
    // A new DemoSites may sit where an old one was: its entry is replaced.
    NoticeSites()[&demo] = std::move(site);
}

NoticeSite& NoticeSiteOf(DemoSites& demo) {
    std::lock_guard lock(gSitesMutex);
    // at() throws std::out_of_range for a DemoSites never passed to RegisterNoticeSite; the
    // returned reference stays valid after the lock is released, until that entry is replaced.
    return *NoticeSites().at(&demo);
}

std::string SignWithDemoKey(std::string_view bytes) {
    const std::string& secret = DemoSecretKey();
    if (secret.empty()) return {};
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    // A detached signature of crypto_sign_BYTES bytes over the input as given.
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(bytes.data()),
                         bytes.size(), reinterpret_cast<const unsigned char*>(secret.data()));
    return Base64(signature.data(), signature.size());
}

std::string ProgramDigest(const std::string& program) {
    Sha256Stream hash;
    hash.Add(program);
    // Hex of the SHA-256 of the whole program, as the digest line shows it.
    return Sha256Hex(hash.Finish());
}

std::string OfferManifest(const UpdateOffer& offer) {
    Sha256Stream hash;
    hash.Add(offer.program);
    // Version and file name are converted to GBK here although the page shows them in UTF-8; the
    // size and raw hash complete the message, so any byte changed in program after signing makes
    // the manifest differ.
    return UpdateManifestMessage(Gbk(offer.version), Gbk(offer.fileName), offer.program.size(), hash.Finish());
}

// Builds a shell script that execs python3 on the heredoc with $PWD/marker as its argument. With
// XDG_RUNTIME_DIR set it binds xinglan-<uid>.socket there, retrying 100 times at 0.1 s (about 10
// s) while the old program still holds it, writes the marker, waits up to 30 s for one connection
// and removes the socket; without it, it only writes the marker.
std::string SocketTakingProgram(const std::string& marker) {
    return "#!/bin/sh\n"
           "exec python3 - \"$PWD/" + marker + "\" <<'EOF'\n"
           "import os, socket, sys, time\n"
           "runtime = os.environ.get('XDG_RUNTIME_DIR', '')\n"
           "server = None\n"
           "if runtime:\n"
           "    path = os.path.join(runtime, 'xinglan-%d.socket' % os.getuid())\n"
           "    server = socket.socket(socket.AF_UNIX)\n"
           "    for _ in range(100):\n"
           "        try:\n"
           "            server.bind(path)\n"
           "            break\n"
           "        except OSError:\n"
           "            time.sleep(0.1)\n"
           "    server.listen(4)\n"
           "open(sys.argv[1], 'w').write('started\\n')\n"
           "if server:\n"
           "    server.settimeout(30)\n"
           "    try:\n"
           "        server.accept()[0].close()\n"
           "    except OSError:\n"
           "        pass\n"
           "    os.unlink(path)\n"
           "EOF\n";
}

UpdateOffer DemoUpdateOffer() {
    UpdateOffer offer;
    offer.version = "1.6";
    offer.history = "1.6 新增：种子搜索可连续翻页<br />修复：播放记录偶尔没有保存</p><p>1.5 正式版发布";
    offer.fileName = "xinglan-1.6";
    // xinglan 1.6 (demo): it only takes the socket and leaves a marker, so a
    // run can tell that it was started.
    offer.program = SocketTakingProgram(kDemoUpdateMarker);
    // Padding, so the progress display has something to show.
    for (int i = 0; i < 3000; ++i)
        offer.program += "# ............................................................\n";
    // Size, digest and signature are computed after the padding, and the signature last over the
    // finished program; main's --update-flipped changes a byte afterwards, so the served bytes no
    // longer match.
    offer.size = std::to_string(offer.program.size());
    offer.digest = ProgramDigest(offer.program);
    offer.signature = SignWithDemoKey(OfferManifest(offer));
    // Set after signing and not part of the manifest, so the pacing can change without a new
    // signature.
    offer.chunkDelayMs = 40;
    return offer;
}

}  // namespace xinglan::demo
