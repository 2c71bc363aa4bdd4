// The five cloud on-demand core pages, the third core operator's pages, the
// forum and the file host. Each core page has its input and play element
// under the names the program expects; its player area sits where the Player
// window crops the page (scrolled to 100, 137 in a browser placed 32 pixels
// left of the window), and it reports each link it is asked to play. Its
// play element starts the build's film with sound, from the click handler,
// as real cores' players do; the player has a full-screen button. Under
// /jx/ each core is also a parse page that takes the link in its address.
// Core 2 opens an advertisement window by script and lays a desktop game's
// link over its player; core 5 plays in a frame of another host, HLS from a
// third host that serves that player alone. A link naming dies-midway
// plays a source whose connection drops as it plays. Under /with-ad a
// core's page also holds an advertisement's frame from the forum's host,
// larger than its player, whose video plays sound without a picture and
// asks for a playlist of its own; under /with-preroll that advertisement
// plays alone first.

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "demo-sites/demo_sites.h"

namespace xinglan::demo {

namespace {

struct CorePage {
    int row;
    const char* brand;
    const char* slogan;
    const char* accent;  // brand colour
    const char* input;   // name of the link input
    const char* play;    // id of the play link
    bool formToken;      // a hidden input of the same name comes first
    bool ads;            // opens an advertisement window by script, has a game link
    bool framed;         // plays in a frame of another host, HLS from a third
};

constexpr CorePage kCores[] = {
    {1, "星澜云点播", "无广告 · 无弹窗 · 秒开高清", "#2c5597", "u", "play-button", false, false, false},
    {2, "青石云点播", "稳定流畅的云端播放", "#2f7d5b", "u", "play-button", true, true, false},
    {3, "流萤云点播", "一键云播，随点随看", "#8a4fbf", "playAddr", "playBtn", false, false, false},
    {4, "远帆云点播", "海量资源，极速缓冲", "#c0692b", "u", "play-button", false, false, false},
    {5, "松涛云点播", "高清云转码，手机电脑都能看", "#2a7f95", "playurl", "playnow", false, false, true},
};

void Replace(std::string& text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// Page coordinates of the player area: the crop shows x 132..1012, y 137..593.
const char* const kCoreTemplate = R"HTML(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>{BRAND} - {SLOGAN}</title>
<style>
  html, body { margin: 0; padding: 0; }
  body { width: 1280px; min-height: 1500px; position: relative; background: #f3f5f8;
         font-family: "Microsoft YaHei", "WenQuanYi Micro Hei", sans-serif; color: #26313d; }
  #top { position: absolute; left: 0; top: 0; width: 1280px; height: 137px; background: {ACCENT}; color: #fff; }
  #logo { position: absolute; left: 24px; top: 18px; font-size: 28px; font-weight: bold; letter-spacing: 2px; }
  #slogan { position: absolute; left: 26px; top: 60px; font-size: 13px; opacity: .85; }
  #nav { position: absolute; left: 300px; top: 24px; font-size: 14px; }
  #nav span { margin-right: 22px; opacity: .9; }
  #bar { position: absolute; left: 300px; top: 70px; width: 700px; height: 40px; }
  #bar input[type=text] { width: 560px; height: 34px; border: 0; border-radius: 4px 0 0 4px;
                          padding: 0 10px; font-size: 14px; vertical-align: top; }
  #bar a { display: inline-block; width: 110px; height: 36px; line-height: 36px; text-align: center;
           background: #ffb400; color: #3b2a00; text-decoration: none; font-weight: bold;
           border-radius: 0 4px 4px 0; vertical-align: top; }
  #side { position: absolute; left: 0; top: 137px; width: 132px; height: 456px; background: #e4e9f0; }
  #side div { padding: 10px 16px; font-size: 13px; border-bottom: 1px solid #d3dae4; }
  #player { position: absolute; left: 132px; top: 137px; width: 880px; height: 456px; overflow: hidden;
            background: radial-gradient(ellipse at center, #27313d 0%, #0b0f14 80%); color: #dfe6ee; }
  #screen { position: absolute; left: 0; top: 0; width: 880px; height: 410px; text-align: center; }
  #state { margin-top: 150px; font-size: 30px; letter-spacing: 4px; }
  #link { margin: 18px auto 0; width: 760px; font-size: 14px; color: #9fb3c8; word-break: break-all; }
  #refused { position: absolute; left: 16px; top: 40px; font-size: 14px; color: #ff9b9b; }
  #film { display: none; position: absolute; left: 200px; top: 16px; width: 480px; height: 360px; background: #000; }
  #player.playing #film { display: block; }
  #player.playing #state { position: absolute; left: 16px; top: 12px; margin: 0; font-size: 14px; letter-spacing: 1px; }
  #player.playing #link { position: absolute; left: 60px; top: 384px; margin: 0; font-size: 12px;
                          white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
  #player:fullscreen #screen { width: 100%; height: calc(100% - 46px); }
  #player:fullscreen #film { left: 0; top: 0; width: 100%; height: 100%; }
  #player:fullscreen #state, #player:fullscreen #link { display: none; }
  #player:fullscreen #controls { width: 100%; }
  #controls .full { position: absolute; right: 14px; top: 11px; width: 20px; height: 20px; cursor: pointer;
                    border: 2px solid #fff; box-sizing: border-box; }
  #controls { position: absolute; left: 0; bottom: 0; width: 880px; height: 46px; background: rgba(0,0,0,.55); }
  #controls .btn { position: absolute; left: 18px; top: 13px; width: 0; height: 0;
                   border-left: 16px solid #fff; border-top: 10px solid transparent; border-bottom: 10px solid transparent; }
  #controls .track { position: absolute; left: 56px; top: 21px; width: 660px; height: 4px; background: #4a5562; }
  #controls .done { width: 0; height: 4px; background: {ACCENT}; }
  #controls .time { position: absolute; left: 730px; top: 14px; font-size: 12px; color: #c8d2dc; }
  #player:fullscreen #controls .track { width: calc(100% - 240px); }
  #player:fullscreen #controls .time { left: auto; right: 60px; }
  #right { position: absolute; left: 1012px; top: 137px; width: 268px; height: 456px; background: #fff; }
  #right h3, #more h3 { margin: 0; padding: 12px 16px; font-size: 15px; color: {ACCENT}; border-bottom: 1px solid #e3e8ee; }
  #right li { margin: 9px 0; font-size: 13px; }
  #more { position: absolute; left: 0; top: 613px; width: 1280px; background: #fff; }
  #more ul { margin: 0; padding: 12px 24px; column-count: 4; }
  #more li { list-style: none; padding: 8px 0; font-size: 13px; }
  #game { position: absolute; left: 560px; top: 12px; width: 160px; height: 28px; line-height: 28px;
          text-align: center; background: #ffb400; color: #3b2a00; font-size: 13px; text-decoration: none; }
  #foot { position: absolute; left: 0; top: 1420px; width: 1280px; text-align: center; font-size: 12px; color: #8895a3; }
</style>
</head>
<body>
<div id="top">
  <div id="logo">{BRAND}</div>
  <div id="slogan">{SLOGAN}</div>
  <div id="nav"><span>首页</span><span>电影</span><span>电视剧</span><span>综艺</span><span>动漫</span><span>使用帮助</span></div>
  <div id="bar">{TOKEN}<input type="text" name="{INPUT}" id="{INPUT}-box" title="播放地址"
       placeholder="粘贴下载地址：磁力链接、迅雷链接、电驴链接或种子哈希"><a id="{PLAY}" href="javascript:;" onclick="startPlay();return false;">立即播放</a></div>
</div>
<div id="side"><div>热门推荐</div><div>最新上线</div><div>高分佳片</div><div>经典老片</div><div>播放历史</div><div>意见反馈</div></div>
<div id="player">
  <div id="screen">{FILM}
  <div id="state">请输入播放地址</div><div id="link"></div><div id="refused"></div></div>{GAME}
  <div id="controls"><div class="btn"></div><div class="track"><div class="done" id="done"></div></div>
  <div class="time" id="time">00:00 / 00:00</div><div class="full" id="full" title="全屏" onclick="fullScreen()"></div></div>
</div>
<div id="right">
  <h3>今日热播</h3>
  <ol><li>长河落日（全36集）</li><li>雾港来信</li><li>第七号站台</li><li>山海之间</li><li>回声档案</li>
      <li>夏夜的风筝</li><li>北纬四十度</li><li>白鹭洲旧事</li><li>无声的证人</li><li>雪线以上</li></ol>
</div>
<div id="more">
  <h3>猜你喜欢</h3>
  <ul><li>青柠与海</li><li>零点列车</li><li>沙漠里的鲸</li><li>灯塔看守人</li><li>南方的雨季</li>
      <li>代号：白桦</li><li>晚安，小镇</li><li>风起松林</li><li>玻璃城堡</li><li>远航之前</li>
      <li>十三号档案</li><li>云上的孩子</li><li>旧城新事</li><li>逆光而行</li><li>春日来信</li><li>银河车站</li></ul>
</div>
<div id="foot">{BRAND} · 仅供演示 · 本页内容均为虚构</div>
<script>
function startPlay() {
  var box = document.getElementById("{INPUT}-box");
  var link = box.value;
  document.getElementById("state").textContent = "正在播放";
  document.getElementById("link").textContent = link;
  // A core remembers its user's last film, in a cookie and in local storage.
  document.cookie = "last=" + encodeURIComponent(link) + "; max-age=31536000; path=/";
  localStorage.setItem("last", link);
  fetch("/report", { method: "POST", headers: { "Content-Type": "text/plain;charset=utf-8" }, body: link });
{STARTFILM}
}
(function () {
  var cookie = (document.cookie.match(/(?:^|; )last=([^;]*)/) || [])[1];
  var stored = localStorage.getItem("last");
  if (cookie || stored)
    fetch("/remembered", { method: "POST", headers: { "Content-Type": "text/plain;charset=utf-8" },
                           body: "cookie=" + decodeURIComponent(cookie || "") + " storage=" + (stored || "") });
})();
function fullScreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.getElementById("player").requestFullscreen();
}
</script>
</body>
</html>
)HTML";

// What a parse page adds: the link its address carries goes in and plays
// as soon as the page has loaded.
const char* const kTakeLinkFromAddress = R"HTML(<script>
(function () {
  var link = new URLSearchParams(location.search).get("url");
  if (link === null) return;
  document.getElementById("{INPUT}-box").value = link;
  startPlay();
})();
</script>
</body>)HTML";

// The page's own film, played by its own <video>.
const char* const kOwnFilm = R"HTML(<video id="film" src="/film.mp4" preload="metadata" loop playsinline></video>)HTML";
const char* const kStartOwnFilm = R"JS(  var film = document.getElementById("film");
  document.getElementById("player").className = "playing";
  if (/短片/.test(link)) { film.loop = false; film.src = "/short.mp4"; }
  if (/no-ranges/.test(link)) film.src = "/no-ranges.mp4";
  if (/dies-midway/.test(link)) { film.loop = false; film.src = "/dies-midway.mp4"; }
  film.muted = false;
  film.currentTime = 0;
  film.ontimeupdate = function () {
    function clock(s) { s = Math.floor(s || 0); return ("0" + Math.floor(s / 60)).slice(-2) + ":" + ("0" + s % 60).slice(-2); }
    document.getElementById("time").textContent = clock(film.currentTime) + " / " + clock(film.duration);
    document.getElementById("done").style.width = (film.duration ? 100 * film.currentTime / film.duration : 0) + "%";
    // How far the film has played, every few seconds of it: a benchmark
    // checks from outside that it played all along.
    if (film.currentTime >= (window.told || 0) + 5) {
      window.told = film.currentTime;
      fetch("/report-time", { method: "POST", body: String(film.currentTime) });
    }
    {POPUP}
  };
  film.play().catch(function (e) { document.getElementById("refused").textContent = "播放失败：" + e.name; });
)JS";

// The player of another host in a frame, told the link in its address.
const char* const kFramedFilm =
    R"HTML(<iframe id="film" allow="autoplay; fullscreen" frameborder="0" scrolling="no"></iframe>)HTML";
const char* const kStartFramedFilm = R"JS(  document.getElementById("player").className = "playing";
  document.getElementById("film").src = "{PLAYERHOST}/player.html?url=" + encodeURIComponent(link);
)JS";

std::string CorePageHtml(const CorePage& core, const std::string& playerHost, bool linkInAddress = false) {
    std::string html = kCoreTemplate;
    if (linkInAddress) Replace(html, "</body>", kTakeLinkFromAddress);
    Replace(html, "{FILM}", core.framed ? kFramedFilm : kOwnFilm);
    Replace(html, "{STARTFILM}", core.framed ? kStartFramedFilm : kStartOwnFilm);
    Replace(html, "{PLAYERHOST}", playerHost);
    Replace(html, "{BRAND}", core.brand);
    Replace(html, "{SLOGAN}", core.slogan);
    Replace(html, "{ACCENT}", core.accent);
    Replace(html, "{INPUT}", core.input);
    Replace(html, "{PLAY}", core.play);
    // Real cores open an advertisement a few seconds into the film, with no
    // click, and lay a link to a desktop game over the player.
    Replace(html, "{POPUP}",
            core.ads ? "if (film.currentTime > 3 && !window.popped) { window.popped = true;"
                       " fetch('/report-popup', { method: 'POST', body: String(film.currentTime) });"
                       " window.open('/ad.html', '_blank'); }"
                     : "");
    Replace(html, "{GAME}",
            core.ads ? "<a id=\"game\" href=\"xlgame://launch?from=core\""
                       " onclick=\"navigator.sendBeacon('/report-game', 'clicked')\">"
                       "下载游戏大厅</a>"
                     : "");
    Replace(html, "{TOKEN}",
            core.formToken
                ? std::string("<input type=\"hidden\" name=\"") + core.input + "\" value=\"qs-7f3a\">"
                : "");
    return html;
}

const char* const kAdvertisement = R"HTML(<!DOCTYPE html>
<html lang="zh-CN">
<head><meta charset="utf-8"><title>限时特惠</title>
<style>body { margin: 0; background: #ffb400; color: #3b2a00; font: 28px "WenQuanYi Micro Hei", sans-serif; text-align: center; padding-top: 120px; }</style></head>
<body>限时特惠 · 会员首月一元</body>
</html>
)HTML";

const char* const kNowWatching = R"HTML(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>大家在看 - 流萤云点播</title>
<style>
  body { margin: 0; background: #f6f3fa; font-family: "Microsoft YaHei", "WenQuanYi Micro Hei", sans-serif; color: #2d2538; }
  header { background: #8a4fbf; color: #fff; padding: 18px 32px; font-size: 22px; }
  header small { font-size: 13px; margin-left: 16px; opacity: .85; }
  .grid { display: flex; flex-wrap: wrap; padding: 20px 24px; }
  .card { width: 180px; margin: 10px; background: #fff; border-radius: 6px; box-shadow: 0 1px 3px rgba(0,0,0,.12); }
  .card .poster { height: 110px; border-radius: 6px 6px 0 0; color: #fff; font-size: 18px; padding: 14px; box-sizing: border-box; }
  .card a { color: inherit; text-decoration: none; }
  .card p { margin: 8px 12px; font-size: 13px; }
  .card .n { color: #8d84a0; font-size: 12px; }
</style>
</head>
<body>
<header>大家在看<small>此刻最多人正在观看的影片</small></header>
<div class="grid">
  <div class="card"><a href="/watch.html?id=1201" target="_blank" id="film-1201"><div class="poster" style="background:#5b6fb0">雾港来信</div></a><p>悬疑 · 2024</p><p class="n">12,408 人在看</p></div>
  <div class="card"><a href="/watch.html?id=1202" target="_blank" id="film-1202"><div class="poster" style="background:#b0645b">长河落日</div></a><p>剧情 · 36集</p><p class="n">9,771 人在看</p></div>
  <div class="card"><a href="/watch.html?id=1203" target="_blank" id="film-1203"><div class="poster" style="background:#4f9a7a">第七号站台</div></a><p>科幻 · 2023</p><p class="n">7,215 人在看</p></div>
  <div class="card"><a href="/watch.html?id=1204" target="_blank" id="film-1204"><div class="poster" style="background:#9a7c4f">山海之间</div></a><p>纪录 · 8集</p><p class="n">5,932 人在看</p></div>
  <div class="card"><a href="/watch.html?id=1205" target="_blank" id="film-1205"><div class="poster" style="background:#7a4f9a">回声档案</div></a><p>犯罪 · 2024</p><p class="n">4,860 人在看</p></div>
  <div class="card"><a href="/watch.html?id=1206" target="_blank" id="film-1206"><div class="poster" style="background:#4f7f9a">雪线以上</div></a><p>冒险 · 2022</p><p class="n">3,117 人在看</p></div>
</div>
</body>
</html>
)HTML";

const char* const kWatch = R"HTML(<!DOCTYPE html>
<html lang="zh-CN">
<head><meta charset="utf-8"><title>影片详情 - 流萤云点播</title>
<style>body { margin: 0; background: #15121a; color: #e7e1ef; font-family: "Microsoft YaHei", "WenQuanYi Micro Hei", sans-serif; }
  h1 { margin: 0; padding: 24px 32px; font-size: 24px; background: #8a4fbf; }
  p { padding: 0 32px; line-height: 1.8; }</style></head>
<body><h1>影片详情</h1><p>本片正在流萤云点播热映。复制影片的下载地址，回到播放器粘贴后点击“播放”即可观看。</p></body>
</html>
)HTML";

const char* const kApps = R"HTML(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>应用中心 - 流萤云点播</title>
<style>
  body { margin: 0; background: #f4f6f9; font-family: "Microsoft YaHei", "WenQuanYi Micro Hei", sans-serif; color: #27303b; }
  header { background: #8a4fbf; color: #fff; padding: 18px 32px; font-size: 22px; }
  .apps { display: flex; flex-wrap: wrap; padding: 20px 24px; }
  .app { width: 250px; margin: 10px; padding: 16px; background: #fff; border-radius: 6px; box-shadow: 0 1px 3px rgba(0,0,0,.1); }
  .icon { float: left; width: 48px; height: 48px; border-radius: 10px; margin-right: 12px; color: #fff;
          font-size: 22px; line-height: 48px; text-align: center; }
  .app b { display: block; font-size: 15px; }
  .app span { font-size: 12px; color: #7a8593; }
</style>
</head>
<body>
<header>应用中心</header>
<div class="apps">
  <div class="app"><div class="icon" style="background:#3f7fd1">影</div><b>影视日历</b><span>追剧提醒，更新第一时间知道</span></div>
  <div class="app"><div class="icon" style="background:#d1703f">字</div><b>字幕助手</b><span>中英双语字幕一键匹配</span></div>
  <div class="app"><div class="icon" style="background:#3fa872">音</div><b>原声大碟</b><span>收录热门影视原声音乐</span></div>
  <div class="app"><div class="icon" style="background:#9b3fd1">投</div><b>电视投屏</b><span>手机选片，客厅大屏播放</span></div>
  <div class="app"><div class="icon" style="background:#d13f63">评</div><b>影评广场</b><span>看完聊一聊，发现好片</span></div>
  <div class="app"><div class="icon" style="background:#3fb8d1">离</div><b>离线缓存</b><span>提前缓存，路上也能看</span></div>
</div>
</body>
</html>
)HTML";

const char* const kForum = R"HTML(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>星澜影迷论坛</title>
<style>
  body { margin: 0; background: #eef1f5; font-family: "Microsoft YaHei", "WenQuanYi Micro Hei", sans-serif; color: #28323e; }
  header { background: #2c5597; color: #fff; padding: 16px 32px; font-size: 22px; }
  table { margin: 20px 32px; border-collapse: collapse; width: 900px; background: #fff; }
  th, td { padding: 10px 14px; border-bottom: 1px solid #e1e6ec; text-align: left; font-size: 14px; }
  th { background: #f6f8fb; color: #5b6776; font-weight: normal; }
</style>
</head>
<body>
<header>星澜影迷论坛</header>
<table>
  <tr><th>版块</th><th>主题</th><th>帖子</th><th>最后发表</th></tr>
  <tr><td>新片速递</td><td>1,284</td><td>20,315</td><td>今天 21:07</td></tr>
  <tr><td>播放求助</td><td>3,902</td><td>41,877</td><td>今天 20:55</td></tr>
  <tr><td>影评天地</td><td>2,117</td><td>18,640</td><td>今天 19:32</td></tr>
  <tr><td>资源分享</td><td>5,406</td><td>88,019</td><td>今天 21:11</td></tr>
  <tr><td>站务公告</td><td>58</td><td>702</td><td>昨天 10:00</td></tr>
</table>
</body>
</html>
)HTML";

const char* const kFileHost = R"HTML(<!DOCTYPE html>
<html lang="zh-CN">
<head><meta charset="utf-8"><title>云盘</title>
<style>html, body { margin: 0; overflow: hidden; } body { background: #2f80ed; color: #fff; font: 10px "WenQuanYi Micro Hei", sans-serif; }</style></head>
<body>云盘</body>
</html>
)HTML";

void ServeHtml(httplib::Server& server, const std::string& path, std::string html) {
    server.Get(path, [html = std::move(html)](const httplib::Request&, httplib::Response& res) {
        res.set_content(html, "text/html; charset=utf-8");
    });
}

// The build's film, read once; empty when the build made none.
std::shared_ptr<const std::string> Film() {
    static const auto film = [] {
        std::ifstream in(XINGLAN_DEMO_FILM_FILE, std::ios::binary);
        return std::make_shared<const std::string>(std::istreambuf_iterator<char>(in),
                                                   std::istreambuf_iterator<char>());
    }();
    return film;
}

// A file the build made beside the film; empty when it made none.
std::string FilmFile(const std::string& name) {
    std::ifstream in(std::string(XINGLAN_DEMO_FILM_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The film of a few seconds, read once.
std::shared_ptr<const std::string> ShortFilm() {
    static const auto film = std::make_shared<const std::string>(FilmFile("short.mp4"));
    return film;
}

// The player a core's page puts in its frame, on a host of its own: HLS
// through hls.js, started with play() once the playlist is read, as real
// cores' players do; a link that names H.265 gets the H.265 film, one that
// names a short film (短片) the film of a few seconds.
const char* const kFramePlayer = R"HTML(<!DOCTYPE html>
<html lang="zh-CN">
<head><meta charset="utf-8"><title>云播放器</title>
<style>html, body { margin: 0; height: 100%; background: #000; overflow: hidden; }
  video { display: block; width: 100%; height: 100%; background: #000; }</style>
<script src="/hls.min.js"></script></head>
<body><video id="v" playsinline></video>
<script>
var v = document.getElementById("v");
var link = new URLSearchParams(location.search).get("url") || "";
var stream = "{STREAMHOST}";
if (/h265|hevc/i.test(link)) {
  v.src = stream + "/h265.mp4";
  v.play();
} else if (/短片/.test(link)) {
  v.src = stream + "/short.mp4";
  v.play();
} else if (window.Hls && Hls.isSupported()) {
  var hls = new Hls();
  hls.on(Hls.Events.MANIFEST_PARSED, function () { v.play(); });
  hls.loadSource(stream + "/hls/index.m3u8");
  hls.attachMedia(v);
}
</script>
</body>
</html>
)HTML";

// The stream's host serves the player's page alone: a request without that
// page as its Referer is refused, as real cores' stream hosts refuse
// hotlinking.
void RegisterFramePlayer(DemoSites& demo) {
    httplib::Server& player = demo.server(Site::PlayerHost);
    player.Get("/player.html", [&demo](const httplib::Request&, httplib::Response& res) {
        std::string html = kFramePlayer;
        Replace(html, "{STREAMHOST}", demo.origin(Site::StreamHost));
        res.set_content(html, "text/html; charset=utf-8");
    });
    player.Get("/hls.min.js", [](const httplib::Request&, httplib::Response& res) {
        const std::string script = FilmFile("hls.min.js");
        if (script.empty()) res.status = 404;
        else res.set_content(script, "application/javascript");
    });
    httplib::Server& stream = demo.server(Site::StreamHost);
    auto serve = [&demo](const httplib::Request& req, httplib::Response& res, const std::string& file,
                         const char* type) {
        const std::string referer = req.get_header_value("Referer");
        res.set_header("Access-Control-Allow-Origin", "*");
        if (!referer.starts_with(demo.origin(Site::PlayerHost) + "/")) {
            demo.Report("stream-refused", file + " " + referer);
            res.status = 403;
            return;
        }
        if (file.ends_with(".m3u8") || file.ends_with(".mp4")) demo.Report("stream-referer", referer);
        const std::string bytes = FilmFile(file);
        if (bytes.empty()) {
            res.status = 404;
            return;
        }
        res.set_header("Accept-Ranges", "bytes");
        res.set_content(bytes, type);
    };
    stream.Get(R"(/hls/(index\.m3u8))", [serve](const httplib::Request& req, httplib::Response& res) {
        serve(req, res, "hls/" + req.matches[1].str(), "application/vnd.apple.mpegurl");
    });
    stream.Get(R"(/hls/(seg[0-9]+\.ts))", [serve](const httplib::Request& req, httplib::Response& res) {
        serve(req, res, "hls/" + req.matches[1].str(), "video/mp2t");
    });
    for (const std::string file : {"h265.mp4", "short.mp4"})
        stream.Get("/" + file, [serve, file](const httplib::Request& req, httplib::Response& res) {
            serve(req, res, file, "video/mp4");
        });
}

// The advertisement a core's page under /with-ad frames: the largest video
// of the page, H.265 (sound over black in a browser without the decoder),
// asking for its own playlist every half second; it reports how far it has
// played.
const char* const kAdFrame = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>广告</title>
<style>html, body { margin: 0; height: 100%; background: #000; overflow: hidden; }
  video { display: block; width: 100%; height: 100%; }</style></head>
<body><video id="ad" playsinline></video>
<script>
var v = document.getElementById("ad");
v.src = "/ad/h265.mp4";
v.play();
setInterval(function () { fetch("/ad/index.m3u8").catch(function () {}); }, 500);
v.ontimeupdate = function () {
  if (v.currentTime < (window.told || 0) + 1) return;
  window.told = v.currentTime;
  fetch("/ad/report-time", { method: "POST", body: String(v.currentTime) });
};
</script></body></html>
)HTML";

const char* const kAdFrameTag =
    R"HTML(<iframe id="ad-frame" allow="autoplay" frameborder="0" scrolling="no"
  style="position: absolute; left: 0; top: 620px; width: 1000px; height: 560px" src="{ADHOST}/ad/frame.html"></iframe>
</body>)HTML";

void RegisterAdFrame(DemoSites& demo) {
    httplib::Server& ads = demo.server(Site::Forum);
    ServeHtml(ads, "/ad/frame.html", kAdFrame);
    ads.Get("/ad/h265.mp4", [](const httplib::Request&, httplib::Response& res) {
        const std::string bytes = FilmFile("h265.mp4");
        if (bytes.empty()) res.status = 404;
        else res.set_content(bytes, "video/mp4");
    });
    ads.Get("/ad/index.m3u8", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nseg0.ts\n#EXT-X-ENDLIST\n",
                        "application/vnd.apple.mpegurl");
    });
    ads.Post("/ad/report-time", [&demo](const httplib::Request& req, httplib::Response& res) {
        demo.Report("ad-time", req.body);
        res.status = 204;
    });
}

}  // namespace

void RegisterCoreSites(DemoSites& demo) {
    for (const CorePage& core : kCores) {
        httplib::Server& server = demo.server(CoreSite(core.row));
        // Built when asked: the player's host is known once the sites run.
        server.Get("/", [&demo, core](const httplib::Request&, httplib::Response& res) {
            res.set_content(CorePageHtml(core, demo.origin(Site::PlayerHost)), "text/html; charset=utf-8");
        });
        server.Get("/with-ad", [&demo, core](const httplib::Request&, httplib::Response& res) {
            std::string html = CorePageHtml(core, demo.origin(Site::PlayerHost));
            std::string frame = kAdFrameTag;
            Replace(frame, "{ADHOST}", demo.origin(Site::Forum));
            Replace(html, "</body>", frame);
            res.set_content(html, "text/html; charset=utf-8");
        });
        // A pre-roll: the advertisement plays alone, and the film waits for
        // it to end, which it never does here.
        server.Get("/with-preroll", [&demo, core](const httplib::Request&, httplib::Response& res) {
            std::string html = CorePageHtml(core, demo.origin(Site::PlayerHost));
            Replace(html, "film.play().catch", "if (false) film.play().catch");
            std::string frame = kAdFrameTag;
            Replace(frame, "{ADHOST}", demo.origin(Site::Forum));
            Replace(html, "</body>", frame);
            res.set_content(html, "text/html; charset=utf-8");
        });
        // The same core as a parse page: /jx/?url=<the link, percent-encoded>.
        server.Get("/jx/", [&demo, core](const httplib::Request&, httplib::Response& res) {
            res.set_content(CorePageHtml(core, demo.origin(Site::PlayerHost), /*linkInAddress=*/true),
                            "text/html; charset=utf-8");
        });
        // Byte ranges as media servers give them: the browser asks for parts
        // of the film when it seeks. A link that names a short film (短片)
        // plays the one that ends.
        for (const auto& served : {std::pair{"/film.mp4", Film()}, std::pair{"/short.mp4", ShortFilm()}})
            server.Get(served.first, [film = served.second](const httplib::Request&, httplib::Response& res) {
                if (film->empty()) {
                    res.status = 404;
                    return;
                }
                res.set_header("Accept-Ranges", "bytes");
                res.set_content(*film, "video/mp4");
            });
        // The film from a host that answers no byte ranges and sends it at
        // about twelve times its playing speed: the player can seek only
        // within what has arrived.
        server.Get("/no-ranges.mp4", [film = Film()](const httplib::Request&, httplib::Response& res) {
            if (film->empty()) {
                res.status = 404;
                return;
            }
            res.status = 200;  // set: a request's Range is not answered
            res.set_content_provider(film->size(), "video/mp4",
                                     [film](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         constexpr std::size_t kPiece = 16 * 1024;
                                         std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                         return sink.write(film->data() + offset, std::min(length, kPiece));
                                     });
        });
        // A source that dies as the film plays: the first part of the film,
        // then the connection drops, and the rest is asked for in vain.
        server.Get("/dies-midway.mp4", [film = Film()](const httplib::Request& req, httplib::Response& res) {
            const bool rest = req.has_header("Range") && req.get_header_value("Range") != "bytes=0-";
            if (film->empty() || rest) {
                res.status = 404;
                return;
            }
            res.status = 200;
            res.set_header("Accept-Ranges", "bytes");
            res.set_content_provider(film->size(), "video/mp4",
                                     [film](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         constexpr std::size_t kDrops = 400 * 1024, kPiece = 16 * 1024;
                                         if (offset >= kDrops) return false;
                                         return sink.write(film->data() + offset, std::min(length, kPiece));
                                     });
        });
        const std::string channel = "core" + std::to_string(core.row);
        if (core.ads) {
            ServeHtml(server, "/ad.html", kAdvertisement);
            for (const std::string what : {"popup", "game"})
                server.Post("/report-" + what, [&demo, channel, what](const httplib::Request& req, httplib::Response& res) {
                    demo.Report(channel + "-" + what, req.body);
                    res.status = 204;
                });
        }
        server.Post("/report", [&demo, channel](const httplib::Request& req, httplib::Response& res) {
            demo.Report(channel, req.body);
            res.status = 204;
        });
        server.Post("/report-time", [&demo, channel](const httplib::Request& req, httplib::Response& res) {
            demo.Report(channel + "-time", req.body);
            res.status = 204;
        });
        // What the page found of its user's last film when it loaded.
        server.Post("/remembered", [&demo, channel](const httplib::Request& req, httplib::Response& res) {
            demo.Report(channel + "-remembered", req.body);
            res.status = 204;
        });
    }
    RegisterFramePlayer(demo);
    RegisterAdFrame(demo);
    httplib::Server& op = demo.server(Site::Operator);
    ServeHtml(op, "/xlzm/djks.html", kNowWatching);
    ServeHtml(op, "/watch.html", kWatch);
    ServeHtml(op, "/Apps.html", kApps);
    ServeHtml(demo.server(Site::Forum), "/forum.php", kForum);
    ServeHtml(demo.server(Site::FileHost), "/", kFileHost);
}

}  // namespace xinglan::demo
