// A resource site's JSON answer: the reader, then every film's play lines.
#include "catalogue/maccms.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Always JSON: the reader tells the form from the first byte.
    std::string body = "{";
    body.append(reinterpret_cast<const char*>(data), size);
    if (const auto page = xinglan::ReadMacCms(body, "http://h.example/api.php/provide/vod/")) {
        for (const auto& film : page->films) (void)xinglan::DecodePlayLines(film.playFrom, film.playUrl);
    }
    return 0;
}
