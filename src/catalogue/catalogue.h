#pragma once
// The film catalogue: its category pages, keyword search and a film's play
// addresses. The whole-region harvest is in harvest.h.

#include "catalogue/category_pages.h"
#include "catalogue/film_record.h"
#include "catalogue/keyword_search.h"
#include "catalogue/play_addresses.h"
