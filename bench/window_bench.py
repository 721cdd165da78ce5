#!/usr/bin/python3
"""Whole-process benchmarks of the desktop window, side by side with a plain web view.

    window_bench.py <kivo_bench_app> <bench_bare_webview> <frontend_bench dir> [--runs N] [--before APP]
                    [--reads-reference <bench_reads_reference>] [--reads-only] [--streams-only]

--reads-only runs the bulk-read figures alone (they need --reads-reference); --streams-only the
streaming-read figures alone (with --before, for both programs).

Both programs run under one Xvfb + openbox. The benchmark page (frontend_bench/hub/index.html,
the same bytes in both) times itself with performance.now() and reports back: the desktop
window through its own command channel (save_batch_output of a small JSON file into the working
folder, read here), the plain program through a script message it prints to stdout.

--before names the same benchmark program built from an earlier revision: its command channel is
measured in the same rounds, so the table shows the channel before and after side by side.

Start-up: the wall clock read just before spawning, against the page's load event in the same
clock (performance.timeOrigin + performance.now()). Each run gets a fresh working folder and
XDG_DATA_HOME; a warm-up run of each program is not counted; runs alternate between the two.
"""
import hashlib
import json
import os
import re
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

BIG_BYTES = 100 * 1000 * 1000
SAVE_BYTES = 10 * 1000 * 1000
ROUNDTRIPS = {"batches": 10, "per_batch": 300}
ROUNDS = 3
# The command channel: per batch, per_batch calls one after another, flight_rounds rounds of
# in_flight calls at once, and (in the first body_runs batches) one raw body of body_bytes.
CHANNEL = dict(ROUNDTRIPS, flight_rounds=3, in_flight=100, body_bytes=SAVE_BYTES, body_runs=5)


def start_display(work):
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    os.close(write_fd)
    number = b""
    deadline = time.monotonic() + 20
    while not number.endswith(b"\n"):
        if time.monotonic() > deadline or not select.select([read_fd], [], [], 1)[0] and xvfb.poll() is not None:
            sys.exit("Xvfb did not start")
        chunk = os.read(read_fd, 16)
        if not chunk:
            sys.exit("Xvfb did not start")
        number += chunk
    os.close(read_fd)
    display = ":" + number.decode().strip()
    env = dict(os.environ, DISPLAY=display)
    wm = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          start_new_session=True)
    # The window manager is ready once it owns the screen's selection.
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        probe = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True, text=True)
        if "window id" in probe.stdout:
            break
        time.sleep(0.05)
    return display, [wm, xvfb]


def stop(proc):
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
    else:
        # The program is gone; its web processes may not be yet.
        try:
            os.killpg(proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass


def base_env(display, work, run_dir):
    env = dict(os.environ, DISPLAY=display)
    env["XDG_DATA_HOME"] = os.path.join(run_dir, "data")
    env["XDG_CACHE_HOME"] = os.path.join(work, "cache")
    env["XDG_CONFIG_HOME"] = os.path.join(work, "config")
    env.pop("WEBKIT_INSPECTOR_SERVER", None)
    return env


def read_json_file(path):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None  # not there yet, or still being written


def run_app(app, display, work, run_dir, plan=None, timeout=120):
    """One run of the desktop window; returns (spawn wall-clock ms, load report, result report)."""
    os.makedirs(os.path.join(run_dir, "data"), exist_ok=True)
    if plan is not None:
        with open(os.path.join(run_dir, "bench-plan.json"), "w") as f:
            json.dump(plan, f)
    env = base_env(display, work, run_dir)
    spawn_ms = time.time() * 1000
    proc = subprocess.Popen([app], cwd=run_dir, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            start_new_session=True)
    want = "bench-result.json" if plan is not None else "bench-load.json"
    deadline = time.monotonic() + timeout
    result = None
    try:
        while time.monotonic() < deadline:
            result = read_json_file(os.path.join(run_dir, want))
            if result is not None and result.get("done"):
                break
            if proc.poll() is not None:
                break
            time.sleep(0.01)
        load = read_json_file(os.path.join(run_dir, "bench-load.json"))
    finally:
        stop(proc)
    if load is None or result is None:
        err = proc.stderr.read().decode(errors="replace")[-2000:]
        sys.exit(f"the desktop window gave no report (exit {proc.returncode}):\n{err}")
    return spawn_ms, load, result


def run_bare(bare, display, work, run_dir, url, root, big=None, plan=None, timeout=120):
    os.makedirs(os.path.join(run_dir, "data"), exist_ok=True)
    env = base_env(display, work, run_dir)
    args = [bare, "--url", url, "--root", root]
    if big:
        args += ["--file", big]
    if plan is not None:
        args += ["--plan", json.dumps(plan)]
    spawn_ms = time.time() * 1000
    proc = subprocess.Popen(args, cwd=run_dir, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            start_new_session=True)
    reports = {}
    try:
        out, err = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        stop(proc)
        sys.exit("the plain web view did not finish")
    stop(proc)
    for line in out.decode().splitlines():
        m = re.match(r"BENCH (\S+) (.*)", line)
        if m:
            reports[m.group(1)] = json.loads(m.group(2))
    if "bench-load.json" not in reports:
        sys.exit(f"the plain web view gave no report (exit {proc.returncode}):\n{err.decode(errors='replace')[-2000:]}")
    return spawn_ms, reports["bench-load.json"], reports.get("bench-result.json")


def start_http_server(directory):
    """A loopback http server on a free port, serving <directory>."""
    server = subprocess.Popen([sys.executable, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                               "--directory", directory],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
    line = server.stdout.readline().decode()
    m = re.search(r"port (\d+)", line)
    if not m:
        stop(server)
        sys.exit("the loopback http server did not start: " + line)
    return server, int(m.group(1))


def fmt(v, unit):
    return f"{v:,.1f} {unit}" if v < 100 else f"{v:,.0f} {unit}"


# ---- bulk reads: fetch() of a 100 MB local file and of the table's 25 MB file, against a plain
# read() in C, a bare Brotli decode of the table entry's stream, and an in-page copy of the same
# bytes; XMLHttpRequest of the same URLs shows the schemes' path beside the page bridge's.

TABLE_KEY = "/big/table.bin"
TABLE_BYTES = 25_000_000
READ_ROUNDS = 5


def reference(reads_reference, *args):
    out = subprocess.run([reads_reference, *args], capture_output=True, text=True, timeout=600)
    if out.returncode != 0:
        sys.exit(f"{reads_reference} {' '.join(args)}: {out.stderr.strip()}")
    return json.loads(out.stdout)["ms"]


def web_processes(pid):
    """The WebKit web processes started by the program `pid`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/status") as f:
                status = dict(line.split(":\t", 1) for line in f.read().splitlines() if ":\t" in line)
        except OSError:
            continue
        if status.get("PPid", "").strip() == str(pid) and status.get("Name", "").startswith("WebKitWebProces"):
            found.append(int(entry))
    return found


def memory_kb(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def run_app_memory(app, display, work, run_dir, plan, timeout=300):
    """One read of the large file in the desktop window while its web process is watched: answers
    (resident kB before the read, peak resident kB during it, the page's report)."""
    os.makedirs(os.path.join(run_dir, "data"), exist_ok=True)
    with open(os.path.join(run_dir, "bench-plan.json"), "w") as f:
        json.dump(plan, f)
    env = base_env(display, work, run_dir)
    proc = subprocess.Popen([app], cwd=run_dir, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            start_new_session=True)
    deadline = time.monotonic() + timeout
    try:
        while read_json_file(os.path.join(run_dir, "bench-memory-ready.json")) is None:
            if time.monotonic() > deadline or proc.poll() is not None:
                sys.exit("the desktop window never got ready to read:\n" + proc.stderr.read().decode(errors="replace")[-2000:])
            time.sleep(0.01)
        pages = web_processes(proc.pid)
        if len(pages) != 1:
            sys.exit(f"expected one web process of the window, found {pages}")
        web = pages[0]
        time.sleep(0.5)  # the ready report's own work settles
        before = memory_kb(web, "VmRSS")
        with open(f"/proc/{web}/clear_refs", "w") as f:
            f.write("5")  # the peak starts again from what is resident now
        with open(plan["read_memory"]["go"], "w") as f:
            f.write("go")
        result = None
        while time.monotonic() < deadline:
            result = read_json_file(os.path.join(run_dir, "bench-result.json"))
            if result is not None and result.get("done"):
                break
            time.sleep(0.01)
        peak = memory_kb(web, "VmHWM")
    finally:
        stop(proc)
    if not result or result.get("error"):
        sys.exit(f"memory read: {result.get('error') if result else 'no result'}")
    return before, peak, result


def plan_runner(app, display, work):
    """Runs the desktop window once per plan, each in a fresh folder; answers the page's result."""
    numbers = iter(range(100000))

    def run(plan):
        run_dir = os.path.join(work, f"reads-{next(numbers)}")
        res = run_app(app, display, work, run_dir, plan, timeout=600)[2]
        shutil.rmtree(run_dir, ignore_errors=True)
        if not res or res.get("error"):
            sys.exit(f"desktop window: {res.get('error') if res else 'no result'}")
        return res
    return run


def bench_reads(app, reads_reference, display, work, app_run, big):
    """Times the reads and prints their rows; `app_run(plan)` runs the desktop window once."""
    table_file = os.path.join(os.path.dirname(app), "frontend_window_bench", TABLE_KEY.lstrip("/"))
    table_bytes = os.path.getsize(table_file)
    fig = {k: [] for k in ("fetch_ms", "xhr_ms", "copy_ms", "table_ms", "table_xhr_ms", "table_copy_ms")}
    c_read, brotli = [], []
    for _ in range(READ_ROUNDS):
        # The floors run in turn with the window's reads, so a busy spell falls on all alike.
        c_read += reference(reads_reference, "read", big, "1")
        brotli += reference(reads_reference, "brotli", TABLE_KEY, "1")
        res = app_run({"reads": {"target": big, "bytes": BIG_BYTES, "table_url": "kivo://localhost" + TABLE_KEY,
                                 "table_bytes": table_bytes, "runs": 1, "xhr": True}})["reads"]
        for k in fig:
            fig[k] += res[k]
    memory = {}
    for via in ("fetch", "xhr", "stream", "response"):
        peaks = []
        for i in range(3):
            run_dir = os.path.join(work, f"memory-{via}-{i}")
            go = os.path.join(run_dir, "go")
            before, peak, _ = run_app_memory(app, display, work, run_dir,
                                             {"read_memory": {"target": big, "go": go, "via": via}})
            peaks.append((peak - before) * 1024 / BIG_BYTES)
            shutil.rmtree(run_dir, ignore_errors=True)
        memory[via] = statistics.median(peaks)

    med = {k: statistics.median(v) for k, v in fig.items()}
    c_ms, br_ms = statistics.median(c_read), statistics.median(brotli)
    rows = [
        ("100 MB file: fetch / read() in C", med["fetch_ms"], c_ms, "<= 2.0", 2.0),
        ("100 MB file: fetch / in-page copy", med["fetch_ms"], med["copy_ms"], "<= 1.5", 1.5),
        ("25 MB table file: fetch / decode + copy", med["table_ms"], br_ms + med["table_copy_ms"], "<= 1.5", 1.5),
    ]
    print()
    print(f"bulk reads (medians of {READ_ROUNDS} runs each, taken in turn; the page bridge answers fetch(),"
          f" the schemes answer XMLHttpRequest)")
    print(f"{'measure':<42} {'kivo':>12} {'baseline':>12} {'ratio':>7}  {'target':<8} ")
    print("-" * 92)
    for name, a, b, target, limit in rows:
        print(f"{name:<42} {fmt(a, 'ms'):>12} {fmt(b, 'ms'):>12} {a / b:>7.2f}  {target:<8} "
              f"{'met' if a / b <= limit else 'MISSED'}")
    print(f"{'100 MB file: web-process peak / file size':<42} {memory['fetch']:>12.2f} {'':>12} {'':>7}  "
          f"{'<= 2.5':<8} {'met' if memory['fetch'] <= 2.5 else 'MISSED'}")
    print("the schemes' path in the same runs (XMLHttpRequest, answered as every fetch was before the bridge):")
    print(f"  100 MB file {fmt(med['xhr_ms'], 'ms')} ({med['xhr_ms'] / c_ms:.1f}x the read(), "
          f"{med['xhr_ms'] / med['copy_ms']:.1f}x the copy); 25 MB table file {fmt(med['table_xhr_ms'], 'ms')} "
          f"({med['table_xhr_ms'] / (br_ms + med['table_copy_ms']):.1f}x decode + copy); "
          f"web-process peak / file size {memory['xhr']:.2f}")
    print(f"  floors: read() {fmt(c_ms, 'ms')}, in-page copy {fmt(med['copy_ms'], 'ms')} (100 MB); "
          f"Brotli decode {fmt(br_ms, 'ms')}, in-page copy {fmt(med['table_copy_ms'], 'ms')} (25 MB)")
    print(f"  web-process peak / file size when the body reaches arrayBuffer() another way: through the engine's"
          f" reading of its stream {memory['stream']:.2f}; a Response made over the filled array "
          f"{memory['response']:.2f} (the filled array held meanwhile, as the bridge would hold it)")
    print("  where the bytes are copied, through the bridge: the window opens the file (no copy) or decodes the table")
    print("  entry into a memfd (one copy, in the window's process); the web process read()s the descriptor into an")
    print("  array the engine made (the one copy in the web process); arrayBuffer() hands over that array's buffer,")
    print("  blob() and text() copy it once more; a body stream or clone() is the engine's, with its own copies.")
    print("  Through the schemes: the engine gathers the 8 KiB pieces into its own buffer, then copies that into the")
    print("  ArrayBuffer (two copies in the web process).")
    spread = lambda v: ", ".join(f"{x:.0f}" for x in v)
    print(f"  runs (ms): fetch {spread(fig['fetch_ms'])}; read() {spread(c_read)}; table fetch "
          f"{spread(fig['table_ms'])}; decode {spread(brotli)}")


# ---- streaming reads: the first chunk of a 5 GiB file (sparse), the time from abort() to the
# rejection of a 1 GB read under way, the longest invoke round trip while 8 fetches of the table's
# 25 MB file run, and 1 GB through getReader() beside arrayBuffer() of it; the program of an
# earlier revision, when given, in the same rounds.

HUGE_BYTES = 5 * (1 << 30) + 12345
LARGE_BYTES = 1000 * 1000 * 1000
STREAM_ROUNDS = 3


def bench_streams(app_run, before_run, work):
    huge = os.path.join(work, "huge.bin")
    with open(huge, "wb") as f:
        f.truncate(HUGE_BYTES)
    large = os.path.join(work, "large.bin")
    with open(large, "wb") as f:
        block = os.urandom(1 << 20)
        for _ in range(LARGE_BYTES // len(block)):
            f.write(block)
        f.write(block[:LARGE_BYTES % len(block)])
    plan = {"streams": {"huge": huge, "large": large, "large_bytes": LARGE_BYTES, "runs": 1, "settle_ms": 2000,
                        "table_url": "kivo://localhost" + TABLE_KEY}}
    sides = {"app": app_run}
    if before_run:
        sides["before"] = before_run
    got = {side: [] for side in sides}
    for _ in range(STREAM_ROUNDS):
        for side, run in sides.items():
            got[side].append(run(plan)["streams"])
    os.unlink(huge)
    os.unlink(large)

    def med(side, key):
        values = [r[key] for r in got[side] if key in r]
        return statistics.median(values) if values else None

    def figure(side, key, unit):
        v = med(side, key)
        if v is None:
            errors = {r.get(key.replace("_ms", "_error")) for r in got[side]} - {None}
            return "fails: " + ", ".join(sorted(errors)) if errors else "-"
        return fmt(v, unit)

    def throughput(side):
        stream = statistics.median(v for r in got[side] for v in r["stream_ms"])
        whole = statistics.median(v for r in got[side] for v in r["whole_ms"])
        return (LARGE_BYTES / 1e6 / (stream / 1000), LARGE_BYTES / 1e6 / (whole / 1000))

    print()
    print(f"streaming reads (medians of {STREAM_ROUNDS} runs; 'before' is the program of the earlier revision)")
    print(f"{'measure':<50} {'kivo':>14} {'before':>22}  {'target':<10}")
    print("-" * 104)
    rows = [
        ("first chunk of a 5 GiB file", "first_chunk_ms", "ms", 100, lambda v: v <= 100, "<= 100 ms"),
        ("abort() to rejection, 1 GB read under way", "abort_ms", "ms", 200, lambda v: v <= 200, "<= 200 ms"),
        ("longest invoke while 8 x 25 MB table reads", "busy_round_trip_max_ms", "ms", 50, lambda v: v <= 50,
         "<= 50 ms"),
        ("invoke round trip, idle", "idle_round_trip_ms", "ms", None, None, ""),
    ]
    for name, key, unit, _, ok, target in rows:
        v = med("app", key)
        verdict = "" if ok is None else ("met" if v is not None and ok(v) else "MISSED")
        before = figure("before", key, unit) if "before" in got else ""
        print(f"{name:<50} {figure('app', key, unit):>14} {before:>22}  {target:<10} {verdict}")
    s_mb, w_mb = throughput("app")
    ratio = s_mb / w_mb
    line = f"{'1 GB: getReader() / arrayBuffer() throughput':<50} {ratio:>14.2f}"
    if "before" in got:
        b_s, b_w = throughput("before")
        line += f" {b_s / b_w:>22.2f}"
    else:
        line += f" {'':>22}"
    print(line + f"  {'>= 0.5':<10} {'met' if ratio >= 0.5 else 'MISSED'}")
    print(f"  kivo: getReader() {s_mb:,.0f} MB/s, arrayBuffer() {w_mb:,.0f} MB/s; first chunk "
          f"{statistics.median(r.get('first_chunk_bytes', 0) for r in got['app']) / (1 << 20):.0f} MiB; aborted reads "
          f"ended with {sorted({r['abort_result'] for r in got['app']})}; {statistics.median(r['busy_round_trips'] for r in got['app']):.0f}"
          f" round trips during the table reads")
    if "before" in got:
        b_s, b_w = throughput("before")
        print(f"  before: getReader() {b_s:,.0f} MB/s, arrayBuffer() {b_w:,.0f} MB/s; aborted reads ended with "
              f"{sorted({r['abort_result'] for r in got['before']})}; "
              f"{statistics.median(r['busy_round_trips'] for r in got['before']):.0f} round trips during the table reads")
    spread = lambda side, key: ", ".join(f"{r[key]:.0f}" if key in r else "-" for r in got[side])
    for side in got:
        print(f"  runs, {side} (ms): first chunk {spread(side, 'first_chunk_ms')}; abort {spread(side, 'abort_ms')}; "
              f"longest invoke {spread(side, 'busy_round_trip_max_ms')}")


# ---- the command channel: invoke one call after another and 100 at once, and a 10 MB raw body
# from the page, against a script message with reply and a POST body to the plain program's own
# scheme; the program of an earlier revision, when given, in the same rounds.

def measure_channel(app_run, bare_run, before_run=None):
    sides = {"app": app_run, "bare": bare_run}
    if before_run:
        sides["before"] = before_run
    figures = {side: {"sequential_us": [], "in_flight_us": [], "body_ms": []} for side in sides}
    for _ in range(ROUNDS):
        for side, run in sides.items():
            res = run({"channel": CHANNEL})["channel"]
            for kind in figures[side]:
                figures[side][kind].extend(res[kind])
    return figures


def channel_rows(channel):
    med = lambda side, kind: statistics.median(channel[side][kind])
    rows = []
    for name, kind, unit, target, ok in [
        ("invoke round trip, one after another", "sequential_us", "us", "<= 1.10", lambda r: r <= 1.10),
        ("invoke round trip, 100 in flight (per call)", "in_flight_us", "us", "<= 1.00", lambda r: r <= 1.00),
        ("10 MB raw body, page to native", "body_ms", "ms", "<= 0.50", lambda r: r <= 0.50),
    ]:
        a, b = med("app", kind), med("bare", kind)
        rows.append((name, fmt(a, unit), fmt(b, unit), a / b, target, ok(a / b)))
        if "before" in channel:
            p = med("before", kind)
            rows.append(("  the same, the earlier revision", fmt(p, unit), fmt(b, unit), p / b, target, ok(p / b)))
    return rows


def print_channel_reference(channel):
    spread = lambda v: f"{min(v):.0f} .. {max(v):.0f}"
    print("command channel, per batch (min .. max) and each raw body:")
    for side, label in (("app", "kivo"), ("before", "kivo at the earlier revision"), ("bare", "plain program")):
        if side not in channel:
            continue
        f = channel[side]
        print(f"  {label}: sequential batches {spread(f['sequential_us'])} us/call, 100 in flight "
              f"{spread(f['in_flight_us'])} us/call, raw bodies {', '.join(f'{v:.0f}' for v in f['body_ms'])} ms")


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    app, bare, frontend = (os.path.abspath(p) for p in sys.argv[1:4])
    runs = 11
    if "--runs" in sys.argv:
        runs = int(sys.argv[sys.argv.index("--runs") + 1])
    reads_reference = None
    if "--reads-reference" in sys.argv:
        reads_reference = os.path.abspath(sys.argv[sys.argv.index("--reads-reference") + 1])
    reads_only = "--reads-only" in sys.argv
    streams_only = "--streams-only" in sys.argv
    before = None
    if "--before" in sys.argv:
        before = os.path.abspath(sys.argv[sys.argv.index("--before") + 1])
    work = tempfile.mkdtemp(prefix="kivo-window-bench-")
    procs = []
    try:
        display, procs = start_display(work)
        serve_dir = os.path.join(work, "serve")
        os.makedirs(serve_dir)
        shutil.copytree(os.path.join(frontend, "hub"), os.path.join(serve_dir, "hub"))
        big = os.path.join(serve_dir, "big.bin")
        with open(big, "wb") as f:
            chunk = os.urandom(1 << 20)
            left = BIG_BYTES
            while left:
                n = min(left, len(chunk))
                f.write(chunk[:n])
                left -= n
        http, port = start_http_server(serve_dir)
        procs.insert(0, http)
        page = "bare://localhost/hub/index.html"
        if streams_only:
            runner = plan_runner(app, display, work)
            bench_streams(runner, plan_runner(before, display, work) if before else None, work)
            return
        if reads_only:
            if not reads_reference:
                sys.exit("--reads-only needs --reads-reference")
            bench_reads(app, reads_reference, display, work, plan_runner(app, display, work), big)
            return

        # --- start-up: alternating runs after one warm-up of each
        app_ms, bare_ms = [], []
        for i in range(runs + 1):
            run_dir = os.path.join(work, f"start-app-{i}")
            spawn, load, _ = run_app(app, display, work, run_dir)
            if i:
                app_ms.append(load["load_epoch_ms"] - spawn)
            run_dir = os.path.join(work, f"start-bare-{i}")
            spawn, load, _ = run_bare(bare, display, work, run_dir, page, frontend)
            if i:
                bare_ms.append(load["load_epoch_ms"] - spawn)
            shutil.rmtree(os.path.join(work, f"start-app-{i}"), ignore_errors=True)
            shutil.rmtree(os.path.join(work, f"start-bare-{i}"), ignore_errors=True)

        # --- channel, asset fetch and save: short runs of each program in turn, so that a busy
        # spell of the machine falls on both sides alike
        def checked(name, res):
            if not res or res.get("error"):
                sys.exit(f"{name}: {res.get('error') if res else 'no result'}")
            return res

        run_no = iter(range(1000))
        def app_run(plan):
            return checked("desktop window", run_app(app, display, work, os.path.join(work, f"plan-{next(run_no)}"),
                                                     plan, timeout=600)[2])

        def before_run(plan):
            return checked("desktop window of the earlier revision",
                           run_app(before, display, work, os.path.join(work, f"plan-{next(run_no)}"), plan,
                                   timeout=600)[2])

        def bare_run(plan, url=page, big_file=None):
            return checked("plain web view", run_bare(bare, display, work, os.path.join(work, f"plan-{next(run_no)}"),
                                                      url, frontend, big_file, plan, timeout=600)[2])

        channel = measure_channel(app_run, bare_run, before_run if before else None)
        fetch_app, fetch_http, fetch_bare = [], [], []
        for _ in range(ROUNDS):
            fetch_app += app_run({"fetch": {"target": big, "bytes": BIG_BYTES, "runs": 1}})["fetch"]["runs"]
            fetch_http += bare_run({"fetch": {"target": f"http://127.0.0.1:{port}/big.bin", "bytes": BIG_BYTES, "runs": 1}},
                                   url=f"http://127.0.0.1:{port}/hub/index.html")["fetch"]["runs"]
            fetch_bare += bare_run({"fetch": {"target": "bare://localhost/__file__", "bytes": BIG_BYTES, "runs": 1}},
                                   big_file=big)["fetch"]["runs"]
        save_path = os.path.join(work, "out", "nested", "batch.bin")
        save = app_run({"save": {"path": save_path, "bytes": SAVE_BYTES, "runs": ROUNDS}})["save"]
        post = bare_run({"post": {"url": "bare://localhost/__sink__", "path": save_path, "bytes": SAVE_BYTES,
                                  "runs": ROUNDS}})["post"]

        # The save must have written exactly the page's bytes.
        expected = bytearray(SAVE_BYTES)
        x = 0x9e3779b9
        for i in range(SAVE_BYTES):
            x ^= (x << 13) & 0xffffffff
            x ^= x >> 17
            x ^= (x << 5) & 0xffffffff
            expected[i] = x & 0xff
        with open(save_path, "rb") as f:
            saved_ok = hashlib.sha256(f.read()).digest() == hashlib.sha256(expected).digest()

        # --- the table
        a_start, b_start = statistics.median(app_ms), statistics.median(bare_ms)
        mbps = lambda runs: BIG_BYTES / 1e6 / (statistics.median(runs) / 1000)
        a_mb, b_mb, h_mb = mbps(fetch_app), mbps(fetch_bare), mbps(fetch_http)
        save_mbps = save["bytes"] / 1e6 / (save["ms"] / 1000)
        parts = save["parts"][len(save["parts"]) // 2]

        rows = [
            ("start-up to the hub's load event", fmt(a_start, "ms"), fmt(b_start, "ms"), a_start / b_start, "<= 1.10",
             a_start / b_start <= 1.10),
            *channel_rows(channel),
            ("100 MB fetch: asset:// vs http loopback", fmt(a_mb, "MB/s"), fmt(h_mb, "MB/s"), a_mb / h_mb, ">= 1.0",
             a_mb / h_mb >= 1.0),
        ]
        print()
        print(f"kivo window benchmarks (medians: {runs} start-ups, {ROUNDS * CHANNEL['batches']} batches of "
              f"{CHANNEL['per_batch']} calls and of {CHANNEL['flight_rounds']} x {CHANNEL['in_flight']} calls at once, "
              f"{ROUNDS * CHANNEL['body_runs']} raw bodies, {ROUNDS} fetches and saves of each; Xvfb + openbox)")
        print(f"{'measure':<42} {'kivo':>12} {'baseline':>12} {'ratio':>7}  {'target':<8} ")
        print("-" * 92)
        for name, a, b, ratio, target, ok in rows:
            print(f"{name:<42} {a:>12} {b:>12} {ratio:>7.2f}  {target:<8} {'met' if ok else 'MISSED'}")
        print(f"{'10 MB save_batch_output, page to disk':<42} {fmt(save['ms'], 'ms'):>12} "
              f"{fmt(save_mbps, 'MB/s'):>12}          file {'equals' if saved_ok else 'DIFFERS FROM'} the bytes sent")
        print()
        print("baselines: start-up and round trips: the plain GTK + WebKitGTK program (bare:// page, script message"
              " with reply); raw body: a POST of the same bytes to the plain program's own scheme;")
        print("fetch: the plain program loading the file over http from a loopback server.")
        print_channel_reference(channel)
        print("for reference, in the plain program:")
        print(f"  100 MB fetch from its own custom scheme         {fmt(b_mb, 'MB/s'):>12}  "
              f"(kivo asset:// / this = {a_mb / b_mb:.2f})")
        print(f"  start-up runs, kivo: {', '.join(f'{v:.0f}' for v in sorted(app_ms))} ms")
        print(f"  start-up runs, plain: {', '.join(f'{v:.0f}' for v in sorted(bare_ms))} ms")
        spread = lambda v: f"{min(v):.0f} .. {max(v):.0f}"
        print(f"  100 MB fetch runs (ms): asset:// {', '.join(f'{v:.0f}' for v in fetch_app)}; "
              f"http {', '.join(f'{v:.0f}' for v in fetch_http)}; "
              f"bare:// {', '.join(f'{v:.0f}' for v in fetch_bare)}")
        print(f"  10 MB save runs (ms): {', '.join(f'{v:.0f}' for v in save['runs'])}; of which in the page: "
              f"Array.from {parts['array_from_ms']:.0f} ms, JSON.stringify {parts['stringify_ms']:.0f} ms "
              f"({parts['json_bytes'] / 1e6:.1f} MB of text); channel, decode and write "
              f"{save['ms'] - parts['array_from_ms'] - parts['stringify_ms']:.0f} ms")
        print(f"  the same text POSTed to the plain program's own scheme, read and dropped: "
              f"{post['ms']:.0f} ms")
        if reads_reference:
            bench_reads(app, reads_reference, display, work, plan_runner(app, display, work), big)
        bench_streams(app_run, before_run if before else None, work)
    finally:
        for p in procs:
            stop(p)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
