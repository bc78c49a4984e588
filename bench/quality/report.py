"""Tables of the benchmark's figures: one row per signal, per rate a column for each strategy and,
with two strategies, their difference (second minus first; negative: the second is better)."""
import numpy as np

NAME_WIDTH = 15
CELL = 7
SHORT = {"reference": "ref", "perceptual": "perc", "default": "dflt", "lame": "lame", "opus": "opus"}
FLOOR_DB = -150.0  # the figures' floor: nothing there at all
CUT_DB = -20.0   # a band-limit tone this far down did not come through at all
ODG_GAP = 0.4    # ODG by which the perceptual encoder may trail lame on a clip


def cell(v, digits=1):
    if v is None:
        return "n/a".rjust(CELL)
    if isinstance(v, str):
        return v.rjust(CELL)
    if v <= FLOOR_DB:
        return "-inf".rjust(CELL)
    return f"{v:{CELL}.{digits}f}"


def diff_pairs(shown):
    """The differences shown: perceptual minus reference and, with lame there, perceptual minus
    lame; each as (first, second)."""
    return [(a, "perceptual") for a in ("reference", "lame") if a in shown and "perceptual" in shown]


def diff_label(pair, count):
    return "diff" if count == 1 and pair[0] == "reference" else SHORT[pair[1]][0] + "-" + SHORT[pair[0]][0]


def columns(shown):
    pairs = diff_pairs(shown)
    return [SHORT.get(s, s[:CELL]) for s in shown] + [diff_label(p, len(pairs)) for p in pairs]


def group_width(shown):
    """Width of one rate's columns."""
    return max(CELL * len(columns(shown)), len("292 kbit/s") + 1)


def header(shown, rates, lead=""):
    width = group_width(shown)
    top = " " * (NAME_WIDTH + len(lead)) + " |".join(f"{r} kbit/s".rjust(width) for r in rates)
    cols = "".join(c.rjust(CELL) for c in columns(shown)).rjust(width)
    sub = "signal".ljust(NAME_WIDTH) + lead + " |".join(cols for _ in rates)
    return top + "\n" + sub + "\n" + "-" * len(sub)


def row_cells(values, shown, digits):
    """values: one per column shown (number, text or None); the differences follow them."""
    out = list(values)
    for a, b in diff_pairs(shown):
        x, y = values[shown.index(a)], values[shown.index(b)]
        out.append(y - x if isinstance(x, float) and isinstance(y, float) else None)
    return "".join(cell(v, digits) for v in out).rjust(group_width(shown))


def pick(res, key, sub=None):
    if res is None or "error" in res:
        return "fail"
    v = res.get(key)
    if v is not None and sub is not None:
        v = v.get(sub)
    return v


def table(title, table_data, names, shown, rates, value, lead_fn=None, summary=True, probes=(),
          higher_better=False, digits=1):
    """Prints one table; value(result) gives a cell's number or text. With `summary`, adds the mean
    over the rows, over the rows that are not `probes`, and how many rows the perceptual encoder
    makes worse than the reference (and, with lame shown, how many it leaves behind lame)."""
    names = [n for n in names if any(isinstance(value(table_data[n][s][r]), float)
                                     for s in shown for r in rates)]
    if not names:
        return
    lead = "" if lead_fn is None else "source".rjust(CELL) + " |"
    print(f"\n{title}\n" + header(shown, rates, lead))
    grid = {n: {r: [value(table_data[n][s][r]) for s in shown] for r in rates} for n in names}
    for n in names:
        pre = "" if lead_fn is None else cell(lead_fn(n)) + " |"
        print(n.ljust(NAME_WIDTH) + pre + " |".join(row_cells(grid[n][r], shown, digits) for r in rates))
    if not summary:
        return
    print("-" * (NAME_WIDTH + len(lead) + (group_width(shown) + 2) * len(rates) - 2))
    groups = [("mean", names)]
    programme = [n for n in names if n not in probes]
    if programme and len(programme) < len(names):
        groups.append(("mean, programme", programme))
    for label, group in groups:
        means = [[mean_of([grid[n][r][i] for n in group]) for i in range(len(shown))] for r in rates]
        print(label.ljust(NAME_WIDTH) + " " * len(lead) + " |".join(row_cells(m, shown, digits) for m in means))
    sign = -1.0 if higher_better else 1.0
    width = group_width(shown)
    for a, b in diff_pairs(shown):
        def gaps(r):
            x, y = grid_pairs(grid, names, r, shown.index(a), shown.index(b))
            return [sign * (v - u) for u, v in zip(x, y)]
        label = "worse (count)" if a == "reference" else "behind lame"
        print(label.ljust(NAME_WIDTH) + " " * len(lead)
              + " |".join(str(sum(1 for g in gaps(r) if g > 0)).rjust(width) for r in rates))
        if a == "lame" and higher_better:
            print(f"  by > {ODG_GAP}".ljust(NAME_WIDTH) + " " * len(lead)
                  + " |".join(str(sum(1 for g in gaps(r) if g > ODG_GAP)).rjust(width) for r in rates))


def grid_pairs(grid, names, r, i, j):
    """The rows' values in columns i and j where both are numbers."""
    rows = [grid[n][r] for n in names if isinstance(grid[n][r][i], float) and isinstance(grid[n][r][j], float)]
    return [row[i] for row in rows], [row[j] for row in rows]


def mean_of(values):
    return float(np.mean(values)) if all(isinstance(v, float) for v in values) else None


def mirror_value(res):
    m = pick(res, "mirror")
    if not isinstance(m, dict):
        return m
    return "cut" if m["tone_kept_db"] < CUT_DB else m["image_dbc"]


def source_value(data, name, strategies, rates, value):
    """The first number value(result) gives for the signal: a figure of the source itself."""
    for s in strategies:
        for r in rates:
            v = value(data[name][s][r])
            if isinstance(v, float):
                return v
    return None


def nmr_table(data, names, strategies, rates, stereo_mode, probes=()):
    mode = f", --stereo {stereo_mode}" if stereo_mode else ""
    table(f"NMR, mean over frames (dB; lower is better; below about -10 is usually inaudible{mode})",
          data, names, strategies, rates, lambda r: pick(r, "nmr_db"), probes=probes)


def odg_table(data, names, strategies, rates, probes=()):
    table("Objective Difference Grade (BS.1387; higher is better: 0 no difference heard, -1 perceptible, "
          "-4 very annoying)",
          data, names, strategies, rates, lambda r: pick(r, "odg"), probes=probes, higher_better=True,
          digits=2)


def pre_echo_tables(data, names, strategies, rates):
    table("Pre-echo: coding noise in 1.5-5.5 kHz over the 1500 samples before each attack, relative to the "
          "source there (dB, median over attacks; at most 0 wanted)",
          data, names, strategies, rates, lambda r: pick(r, "pre_echo", "median_db"))
    table("Pre-echo, worst attack (dB)", data, names, strategies, rates,
          lambda r: pick(r, "pre_echo", "max_db"), summary=False)


def stereo_table(data, names, strategies, rates):
    table("Stereo: side-to-mid ratio in 3-6 kHz, decoded (dB; the source's in the first column; "
          "closer to it is better)",
          data, names, strategies, rates, lambda r: pick(r, "stereo", "decoded_db"),
          lead_fn=lambda n: source_value(data, n, strategies, rates, lambda r: pick(r, "stereo", "source_db")),
          summary=False)


def errors(data, names, strategies, rates):
    for n in names:
        for s in strategies:
            for r in rates:
                if "error" in data[n][s][r]:
                    print(f"failed: {n} {s} {r} kbit/s: {data[n][s][r]['error']}")


def print_all(data, names, strategies, peer_names, rates, stereo_mode, probes):
    strategies = strategies + peer_names
    odg_table(data, names, strategies, rates, probes)
    nmr_table(data, names, strategies, rates, stereo_mode, probes)
    pre_echo_tables(data, names, strategies, rates)
    stereo_table(data, names, strategies, rates)
    table("Mirror images: strongest component above the band-limit tones, relative to the tone "
          "(dBc; cut: the tone itself is outside the coded band)",
          data, names, strategies, rates, mirror_value, summary=False)
    errors(data, names, strategies, rates)


def khz(v):
    return v / 1000 if isinstance(v, float) else v


def percent(v):
    return 100 * v if isinstance(v, float) else v


def print_recordings(data, names, strategies, peer_names, rates, stereo_mode):
    strategies = strategies + peer_names
    odg_table(data, names, strategies, rates)
    nmr_table(data, names, strategies, rates, stereo_mode)
    table("Disturbed frames: share of frames in which some band's noise is more than 1.5 dB above "
          "its mask (%; lower is better)",
          data, names, strategies, rates, lambda r: percent(pick(r, "disturbed")))
    table("Bandwidth delivered (kHz; the source's in the first column)",
          data, names, strategies, rates, lambda r: khz(pick(r, "bandwidth_hz")),
          lead_fn=lambda n: khz(source_value(data, n, strategies, rates,
                                             lambda r: pick(r, "bandwidth_ref_hz"))),
          summary=False)
    pre_echo_tables(data, names, strategies, rates)
    stereo_table(data, names, strategies, rates)
    errors(data, names, strategies, rates)


def print_peer_rates(data, peer_names, rates):
    """The rate each peer coded at, for each of quartet's."""
    for p in peer_names:
        used = {}
        for by_strategy in data.values():
            for r in rates:
                res = by_strategy.get(p, {}).get(r) or {}
                if "rate_kbps" in res:
                    used.setdefault(r, set()).add(res["rate_kbps"])
        if used:
            print(f"\n{p} at " + ", ".join(f"{'/'.join(str(u) for u in sorted(used[r]))} for {r}"
                                          for r in rates if r in used) + " kbit/s")


def print_speed(speed):
    if speed:
        print("\nEncoding speed at 132 kbit/s, stereo, whole process on one core:")
        for s, v in speed.items():
            x = v["x_real_time"]
            print(f"  {s:15s} " + (f"{x:6.0f}x real time ({v['seconds_audio']:.0f} s of audio in "
                                   f"{v['seconds_wall'] * 1000:.0f} ms)" if x else "failed"))
