// zrk_tm_temp: reads the four temperature sensors out of raw ZRK data files
// and writes them as one CSV file per sensor. The module's front header: it
// declares nothing itself and gathers the headers of its concepts, from the
// bottom up.
#pragma once

#include "status.hpp"      // the result of every fallible operation
#include "vocabulary.hpp"  // the tables, TMtemp, TMseries

#include "csv_writer.hpp"    // save_data_csv
#include "jobs.hpp"          // parse_data_file, parse_data_dir
#include "listing.hpp"       // disp_data
#include "reader.hpp"        // read_data
#include "search.hpp"        // FoundFiles, find_files_regex
#include "series_order.hpp"  // sort_data

#include "interruption.hpp"  // what a signal that ends a job undoes
#include "output_file.hpp"   // outputs replaced whole
#include "plot.hpp"          // the chart of --plot
#include "summary.hpp"       // the job summary in JSON
