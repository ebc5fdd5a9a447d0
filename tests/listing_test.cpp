// The console listing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "test_support.hpp"
#include "zrk_tm_temp.hpp"

namespace {

using test_support::capture_stdout;
using test_support::reading;
using zrk_tm_temp::TMseries;
using zrk_tm_temp::TMtemp;

// Captures what disp_data prints and compares the whole text, so header order, tabs and line ends
// all count. The series are indexed from 0 while the headers count from 1: series[1] prints under
// T2ZRK. A series without readings still prints its header.
TEST(DispData, ListsEverySeriesUnderItsHeader) {
  TMseries series;
  series[1] = {reading("14:07:09", 1, 21.5f), reading("14:07:10.5", 2, 21.0f)};
  // Negative zero keeps its sign and a quiet NaN prints as NaN. Date and time come out as the text
  // given, so 0:0:0 is not padded.
  series[3] = {
      TMtemp{"1.1.1970", "0:0:0", 0, -0.0f},
      TMtemp{"01.01.1970", "00:00:01", 1, std::numeric_limits<float>::quiet_NaN()}};
  zrk_tm_temp::Status status;
  const std::string out =
      capture_stdout([&] { status = zrk_tm_temp::disp_data(series); });
  EXPECT_TRUE(status.ok());
  EXPECT_EQ(out,
            "timestamp\tT1ZRK\n"
            "timestamp\tT2ZRK\n"
            "05.03.2024 14:07:09\t21.5\n"
            "05.03.2024 14:07:10.5\t21\n"
            "timestamp\tT3ZRK\n"
            "timestamp\tT4ZRK\n"
            "1.1.1970 0:0:0\t-0\n"
            "01.01.1970 00:00:01\tNaN\n");
  const std::string empty =
      capture_stdout([] { (void)zrk_tm_temp::disp_data(TMseries{}); });
  EXPECT_EQ(empty,
            "timestamp\tT1ZRK\ntimestamp\tT2ZRK\ntimestamp\tT3ZRK\ntimestamp\tT4ZRK\n");
}

}  // namespace
