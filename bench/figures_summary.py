#!/usr/bin/env python3
"""Gathers the figures of one benchmark run into summary.md.

    figures_summary.py <figures folder> <bench source folder> <core> <arguments given>

The folder holds each program's whole output as <name>.txt and its status as <name>.status
("<exit code> <wall seconds> <CPU seconds>"). Per program the summary gives its goals (the
sentences of its header comment that name one), its ours / peer lines and the figures of its runs
in no pair (CPU medians with their spread, wall beside), what its output says about missing data or
failed runs, and its exit code; then the total time of the run.
"""

import pathlib
import re
import sys

# The lines the programs end with: "  <measure> CPU <ratio or time> ...".
FIGURE = re.compile(r"^\s+\S.*\sCPU\s+[0-9.]")
# A run that could not measure (its data missing, the peer absent) and the programs' own notes.
TROUBLE = re.compile(r"ERROR OCCURRED|answers differ|not found|missing|could not|cannot|skipped", re.IGNORECASE)
# The product's own log lines (a level, then the date), which may name skipped input of a sample.
LOG = re.compile(r"^[A-Z]{3} \d{4}/\d\d/\d\d ")


def goals(source: pathlib.Path) -> list[str]:
    """The sentences of the header comment that state a goal."""
    if not source.exists():
        return []
    text = []
    for line in source.read_text(encoding="utf-8", errors="replace").splitlines():
        if not line.startswith("//"):
            if text and line.strip() == "":
                continue
            if text:
                break
            continue
        text.append(line[2:].strip())
    words = " ".join(text)
    sentences = re.split(r"(?<=\.)\s+|\s+-\s+", words)
    return [s.strip().lstrip("- ") for s in sentences if "goal" in s.lower()]


def main() -> int:
    folder, sources, core, arguments = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), sys.argv[3], sys.argv[4]
    out = ["# Benchmark figures", ""]
    rows = []
    total_wall = total_cpu = 0.0
    failed = []
    for output in sorted(folder.glob("bench_*.txt")):
        name = output.stem
        status = (folder / f"{name}.status").read_text().split() if (folder / f"{name}.status").exists() else []
        code, wall, cpu = (int(status[0]), float(status[1]), float(status[2])) if len(status) == 3 else (-1, 0.0, 0.0)
        total_wall += wall
        total_cpu += cpu
        lines = output.read_text(encoding="utf-8", errors="replace").splitlines()
        section = [f"## {name}", "", f"Wall {wall:.0f} s, CPU {cpu:.0f} s" + ("" if code == 0 else f", **exit code {code}**")]
        if code != 0:
            failed.append(name)
        stated = goals(sources / f"{name}.cpp")
        if stated:
            section.append("")
        for goal in stated:
            section.append(f"- {goal}" if goal.lower().startswith("goal") else f"- Goal: {goal}")
        figures = [line for line in lines if FIGURE.match(line)]
        notes = [line for line in lines if "goal" in line.lower() and not FIGURE.match(line)]
        if figures or notes:
            section += ["", "```"] + figures + notes + ["```"]
        else:
            section += ["", "No figures in the output."]
        trouble = []
        for line in lines:
            if TROUBLE.search(line) and not LOG.match(line) and line.strip() not in trouble:
                trouble.append(line.strip())
        if trouble:
            section += ["", "Missing data or failed runs:", ""] + [f"- `{line[:200]}`" for line in trouble[:12]]
        out += section + [""]
        rows.append((name, wall, code))
    head = [
        f"Every program pinned to core {core}, one after another, arguments `{arguments}`.",
        f"Total: wall {total_wall / 60:.1f} min, CPU {total_cpu / 60:.1f} min, {len(rows)} programs"
        + (f"; failed: {', '.join(failed)}" if failed else "; none failed") + ".",
        "",
        "Each ours / peer line: the ratio of CPU-time medians over the repetitions, the ratio of wall times",
        "beside it, then each side's CPU median with its spread (coefficient of variation) and the number",
        "of repetitions.",
        "",
    ]
    out[2:2] = head
    (folder / "summary.md").write_text("\n".join(out) + "\n", encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
