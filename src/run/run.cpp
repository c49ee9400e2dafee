#include "run/run.h"

#include <string>

#include "common/failure.h"
#include "common/report.h"
#include "common/run_settings.h"
#include "common/version.h"
#include "page/page_file.h"
#include "page/vip_list.h"
#include "run/clock_text.h"
#include "settings/settings.h"

namespace ditdahs {
namespace {

constexpr std::string_view kBannerNotice =
    "\xCC\xCD\x10"
    "DITDAHS - the caller's name in Morse code on every page";
constexpr std::string_view kBannerCredit =
    "\xC8\xCD\x10"
    "A RemoteAccess Utility. Written for sysops, free to use.";

// Interrupt keys are ignored for the whole run; the old handling comes back
// when it ends, however it ends.
class BreakCheckingOff {
 public:
  explicit BreakCheckingOff(Console& console) : console_(console) {
    console_.setBreakChecking(false);
  }
  ~BreakCheckingOff() { console_.setBreakChecking(true); }
  BreakCheckingOff(const BreakCheckingOff&) = delete;
  BreakCheckingOff& operator=(const BreakCheckingOff&) = delete;

 private:
  Console& console_;
};

// The failure trap: runs the stages with the trap armed. Whatever fails in
// them ends them at once and comes here to the failure path, which names no
// cause on the screen (the sysop is told it after the report). Files the
// failed stage had open are closed by then, and a half-written page is
// thrown away.
// A failure after the page stage (the finish line's clock) leaves the new
// page in place, and the cause says so.
template <typename Stages>
int failureTrap(Host& host, Report& report, Stages& stages, const bool& pageInPlace) {
  std::string cause;
  if (runTrapped(stages, cause)) return kExitSuccess;
  if (pageInPlace) cause = withPageInPlace(cause, kPageName);
  report.explain(cause);
  report.bell();
  report.reportLine(prefixed("UNKNOWN ERROR!"));
  report.reportLine(prefixed("DITDAHS shutting down abnormally at ") + stampText(host));
  return kExitFailure;
}

// A failure outside the trap: before it is armed, or in the failure path itself.
int untrappedFailure(Host& host, Report& report, std::string_view what) {
  report.lineEnd();
  report.reportLine("Run-time error: " + std::string(what));
  if (host.inputIsTerminal() && host.outputIsTerminal()) {
    report.lineEnd();
    report.reportText("Hit any key to return to system");
    host.waitForKey();
    report.lineEnd();
  }
  return kExitUntrapped;
}

// The sequence from the banner to the finish line. The stages run inside
// the failure trap; what runs before it is armed, and the failure path
// itself, run inside a trap of their own that ends the run untrapped.
int runStages(Host& host, Report& report) {
  int status = kExitUntrapped;
  auto sequence = [&] {
    report.clearScreen();
    report.reportLine(kBannerNotice);
    report.reportLine(kBannerCredit);
    report.reportLine(prefixed("DITDAHS ") + kShortVersion + " Fired up at " + stampText(host));
    RunSettings settings;
    bool pageInPlace = false;
    auto stages = [&] {
      readSettings(host, host, report, settings);
      checkVipList(host, report, settings);
      writePageFile(host, report, settings);
      pageInPlace = true;
      report.reportLine(prefixed("DITDAHS Finished at ") + stampText(host));
    };
    status = failureTrap(host, report, stages, pageInPlace);
  };
  std::string cause;
  if (!runTrapped(sequence, cause)) {
    report.explain(cause);
    status = untrappedFailure(host, report, cause);
  }
  return status;
}

}  // namespace

int runProgram(Host& host) {
  BreakCheckingOff breakOff(host);
  Report report(host);
  const int status = runStages(host, report);
  // After the report's last line: what the sysop needs to know of the run.
  report.writeCauses();
  return status;
}

}  // namespace ditdahs
