// A resource site's XML answer: the reader, then every film's play lines.
#include "catalogue/maccms.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Always XML: the reader tells the form from the first byte.
    std::string body = "<";
    body.append(reinterpret_cast<const char*>(data), size);
    if (const auto page = xinglan::ReadMacCms(body)) {
        for (const auto& film : page->films) (void)xinglan::DecodePlayLines(film.playFrom, film.playUrl);
    }
    return 0;
}
