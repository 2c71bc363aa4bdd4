#pragma once
// The demo's shared configuration and what its lines play, on the port of
// Site::Sources beside the resource sites (demo-sites/maccms_sites.h):
//   /tvbox.json                  a TVBox-style file as people publish it:
//                                comments, "./" addresses, trailing commas, a
//                                site that would need code, an advertisement
//                                rule and an advertisement host
//   /media/ad/index.m3u8         the film's HLS copy with an advertisement
//                                group (a solid colour, another file series
//                                under /media/adclips/) after its third segment
//   /media/h265.mp4              the film in H.265
//   /media/dead/index.m3u8       answers 404: a line that died
//   /parse/json?url=LINK         a JSON parse: {"code":200,"url":…}, the film's
//                                HLS copy for a share page, else LINK
//   /parse/page?url=LINK         a page parse: a page playing LINK

#include <string>

namespace xinglan::demo {

class DemoSites;

inline constexpr const char* kDemoTvboxPath = "/tvbox.json";
// The advertisement's length in the ad line's playlist, seconds.
inline constexpr int kDemoAdSeconds = 6;

// The lines a film of the resource sites' first class carries besides its
// own, in the sites' order: "$$$"-joined play-from names and play-url groups
// of one episode named `episodeName` (UTF-8).
struct DemoExtraLines {
    std::string playFrom;
    std::string playUrl;
};
DemoExtraLines DemoExtraLinesFor(const std::string& origin, const std::string& episodeName);

void RegisterTvboxSite(DemoSites& demo);

}  // namespace xinglan::demo
