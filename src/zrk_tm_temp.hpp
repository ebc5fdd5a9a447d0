// zrk_tm_temp: reads the four temperature sensors out of raw ZRK data files
// and writes them as one CSV file per sensor. The module's front header: it
// declares nothing itself and gathers the headers of its concepts, from the
// bottom up.
#pragma once

#include "base/status.hpp"      // the result of every fallible operation
#include "base/vocabulary.hpp"  // the tables, TMtemp, TMseries

#include "job/jobs.hpp"            // parse_data_file, parse_data_dir
#include "job/search.hpp"          // FoundFiles, find_files_regex
#include "output/csv_writer.hpp"   // save_data_csv
#include "output/listing.hpp"      // disp_data
#include "read/reader.hpp"         // read_data
#include "store/series_order.hpp"  // sort_data

#include "base/interruption.hpp"   // what a signal that ends a job undoes
#include "output/output_file.hpp"  // outputs replaced whole
#include "output/summary.hpp"      // the job summary in JSON
#include "plot/plot.hpp"           // the chart of --plot
