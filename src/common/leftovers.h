// What the hosts' sweeps of leftovers share: how old a file of the
// program's own must be before a run may take it for what a dead run left.
#pragma once

namespace ditdahs {

// A new page that never took its name, or an old page moved aside, whose
// time stamp lies within this of the clock may belong to a run that is still
// going, on another node or through another view of the folder (where locks
// and sharing modes do not reach): the sweep leaves it for a later run. A run
// takes well under a second. The window lies on both sides of the clock, as
// another machine's clock may run a little ahead of this one's; a time stamp
// further ahead counts as old, so that a clock set back (to 1980 after a
// power cut) cannot keep a leftover for ever.
inline constexpr long kLeftoverSeconds = 120;

}  // namespace ditdahs
