// Finding sensor names: every form of the search against the definition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sensor_scan.hpp"
#include "zrk_tm_temp.hpp"

namespace {

// Reference: four plain substring searches.
unsigned sensors_by_search(std::string_view line) {
  unsigned found = 0;
  for (std::size_t i = 0; i < zrk_tm_temp::tm_idx.size(); ++i) {
    if (line.find(zrk_tm_temp::tm_idx[i]) != std::string_view::npos) found |= 1u << i;
  }
  return found;
}

TEST(SensorsInLine, EqualsFourSubstringSearches) {
  for (std::string_view line :
       {"T1MBH 21.5", "xT1MBHy", "T3MBH T1MBH", "T1MBH T2MBH T3MBH T4MBH", "T5MBH",
        "T0MBH", "TMBH", "1MBH", "MBH", "T1MB", "t1mbh", "T1MBHT2MBH", "TT1MBH", "T1MMBH",
        "T", "", "MBHT4MBH", "T2MBH"}) {
    EXPECT_EQ(zrk_tm_temp::sensors_in_line(line), sensors_by_search(line)) << line;
  }
}

// The first whole sensor name in `text` and the line feeds before it, by
// the definition.
std::pair<std::size_t, std::size_t> first_name(std::string_view text) {
  std::size_t at = text.size();
  for (std::size_t i = 0; i < zrk_tm_temp::tm_idx.size(); ++i)
    at = std::min(at, text.find(zrk_tm_temp::tm_idx[i]));
  return {at, static_cast<std::size_t>(std::count(
                  text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'))};
}

TEST(FindSensorName, EveryVariantFindsTheFirstNameAndCountsTheLineFeedsBefore) {
  // Names and near misses at every offset of a few blocks, some cut by the
  // end of what is searched, among line feeds; the same bytes for every
  // variant.
  std::mt19937 random(9);
  const char* pieces[] = {"T1MBH",  "T4MBH", "T5MBH", "T0MBH", "TMBH", "T2MB", "MBH",
                          "T3MBHx", "\n",    "\n\n",  "T",     "x",    " ",    "TT2MBH"};
  std::vector<std::string> texts;
  for (std::size_t at = 0; at < 70; ++at) {
    std::string text(72, 'M');
    for (std::size_t i = 1; i < text.size(); i += 3) text[i] = '\n';
    text.replace(at, std::min<std::size_t>(5, 72 - at), "T3MBH", 0, 5);
    texts.push_back(text.substr(0, 72));
  }
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    while (text.size() < 1 + random() % 150) text += pieces[random() % std::size(pieces)];
    texts.push_back(text);
  }
  std::size_t compared = 0;
  for (const auto& variant : zrk_tm_temp::sensor_name_search_variants()) {
    if (!variant.supported) {
      std::printf("sensor search %s: not supported by this processor\n", variant.name);
      continue;
    }
    ++compared;
    for (const std::string& text : texts) {
      for (std::size_t length = text.size() >= 6 ? text.size() - 6 : 0;
           length <= text.size(); ++length) {
        const std::string_view part(text.data(), length);
        const auto [at, feeds_before] = first_name(part);
        std::size_t feeds = 5;
        const char* hit = variant.search(part.data(), part.data() + part.size(), feeds);
        ASSERT_EQ(hit - part.data(), static_cast<std::ptrdiff_t>(at))
            << variant.name << ": " << part;
        ASSERT_EQ(feeds, 5 + feeds_before) << variant.name << ": " << part;
      }
    }
  }
  EXPECT_GE(compared, 2u);  // the scalar form and at least one SIMD form
}

}  // namespace
