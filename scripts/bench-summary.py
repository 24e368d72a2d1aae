#!/usr/bin/env python3
"""Collects one `make bench` run into build/bench/summary.json.

Inputs, all in the folder given (build/bench): the Google Benchmark JSON
files (core.json, lwo.json, import.json when present) and the "name value"
figure files the Wine harnesses write (skin-wine.txt, frame-wine.txt,
driver-wine.txt).

Output: one flat object of figures under stable names (ratios are measured
within one run; times in milliseconds; memory in MiB), with the commit and
the time of the run, so a figure can be followed across commits:
    python3 scripts/bench-summary.py build/bench
"""
import json
import os
import subprocess
import sys
import time

LAYOUTS = ["one_pair", "alternating", "rig", "figure"]

# The driver control's steps as make bench runs them
# (warm+dynamic+static_whole+static_whole+managed+targets+targets+reset):
# what each leaves behind against the step before.
DRIVER_STEPS = [
    ("driver.left.first_user_draw_mib", "1_warm", "device"),
    ("driver.left.dynamic_buffer_mib", "2_dynamic", "1_warm"),
    ("driver.left.static_buffer_mib", "3_static_whole", "2_dynamic"),
    ("driver.left.static_buffer_again_mib", "4_static_whole", "3_static_whole"),
    ("driver.left.managed_buffer_mib", "5_managed", "4_static_whole"),
    ("driver.left.shader_targets_mib", "6_targets", "5_managed"),
    ("driver.left.shader_targets_again_mib", "7_targets", "6_targets"),
    ("driver.left.reset_mib", "8_reset", "7_targets"),
]


def benchmarks(path):
    """Median real time (ms) and counters of every benchmark in one file."""
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        data = json.load(f)
    times, fallback = {}, {}
    for b in data.get("benchmarks", []):
        name = b.get("run_name", b["name"])
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
        entry = {"ms": b["real_time"] * scale}
        entry.update({k: v for k, v in b.items() if isinstance(v, (int, float)) and k not in entry})
        if b.get("aggregate_name") == "median":
            times[name] = entry
        elif b.get("run_type", "iteration") == "iteration":
            fallback.setdefault(name, entry)
    for name, entry in fallback.items():
        times.setdefault(name, entry)
    return times


def figures(path):
    out = {}
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                parts = line.split()
                if len(parts) == 2:
                    try:
                        out[parts[0]] = float(parts[1])
                    except ValueError:
                        pass
    return out


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "build/bench"
    core = benchmarks(os.path.join(folder, "core.json"))
    lwo = benchmarks(os.path.join(folder, "lwo.json"))
    summary = {}

    def ms(table, name):
        entry = table.get(name)
        return entry["ms"] if entry else None

    def ratio(key, a, b):
        if a is not None and b:
            summary[key] = round(a / b, 4)

    def put(key, value):
        if value is not None:
            summary[key] = round(value, 4)

    # Welding: the library's build against the reference remap, and the
    # growth of Model3_Weld from 1,000 to 65,000 faces.
    for faces in (1000, 8000, 65000):
        ratio("weld.welded_mesh_vs_reference_remap.%d" % faces, ms(core, "BM_WeldedMeshBuild/%d/0" % faces),
              ms(core, "BM_WeldReferenceRemap/%d" % faces))
        ratio("weld.model3_weld_vs_reference_remap.%d" % faces, ms(core, "BM_Weld/%d/0" % faces),
              ms(core, "BM_WeldReferenceRemap/%d" % faces))
    growth = core.get("BM_WeldGrowth")
    if growth and "ratio" in growth:
        put("weld.model3_weld_growth", growth["ratio"])

    # Skin pass: per layout and path against the plain loop; the one-pair
    # blend against the memory floor; eight lanes against four.
    floor = {p: ms(core, "BM_SkinFloor/%d" % a) for p, a in (("avx", 1), ("sse2", 0))}
    for path, avx in (("avx", 1), ("sse2", 0)):
        put("skin.%s.floor.ms" % path, floor[path])
        for index, layout in enumerate(LAYOUTS):
            pass_ms = ms(core, "BM_SkinPositions/%d/%d" % (avx, index))
            plain_ms = ms(core, "BM_SkinPlain/%d/%d" % (avx, index))
            put("skin.%s.%s.ms" % (path, layout), pass_ms)
            put("skin.%s.%s.plain_ms" % (path, layout), plain_ms)
            put("skin.%s.%s.plan_build_ms" % (path, layout), ms(core, "BM_SkinPlanBuild/%d/%d" % (avx, index)))
            # The ratios from the row that takes the three in turns.
            turns = core.get("BM_SkinAgainstReferences/%d/%d" % (avx, index), {})
            if "vs_plain" in turns:
                put("skin.%s.%s.vs_plain" % (path, layout), turns["vs_plain"])
                put("skin.%s.%s.vs_floor" % (path, layout), turns["vs_floor"])
                # The pass without the plan it keeps, and the plan's memory.
                if "unplanned_vs_plain" in turns:
                    put("skin.%s.%s.unplanned_vs_plain" % (path, layout), turns["unplanned_vs_plain"])
                    put("skin.%s.%s.plan_kib" % (path, layout), turns["plan_kib"])
            else:
                ratio("skin.%s.%s.vs_plain" % (path, layout), pass_ms, plain_ms)
                ratio("skin.%s.%s.vs_floor" % (path, layout), pass_ms, floor[path])
        ratio("skin.%s.one_bone.vs_floor" % path, ms(core, "BM_SkinPositionsOneBone/%d" % avx), floor[path])
        ratio("skin.%s.pass_with_normals.vs_floor" % path, ms(core, "BM_SkinPassWithNormals/%d" % avx), floor[path])
    for index, layout in enumerate(LAYOUTS):
        ratio("skin.%s.avx_vs_sse2" % layout, ms(core, "BM_SkinPositions/1/%d" % index),
              ms(core, "BM_SkinPositions/0/%d" % index))

    # Loaders.
    ratio("qkp.load_largest_vs_record_write", ms(core, "BM_QkpLoadLargest"), ms(core, "BM_QkpRecordWrite"))
    ratio("qkp.load_largest_vs_map_bytes", ms(core, "BM_QkpLoadLargest"), ms(core, "BM_QkpMapBytes"))
    for polygons in (1000, 65000):
        ratio("lwo.load_vs_qkp_load.%d" % polygons, ms(lwo, "BM_LwoLoad/%d" % polygons),
              ms(lwo, "BM_LwoQkpLoad/%d" % polygons))
        ratio("lwo.load_vs_read_bytes.%d" % polygons, ms(lwo, "BM_LwoLoad/%d" % polygons),
              ms(lwo, "BM_LwoReadBytes/%d" % polygons))
    ratio("lwo.smooth_load_vs_qkp_load.65000", ms(lwo, "BM_LwoLoadSmooth"), ms(lwo, "BM_LwoQkpLoadSmooth"))
    lwo_small, lwo_large = ms(lwo, "BM_LwoLoad/1000"), ms(lwo, "BM_LwoLoad/65000")
    if lwo_small and lwo_large:
        put("lwo.load_growth_per_polygon", (lwo_large / 65000) / (lwo_small / 1000))

    # Under Wine: the skin harness and the frame rows as they were written.
    for name, value in figures(os.path.join(folder, "skin-wine.txt")).items():
        put(name, value)
    frame = figures(os.path.join(folder, "frame-wine.txt"))
    for name, value in frame.items():
        put(name, value)
    base = frame.get("frame.2.ms")
    if base is not None:
        for row in ("7", "0_curved_L4"):
            if "frame.%s.ms" % row in frame:
                put("frame.%s.ms_above_mode2" % row, frame["frame.%s.ms" % row] - base)

    # Memory after all the frame rows against the scene's: the process's
    # commit (under Wine the Unix process's resident anonymous pages), the
    # library's own records, and the Unix side by owner.
    def growth(key, after, loaded):
        if after in frame and loaded in frame:
            put(key, frame[after] - frame[loaded])

    growth("frame.memory.commit_growth_mib", "frame.memory.commit_after_mib", "frame.memory.commit_loaded_mib")
    growth("frame.memory.private_committed_growth_mib", "frame.memory.private_committed_after_mib",
           "frame.memory.private_committed_loaded_mib")
    growth("frame.memory.library_growth_mib", "frame.memory.library_after_mib", "frame.memory.library_loaded_mib")
    if "frame.memory.largest_free_loaded_mib" in frame and "frame.memory.largest_free_after_mib" in frame:
        put("frame.memory.largest_free_loss_mib",
            frame["frame.memory.largest_free_loaded_mib"] - frame["frame.memory.largest_free_after_mib"])
    for part in ("rss_anon", "anon_windows", "anon_unix_heap", "anon_unix_mmap", "anon_unix_code", "anon_unix_file"):
        growth("frame.memory.unix.%s_growth_mib" % part, "frame.memory.unix.after_%s_mib" % part,
               "frame.memory.unix.loaded_%s_mib" % part)

    # The driver control (bench/win/driver_memory.cpp): what each kind of
    # resource leaves behind once released, on a bare device.
    driver = figures(os.path.join(folder, "driver-wine.txt"))
    for name, value in driver.items():
        put(name, value)

    def left(key, step, previous):
        a, b = "driver.%s.rss_anon_mib" % step, "driver.%s.rss_anon_mib" % previous
        if a in driver and b in driver:
            put(key, driver[a] - driver[b])

    for key, step, previous in DRIVER_STEPS:
        left(key, step, previous)

    try:
        commit = subprocess.run(["git", "rev-parse", "--short", "HEAD"], capture_output=True, text=True).stdout.strip()
    except OSError:
        commit = ""
    result = {"commit": commit, "time": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime()),
              "figures": dict(sorted(summary.items()))}
    with open(os.path.join(folder, "summary.json"), "w") as f:
        json.dump(result, f, indent=1)
        f.write("\n")
    print("bench: %d figures in %s" % (len(summary), os.path.join(folder, "summary.json")))


if __name__ == "__main__":
    main()
