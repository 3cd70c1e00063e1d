# Renders results.csv as an SVG of two panels: run time, the copy-and-sync
# floor and floor plus storage deletion against the lines of the areas file;
# and the run's peak memory against the lines.
# Use: gnuplot -e "csv='bench/results.csv'; out='bench/scaling.svg'" bench/scaling.gp
if (!exists("csv")) csv = "results.csv"
if (!exists("out")) out = "scaling.svg"

set terminal svg size 1200,480 dynamic enhanced font "sans,12" background "white"
set output out
set datafile separator ","
set datafile columnheaders
set key top left box opaque spacing 1.1
set grid
set logscale x
set format x "10^{%L}"
set xrange [5000:2000000]
set xlabel "lines in the areas file"

inseries(dummy) = strcol("case") eq "lines-10k" || strcol("case") eq "lines-100k" || \
                  strcol("case") eq "lines-1M"
series(c) = inseries(0) ? column(c) : NaN
least(dummy) = inseries(0) ? column("floor_median_s") + column("storage_floor_median_s") : NaN
only(n, c) = (strcol("case") eq n) ? column(c) : NaN

set multiplot layout 1,2 title "echoreap: cost against the size of the areas file (medians)"

set title "run time"
set key bottom right
set yrange [0.0001:20]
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
     csv using "lines":(only("lines-1M-due50", "floor_median_s")*2) with points pt 2 ps 1.8 \
         title "2 x floor, 50 due areas", \
     csv using "lines":(only("queue-100k", "run_median_s")) with points pt 9 ps 1.6 \
         title "run, 100,000 queue entries (50 due)", \
     csv using "lines":(only("stale-100k", "run_median_s")) with points pt 11 ps 1.6 \
         title "run, 97,000 stale queue entries", \
     csv using "lines":(only("netmail-50k", "run_median_s")) with points pt 13 ps 1.6 \
         title "run, 50,000 netmail messages, none due", \
     csv using "lines":(only("netmail-100", "run_median_s")) with points pt 12 ps 1.6 \
         title "run, 100 netmail messages, none due"

set title "peak memory of the run (max RSS)"
set key top left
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
