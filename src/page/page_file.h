// The page stage: PAGE.RA in the current directory, the name in Morse code.
#pragma once

#include <string>
#include <string_view>

#include "common/host.h"
#include "common/report.h"
#include "common/run_settings.h"
#include "page/timing.h"

namespace ditdahs {

// The page's name, in the current folder.
inline constexpr std::string_view kPageName = "PAGE.RA";

// Appends the command lines for one character's elements: a dot is a tone of
// one dot length, a dash of three, each followed by one dot of silence; a long
// pause is three dots of silence.
void writeElements(std::string& page, std::string_view elements, const PageTiming& timing);

// The three comment lines that open the page. Line ends, end-of-file bytes
// and NUL bytes in the name are written as blanks, so the name stays on its
// own line as text.
std::string pageHeader(std::string_view userName);

void writePageFile(Files& files, Report& report, const RunSettings& settings);

// A failure's cause once the new page has its name, as the sysop is told it:
// "cause (the new page PAGE.RA is in place...)", with what the commit left.
// page is the page's path as a message shows it.
std::string withPageInPlace(std::string_view cause, std::string_view page,
                            const Committed& committed = {});

}  // namespace ditdahs
