#!/usr/bin/python3
"""How long after SIGINT a long `db.lx` call raises KeyboardInterrupt.

    PYTHONPATH=build/python bench/interrupt_bench.py DB_DIR [TIMES]

Each time, a backtracking grep that would run for minutes is started and
SIGINT sent 0.2 s later from a timer thread; printed: the median and the
largest delay from the signal to the exception.
"""
import os
import signal
import statistics
import sys
import threading
import time

import lexora

db = lexora.open(sys.argv[1])
times = int(sys.argv[2]) if len(sys.argv) > 2 else 20
pattern = ".*" * 120 + "[0-9]"
delays = []
for _ in range(times):
    sent = []

    def interrupt():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(0.2, interrupt)
    timer.start()
    try:
        db.lx(pattern, *["-grepn"] * 16)
        sys.exit("the search ended before the signal")
    except KeyboardInterrupt:
        delays.append(time.monotonic() - sent[0])
    timer.join()
print("SIGINT to KeyboardInterrupt over %d calls: median %.2f ms, largest %.2f ms" %
      (times, statistics.median(delays) * 1e3, max(delays) * 1e3))
