// The page driver against real pages in a real QWebEngineView: which element
// each key selects, skip counts, the attach token, and what happens to pages
// loaded since the latest attach.

#include <QSignalSpy>
#include <QWebEngineView>
#include <memory>

#include "platform/browser_handle.h"
#include "platform/qt_text.h"
#include "platform/web_page_driver.h"
#include "support/gui_test_base.h"
#include "text/text.h"

namespace xinglan::test {
namespace {

const char kInputsPage[] = R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<input type="hidden" name="u" id="hidden-u" value="keep">
<input type="button" name="u" id="button-u" value="按钮">
<input type="text" name="q" id="first-text" title="搜索">
<input type="text" name="u" id="text-u">
<input type="password" id="pw" name="secret">
<input type="text" name="u" id="second-u">
<input type="checkbox" name="box" id="box">
<input type="text" id="u" name="other">
</body></html>)HTML";

const char kLinksPage[] = R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<script>window.clicks = []; function hit(e) { window.clicks.push(e.id); return false; }</script>
<a id="first" href="#one" onclick="return hit(this)">一</a>
<a id="play" class="big" href="#two" onclick="return hit(this)" title="开始">立即播放</a>
<a id="again" href="#three" onclick="return hit(this)">立即播放</a>
<a id="styled" class="play-button" href="#four" onclick="return hit(this)">看</a>
<a id="blank" href="#five" target="_blank" onclick="window.lastTarget = this.target; return hit(this)">新窗口</a>
</body></html>)HTML";

const char kTallPage[] = R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8"></head>
<body style="margin:0"><div style="width:3000px;height:3000px">%1</div></body></html>)HTML";

class PageDriverTest : public GuiTestBase {
protected:
    void SetUp() override {
        GuiTestBase::SetUp();
        driver_ = MakeWebPageDriver();
        view_ = MakeView();
    }
    void TearDown() override {
        driver_.reset();
        views_.clear();
        GuiTestBase::TearDown();
    }

    QWebEngineView* MakeView() {
        views_.push_back(std::make_unique<QWebEngineView>());
        QWebEngineView* v = views_.back().get();
        v->resize(640, 400);
        v->show();
        return v;
    }

    // Shows `html` in `view` and waits for it to finish loading.
    static void Show(QWebEngineView* view, const QString& html) {
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        view->setHtml(html, QUrl(QStringLiteral("http://127.0.0.1/page.html")));
        ASSERT_TRUE(WaitFor([&] { return loaded.count() > 0; }, 15000));
        ASSERT_TRUE(loaded.takeFirst().at(0).toBool());
    }

    QString Value(const char* id) {
        return RunScript(view_, QStringLiteral("document.getElementById('%1').value").arg(QLatin1String(id)))
            .toString();
    }

    std::unique_ptr<PageDriver> driver_;
    std::vector<std::unique_ptr<QWebEngineView>> views_;
    QWebEngineView* view_ = nullptr;
};

struct InputCase {
    const char* key;
    int skip;
    bool written;
    const char* target;  // id of the input that receives the value
};

TEST_F(PageDriverTest, SetInputValueFindsTheWritableInputByNameIdTitleOrNumber) {
    const InputCase cases[] = {
        {"u", 0, true, "text-u"},         // hidden and button inputs named "u" are passed over
        {"u", 1, true, "second-u"},       // skip passes over one match
        {"u", 2, true, "u"},              // ... and the id "u" is the third match
        {"u", 3, false, nullptr},         // skipped past every match
        {"搜索", 0, true, "first-text"},  // by title
        {"secret", 0, true, "pw"},        // password inputs are writable
        {"pw", 0, true, "pw"},            // by id
        {"U", 0, false, nullptr},         // comparison is case-sensitive
        {"2", 0, true, "text-u"},         // the 2nd writable input (hidden/button/checkbox not counted)
        {"5", 0, true, "u"},
        {"6", 0, false, nullptr},
        {"box", 0, false, nullptr},  // check boxes are not text inputs
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.key + std::string(" skip ") + std::to_string(c.skip));
        Show(view_, Ui(kInputsPage));
        ASSERT_TRUE(driver_->AttachBrowser(BrowserHandleOf(view_)));
        EXPECT_EQ(driver_->SetInputValue(Gbk(c.key), Gbk("magnet:?xt=urn:btih:ABC 中文"), c.skip), c.written);
        for (const char* id : {"hidden-u", "first-text", "text-u", "pw", "second-u", "u"}) {
            const bool isTarget = c.target && std::string(id) == c.target;
            const QString v = Value(id);
            if (isTarget) {
                EXPECT_EQ(v, Ui("magnet:?xt=urn:btih:ABC 中文")) << id;
            } else {
                EXPECT_NE(v, Ui("magnet:?xt=urn:btih:ABC 中文")) << id;
            }
        }
        EXPECT_EQ(Value("hidden-u"), QStringLiteral("keep"));
    }
}

struct LinkCase {
    const char* key;
    int skip;
    bool found;
    const char* clicked;  // id of the link clicked
};

TEST_F(PageDriverTest, ClickLinkFindsTheLinkByHrefIdTitleTextClassOrNumber) {
    const LinkCase cases[] = {
        {"立即播放", 0, true, "play"},   // by visible text, though its id differs
        {"立即播放", 1, true, "again"},  // skip passes over the first text match
        {"立即播放", 2, false, nullptr},
        {"play-button", 0, true, "styled"},                      // by class name
        {"开始", 0, true, "play"},                               // by title
        {"http://127.0.0.1/page.html#three", 0, true, "again"},  // by resolved href
        {"#three", 0, false, nullptr},                           // the raw attribute is not the href
        {"first", 0, true, "first"},                             // by id
        {"3", 0, true, "again"},                                 // the 3rd link
        {"PLAY", 0, false, nullptr},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.key + std::string(" skip ") + std::to_string(c.skip));
        Show(view_, Ui(kLinksPage));
        ASSERT_TRUE(driver_->AttachBrowser(BrowserHandleOf(view_)));
        EXPECT_EQ(driver_->ClickLink(Gbk(c.key), c.skip, false), c.found);
        // The click follows the answer; a link not found has nothing to wait for.
        const auto clicks = [&] { return RunScript(view_, QStringLiteral("window.clicks.join(',')")).toString(); };
        if (c.clicked) WaitFor([&] { return !clicks().isEmpty(); });
        EXPECT_EQ(clicks().toStdString(), c.clicked ? c.clicked : "");
    }
}

TEST_F(PageDriverTest, ClearTargetEmptiesTheLinkTargetBeforeClicking) {
    Show(view_, Ui(kLinksPage));
    ASSERT_TRUE(driver_->AttachBrowser(BrowserHandleOf(view_)));
    ASSERT_TRUE(driver_->ClickLink("blank", 0, true));
    ASSERT_TRUE(WaitFor([&] { return RunScript(view_, QStringLiteral("window.clicks.length")).toInt() == 1; }));
    EXPECT_EQ(RunScript(view_, QStringLiteral("window.lastTarget")).toString(), QString());
}

TEST_F(PageDriverTest, AttachToAViewThatNoLongerExistsFailsAndKeepsThePreviousDocument) {
    Show(view_, Ui(kInputsPage));
    ASSERT_TRUE(driver_->AttachBrowser(BrowserHandleOf(view_)));

    auto gone = std::make_unique<QWebEngineView>();
    const BrowserHandle goneHandle = BrowserHandleOf(gone.get());
    gone.reset();
    EXPECT_FALSE(driver_->AttachBrowser(goneHandle));
    EXPECT_FALSE(driver_->AttachBrowser(BrowserHandle{}));

    EXPECT_TRUE(driver_->SetInputValue("u", "still here"));
    EXPECT_EQ(Value("text-u"), QStringLiteral("still here"));
}

TEST_F(PageDriverTest, NothingIsFoundBeforeTheFirstAttach) {
    Show(view_, Ui(kInputsPage));
    EXPECT_FALSE(driver_->SetInputValue("u", "x"));
    EXPECT_FALSE(driver_->ClickLink("u"));
    EXPECT_EQ(Value("text-u"), QString());
}

TEST_F(PageDriverTest, ScrollDocumentActsOnlyOnThePageOfTheLatestAttach) {
    Show(view_, QString::fromLatin1(kTallPage).arg(QStringLiteral("first")));
    ASSERT_TRUE(driver_->AttachBrowser(BrowserHandleOf(view_)));
    driver_->ScrollDocument(100, 137);
    EXPECT_EQ(RunScript(view_, QStringLiteral("document.documentElement.scrollTop")).toInt(), 137);
    EXPECT_EQ(RunScript(view_, QStringLiteral("document.documentElement.scrollLeft")).toInt(), 100);

    // A navigation without a new attach: the held document is gone from view.
    Show(view_, QString::fromLatin1(kTallPage).arg(QStringLiteral("second")));
    driver_->ScrollDocument(100, 137);
    EXPECT_EQ(RunScript(view_, QStringLiteral("document.documentElement.scrollTop")).toInt(), 0);
    EXPECT_EQ(RunScript(view_, QStringLiteral("document.documentElement.scrollLeft")).toInt(), 0);
    EXPECT_FALSE(driver_->SetInputValue("1", "x"));

    ASSERT_TRUE(driver_->AttachBrowser(BrowserHandleOf(view_)));
    driver_->ScrollDocument(100, 137);
    EXPECT_EQ(RunScript(view_, QStringLiteral("document.documentElement.scrollTop")).toInt(), 137);
}

TEST_F(PageDriverTest, ThePageCannotForgeTheAttachToken) {
    Show(view_, QString::fromLatin1(kTallPage).arg(QStringLiteral("first")));
    ASSERT_TRUE(driver_->AttachBrowser(BrowserHandleOf(view_)));
    Show(view_, QString::fromLatin1(kTallPage).arg(
                    QStringLiteral("<script>window.__xinglanAttach = 'x';</script>")));
    driver_->ScrollDocument(100, 137);
    EXPECT_EQ(RunScript(view_, QStringLiteral("document.documentElement.scrollTop")).toInt(), 0);
}

TEST_F(PageDriverTest, HidePageScrollbarsLooksUpThePageShownNow) {
    Show(view_, QString::fromLatin1(kTallPage).arg(QStringLiteral("tall")));
    // No attach needed: the page shown now gets the rule.
    driver_->HidePageScrollbars(BrowserHandleOf(view_));
    EXPECT_EQ(
        RunScript(view_, QStringLiteral("getComputedStyle(document.documentElement).overflow")).toString(),
        QStringLiteral("hidden"));
    // Scrolling by script still works under the rule.
    ASSERT_TRUE(driver_->AttachBrowser(BrowserHandleOf(view_)));
    driver_->ScrollDocument(100, 137);
    EXPECT_EQ(RunScript(view_, QStringLiteral("document.documentElement.scrollTop")).toInt(), 137);
}

// Pages built to keep their scroll bars: a later rule in the body, a rule
// with priority, a style on the html element, and a policy that forbids
// inline styles (so no style element of ours would apply).
TEST_F(PageDriverTest, HidePageScrollbarsWinsOverThePagesOwnRules) {
    // Tall and wide without any style of its own, which a policy could block.
    QString tall = QStringLiteral("<pre>");
    for (int i = 0; i < 200; ++i) tall += QString(400, QLatin1Char('x')) + QLatin1Char('\n');
    tall += QStringLiteral("</pre>");
    struct Case {
        const char* what;
        QString page;
    };
    const auto page = [&](const char* head, const char* bodyStart, const char* htmlAttributes = "") {
        return QStringLiteral(
                   "<!DOCTYPE html><html %1><head><meta charset=\"utf-8\">%2</head><body>%3%4</body></html>")
            .arg(QLatin1String(htmlAttributes), QLatin1String(head), QLatin1String(bodyStart), tall);
    };
    const char kPolicy[] = R"(<meta http-equiv="Content-Security-Policy" content="style-src 'self'">)";
    const Case cases[] = {
        {"rule in the body", page("", "<style>html { overflow: scroll; }</style>")},
        {"rule with priority", page("<style>html { overflow: scroll !important; }</style>", "")},
        {"more specific rule", page("<style>html:root:not(.x) { overflow-y: scroll; }</style>", "")},
        {"style on the html element", page("", "", R"(style="overflow: scroll")")},
        {"no inline styles allowed", page(kPolicy, "")},
        {"only the page's own styles allowed",
         page(R"(<meta http-equiv="Content-Security-Policy" content="style-src 'nonce-p4ge'">)",
              R"(<style nonce="p4ge">html { overflow: scroll; }</style>)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Show(view_, c.page);
        // The page shows its bars before.
        ASSERT_GT(RunScript(view_, QStringLiteral("window.innerWidth - document.documentElement.clientWidth"))
                      .toInt(),
                  0);
        driver_->HidePageScrollbars(BrowserHandleOf(view_));
        EXPECT_EQ(
            RunScript(view_, QStringLiteral("getComputedStyle(document.documentElement).overflowX + ' ' + "
                                            "getComputedStyle(document.documentElement).overflowY"))
                .toString()
                .toStdString(),
            "hidden hidden");
        EXPECT_TRUE(WaitFor([&] {
            return RunScript(view_,
                             QStringLiteral("(window.innerWidth - document.documentElement.clientWidth) + "
                                            "(window.innerHeight - document.documentElement.clientHeight)"))
                       .toInt() == 0;
        }));
    }
}

TEST_F(PageDriverTest, SetInputValueWritesEveryKindOfTextInput) {
    const char kPage[] = R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<input type="hidden" name="u" value="keep">
<input type="url" name="u" id="url">
<input type="search" name="u" id="search">
<input type="tel" name="u" id="tel">
<input type="email" name="u" id="email">
<input type="future-kind" name="u" id="unknown">
<input type="number" name="u" id="number">
</body></html>)HTML";
    // The value fits every one of them, so the browser keeps what is written.
    const struct {
        int skip;
        const char* target;
    } cases[] = {{0, "url"}, {1, "search"}, {2, "tel"}, {3, "email"}, {4, "unknown"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        Show(view_, Ui(kPage));
        ASSERT_TRUE(driver_->AttachBrowser(BrowserHandleOf(view_)));
        EXPECT_TRUE(driver_->SetInputValue("u", "http://a.test/1", c.skip));
        EXPECT_EQ(Value(c.target).toStdString(), "http://a.test/1");
    }
    // A number input is no text input.
    Show(view_, Ui(kPage));
    ASSERT_TRUE(driver_->AttachBrowser(BrowserHandleOf(view_)));
    EXPECT_FALSE(driver_->SetInputValue("u", "http://a.test/1", 5));
    EXPECT_EQ(Value("number"), QString());
}

TEST_F(PageDriverTest, AnUnansweringPageCountsAsFindingNothingWithinASecond) {
    Show(view_, Ui(kInputsPage));
    ASSERT_TRUE(driver_->AttachBrowser(BrowserHandleOf(view_)));
    // The page's main thread is busy for three seconds.
    view_->page()->runJavaScript(QStringLiteral("var t = Date.now(); while (Date.now() - t < 3000) {}"));
    // Waiting for the page would find the input; giving up after a second
    // finds nothing, and the page gets no late write either.
    EXPECT_FALSE(driver_->SetInputValue("u", "late"));
    EXPECT_NE(RunScript(view_, QStringLiteral("document.getElementById('text-u').value"), 10000).toString(),
              QStringLiteral("late"));
}

TEST_F(PageDriverTest, DrivesTheFirstCorePageOfTheDemoSites) {
    view_->setUrl(QUrl(QString::fromStdString(ctx().program.sites.corePages[0])));
    ASSERT_TRUE(WaitForPage(view_, QString::fromStdString(ctx().program.sites.corePages[0])));
    ASSERT_TRUE(driver_->AttachBrowser(BrowserHandleOf(view_)));
    EXPECT_TRUE(driver_->SetInputValue("u", Gbk("thunder://QUHkuK3mlodaWg==")));
    EXPECT_TRUE(driver_->ClickLink("play-button"));
    EXPECT_TRUE(WaitFor([&] { return !demoSites().receivedLinks(1).empty(); }));
    EXPECT_EQ(demoSites().receivedLinks(1), std::vector<std::string>{"thunder://QUHkuK3mlodaWg=="});
    EXPECT_EQ(RunScript(view_, QStringLiteral("document.getElementById('state').textContent")).toString(),
              Ui("正在播放"));
}

}  // namespace
}  // namespace xinglan::test
