// PAGE.RA as the page writer makes it, through the in-memory host.
#pragma once

#include <string>

#include "host/memory/memory_host.h"
#include "page/page_file.h"
#include "settings/number_value.h"

namespace ditdahs::testing {

inline void writePage(MemoryHost& host, const std::string& name, const std::string& speed = "15",
                      const std::string& tone = "500") {
  RunSettings settings;
  settings.userName = name;
  settings.speedText = speed;
  settings.toneText = tone;
  settings.speed = numberValue(speed);
  settings.tone = numberValue(tone);
  Report report(host);
  writePageFile(host, report, settings);
}

inline std::string writtenPage(const std::string& name, const std::string& speed = "15",
                               const std::string& tone = "500") {
  MemoryHost host;
  writePage(host, name, speed, tone);
  return host.files.at("/BBS/PAGE.RA").bytes;
}

}  // namespace ditdahs::testing
