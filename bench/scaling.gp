# Renders results.csv as an SVG of three panels: run time, the copy-and-sync
# floor and floor plus storage deletion against the lines of the areas file;
# run time against the events of a run at fixed lines; and the run's peak
# memory against the lines.
# Use: gnuplot -e "csv='bench/results.csv'; out='bench/scaling.svg'" bench/scaling.gp
if (!exists("csv")) csv = "results.csv"
if (!exists("out")) out = "scaling.svg"

set terminal svg size 1800,760 dynamic enhanced font "sans,12" background "white"
set output out
set datafile separator ","
set datafile columnheaders
set key top left box opaque spacing 1.1
set grid
set logscale x
set format x "10^{%L}"
set autoscale xfixmin
set autoscale xfixmax
set offsets graph 0.05, graph 0.05, 0, 0
set xlabel "lines in the areas file"

inseries(dummy) = strcol("case") eq "lines-10k" || strcol("case") eq "lines-100k" || \
                  strcol("case") eq "lines-1M"
series(c) = inseries(0) ? column(c) : NaN
least(dummy) = inseries(0) ? column("floor_median_s") + column("storage_floor_median_s") : NaN
only(n, c) = (strcol("case") eq n) ? column(c) : NaN
# Time against lines at a fixed number of events, and against events at a
# fixed number of lines (a retired area without storage is one event). The
# rows of such a series do not follow one another in the file, and a line
# through undefined points breaks, so each series is read on its own, its
# rows sorted by x (column 2 is "lines", column 4 "due").
series_rows(pattern, key) = sprintf("< (head -n 1 '%s'; grep -E '^(%s),' '%s' | sort -t, -k%d,%dg)", \
    csv, pattern, csv, key, key)
at_events = series_rows("events-10k-5k|events-100k-5k|events-1M-5k", 2)
at_lines = series_rows("events-1M-500|events-1M-5k|events-1M-50k", 4)

set multiplot layout 1,3 title "echoreap: cost against the size of the areas file (medians)"

set title "run time"
set key outside below Left reverse opaque noenhanced font ",10" maxrows 7
set yrange [*:*]
set logscale y
set ylabel "seconds"
plot csv using "lines":(series("run_median_s")) with linespoints lw 2 pt 7 \
         title "echoreap run", \
     csv using "lines":(series("floor_median_s")) with linespoints lw 2 dt 2 pt 5 \
         title "floor: dd conv=fsync of the areas file", \
     csv using "lines":(least(0)) with linespoints lw 1 dt 3 pt 4 \
         title "floor + rm -r of the due areas' storage", \
     csv using "lines":(only("lines-1M-due50", "run_median_s")) with points pt 3 ps 1.8 \
         title "run, 50 due areas", \
     csv using "lines":(only("lines-1M-due50", "floor_median_s")*1.3) with points pt 2 ps 1.8 \
         title "1.3 x floor, 50 due areas", \
     csv using "lines":(only("queue-100k", "run_median_s")) with points pt 9 ps 1.6 \
         title "run, 100,000 queue entries (50 due)", \
     csv using "lines":(only("stale-100k", "run_median_s")) with points pt 11 ps 1.6 \
         title "run, 97,000 stale queue entries", \
     csv using "lines":(only("netmail-50k", "run_median_s")) with points pt 13 ps 1.6 \
         title "run, 50,000 netmail messages, none due", \
     csv using "lines":(only("netmail-100", "run_median_s")) with points pt 12 ps 1.6 \
         title "run, 100 netmail messages, none due", \
     at_events using "lines":"run_median_s" with linespoints lw 2 pt 6 \
         title "run, 5,000 due areas without storage", \
     csv using "lines":(only("hub-due5k-nodir", "run_median_s")) with points pt 8 ps 1.6 \
         title "run, hub: 5,000 due without storage, 10,000 newly queued", \
     csv using "lines":(only("hub-stale-97k", "run_median_s")) with points pt 10 ps 1.6 \
         title "run, hub: 97,000 stale queue entries, 1,000 due without storage"

set title "run time against events at 1,000,000 lines"
set xlabel "due areas without storage (events)"
set key outside below Left reverse opaque font ",10"
plot at_lines using "due":"run_median_s" with linespoints lw 2 pt 7 \
         title "echoreap run", \
     at_lines using "due":"floor_median_s" with linespoints lw 2 dt 2 pt 5 \
         title "floor: dd conv=fsync of the areas file"
set xlabel "lines in the areas file"

set title "peak memory of the run (max RSS)"
set key outside below Left reverse opaque font ",10"
unset logscale y
set yrange [0:*]
set ylabel "MiB"
plot csv using "lines":(series("peak_rss_kib")/1024.0) with linespoints lw 2 pt 7 \
         title "echoreap run", \
     csv using "lines":(only("queue-100k", "peak_rss_kib")/1024.0) with points pt 9 ps 1.6 \
         title "run, 100,000 queue entries", \
     csv using "lines":(only("stale-100k", "peak_rss_kib")/1024.0) with points pt 11 ps 1.6 \
         title "run, 97,000 stale queue entries", \
     csv using "lines":(only("netmail-50k", "peak_rss_kib")/1024.0) with points pt 13 ps 1.6 \
         title "run, 50,000 netmail messages"

unset multiplot
