// The console words of the statistics pages and the value graphs:
//
//   "debug n"                         statistics page n (0 hides; clamped to 0..9)
//   "graph [step] [delta] min max var" graph 0 (or 1 when 0 is in use) follows
//                                     the variable of the focused car
//   "graph clear"                     all four graphs detached and emptied
//
// Main thread only.
#pragma once

struct VCommandCall;

void CommandDebug(const VCommandCall& call);
void CommandGraph(const VCommandCall& call);
// Sets the handlers of "debug " and "graph " in the word table.
void InstallStatsWords();
