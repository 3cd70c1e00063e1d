# Renders the benchmark figures of results.csv as an SVG of two panels:
# run time and copy-and-sync floor against the areas-file lines, and the
# run's peak memory against the lines.
# Use: gnuplot -e "csv='bench/results.csv'; out='bench/scaling.svg'" bench/scaling.gp
if (!exists("csv")) csv = "results.csv"
if (!exists("out")) out = "scaling.svg"

set terminal svg size 1100,460 dynamic enhanced font "sans,12" background "white"
set output out
set datafile separator ","
set key top left box opaque
set grid
set logscale x
set format x "10^{%L}"
set xrange [5000:2000000]
set xlabel "lines in the areas file"

base(c)  = (strcol(1) eq "lines-10k" || strcol(1) eq "lines-100k" || strcol(1) eq "lines-1M") ? column(c) : NaN
only(n, c) = (strcol(1) eq n) ? column(c) : NaN

set multiplot layout 1,2 title "echoreap: cost against the size of the areas file"

set title "run time (median of repetitions)"
set logscale y
set ylabel "seconds"
plot csv every ::1 using 2:(base(7))  with linespoints lw 2 pt 7 title "echoreap run", \
     csv every ::1 using 2:(base(9))  with linespoints lw 2 dt 2 pt 5 title "floor: dd conv=fsync of the areas file", \
     csv every ::1 using 2:(only("queue-100k", 7)) with points pt 9 ps 1.6 title "run, 100,000 queue entries", \
     csv every ::1 using 2:(only("queue-100k", 9)) with points pt 8 ps 1.6 title "floor, same tree", \
     csv every ::1 using 2:(only("netmail-50k", 7)) with points pt 13 ps 1.6 title "run, 50,000 netmail messages"

set title "peak memory of the run (max RSS)"
unset logscale y
set yrange [0:*]
set ylabel "MiB"
plot csv every ::1 using 2:(base(12)/1024.0) with linespoints lw 2 pt 7 title "echoreap run", \
     csv every ::1 using 2:(only("queue-100k", 12)/1024.0) with points pt 9 ps 1.6 title "run, 100,000 queue entries", \
     csv every ::1 using 2:(only("netmail-50k", 12)/1024.0) with points pt 13 ps 1.6 title "run, 50,000 netmail messages"

unset multiplot
