#include "convert/day_files.h"

#include <cstdio>

#include "convert/ttp/number_scan.h"

namespace convert {

const char* const kMonthAbbreviations[13] = {
    "",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool SplitRequestedDate(std::string_view text, RequestedDate* date) {
  if (text.size() < 8) return false;
  RequestedDate split;
  split.day = ParseAtoi(text.substr(6));
  split.month = ParseAtoi(text.substr(4, 2));
  split.year = ParseAtoi(text.substr(0, 4));
  if (split.month < 1 || split.month > 12) return false;
  *date = split;
  return true;
}

std::string TtpFileName(const ConversionRequest& request, int index) {
  std::string name;
  name.reserve(request.archiveDirectory.size() + request.host.size() +
               request.date.size() + 24);
  name += request.archiveDirectory;
  name += '\\';
  name += request.host;
  name += "\\interval\\";
  name += request.date;
  name += '_';
  name += std::to_string(index);
  name += ".ttp";
  return name;
}

std::string CpcFileName(const ConversionRequest& request,
                        const RequestedDate& date) {
  // "%04d%3s%02d": the month name always has three letters.
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d%3s%02d", date.year,
                kMonthAbbreviations[date.month], date.day);
  return request.dataDirectory + "\\tuvo_" + request.host + "_" + stamp +
         "_1.cpc";
}

}  // namespace convert
