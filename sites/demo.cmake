# The demo profile: every outside site is played by tools/demo-sites on
# 127.0.0.1. Each site is its own origin, told apart by port; the demo
# server listens on XINGLAN_DEMO_BASE_PORT + the offsets named in
# tools/demo-sites/ports.h.
set(XINGLAN_DEMO_BASE_PORT 18480)
set(XINGLAN_NOTICE_PAGE      "http://127.0.0.1:18480/notice.html")
set(XINGLAN_CATALOGUE_BASE   "http://127.0.0.1:18481")
set(XINGLAN_CATALOGUE_DOMAIN "127.0.0.1:18481")
set(XINGLAN_BT_PAGE_PREFIX   "http://127.0.0.1:18482/")
set(XINGLAN_CORE_PAGES
    "http://127.0.0.1:18490/;http://127.0.0.1:18491/;http://127.0.0.1:18492/?zsb;http://127.0.0.1:18493/;http://127.0.0.1:18494/")
set(XINGLAN_CORE3_OPERATOR   "http://127.0.0.1:18483")
set(XINGLAN_FORUM_PAGE       "http://127.0.0.1:18484/forum.php")
set(XINGLAN_FILE_HOST_PAGE   "http://127.0.0.1:18485/")
set(XINGLAN_ENGINE1_SEARCH   "http://127.0.0.1:18486/search.php")
set(XINGLAN_ENGINE2_SITE     "http://127.0.0.1:18487/")
set(XINGLAN_TAG_DOMAINS
    "demo-d1.example;demo-d2.example;demo-d3.example;demo-d4.example;demo-d5.example;demo-d6.example;demo-d7.example;demo-d8.example;demo-d9.example")
# The demo's notice page signs tables from serial 1 on.
set(XINGLAN_SITE_TABLE_MIN_SERIAL 0)
# No update key: the build makes its own demo key pair when it is configured
# (cmake/DemoUpdateKey.cmake), and the demo sites sign with its secret half.
set(XINGLAN_DEMO_UPDATE_KEY ON)
