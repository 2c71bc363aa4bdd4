#pragma once
// The browsers' shared parts: the profile both browsers are made in and the
// page driver the play script drives the player browser through.

#include <filesystem>
#include <memory>

class QWebEngineProfile;

namespace xinglan {

class PageDriver;

struct Browsers {
    // The folder of the browsers' profile, beside the records file; empty:
    // the browsers keep nothing past the run.
    std::filesystem::path path;
    // Made with the first browser, ended at the Player window's close.
    std::unique_ptr<QWebEngineProfile> profile;
    // None in tests that drive no page.
    std::unique_ptr<PageDriver> pageDriver;

    Browsers();
    ~Browsers();
    Browsers(const Browsers&) = delete;
    Browsers& operator=(const Browsers&) = delete;
    // The browsers' profile, made on first use.
    QWebEngineProfile* Profile();
};

}  // namespace xinglan
