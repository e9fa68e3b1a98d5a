#!/usr/bin/env python3
"""The demo's closing summary, read from what the run wrote: the launcher's
console (run with --log-times, so each line starts with "[SECONDS] "), its
call log and the screenshots folder.

    demo-summary.py --start cold|warm --work DIR

Stages are cut at the controller's own lines: "VornMobileApp.loadConfig()"
(stage A: font module, configuration, version), the sign-in view's first
line, "VornMobileApp.preloadResources()" (stage B: map, strings, update),
"VornMobileApp.preloadGUI(event)" (stage C: game module, interface preload),
"VornMobileApp.startGame()" and the demo game's first frame. What was
downloaded comes from the update's closing line "DownloadTarResourcesCommand:
N files stored, B bytes" and its timing line.
"""
import argparse
import json
import os
import re
import sys

STAMP = re.compile(r"^\[(\d+)\.(\d{3})\] (.*)$")


def read_console(path):
    """(seconds, text) per console line; unstamped lines continue the last."""
    lines = []
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            for raw in f:
                raw = raw.rstrip("\n")
                m = STAMP.match(raw)
                if m:
                    lines.append([int(m.group(1)) + int(m.group(2)) / 1000.0, m.group(3)])
                elif lines:
                    lines[-1][1] += "\n" + raw
    except FileNotFoundError:
        pass
    return lines


def first(lines, text, after=0.0, start_index=0):
    """Index of the first line at or after start_index containing text."""
    for i in range(start_index, len(lines)):
        if lines[i][0] >= after and text in lines[i][1]:
            return i
    return None


def token_accounts(call_log):
    accounts = []
    try:
        with open(call_log, encoding="utf-8") as f:
            for line in f:
                try:
                    call = json.loads(line)
                except ValueError:
                    continue
                if call.get("call") == "QES_googlePlusGetIdentificationToken" and call.get("args"):
                    accounts.append(str(call["args"][0]))
    except FileNotFoundError:
        pass
    return accounts


def seconds(value):
    return f"{value:6.2f} s"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--start", choices=["cold", "warm"], required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    work = args.work
    lines = read_console(os.path.join(work, "console.log"))
    text = "\n".join(t for _, t in lines)

    # What the updates of the run stored.
    files = stored_bytes = 0
    download_ms = 0
    for _, t in lines:
        m = re.search(r"DownloadTarResourcesCommand: (\d+) files stored, (\d+) bytes", t)
        if m:
            files += int(m.group(1))
            stored_bytes += int(m.group(2))
        m = re.search(r"TimeOperation, name: DownloadTarResourcesCommand, stopped , duration: (\d+)", t)
        if m:
            download_ms += int(m.group(1))

    # The stage boundaries, in order; a stage not reached has none.
    marks = {}
    i = first(lines, "VornMobileApp.loadConfig()")
    marks["a"] = i
    if i is not None:
        marks["signin"] = next((k for k in range(i, len(lines)) if "AuthView" in lines[k][1]
                                and "VornMobileApp" not in lines[k][1]), None)
    marks["b"] = first(lines, "VornMobileApp.preloadResources()")
    marks["c"] = first(lines, "VornMobileApp.preloadGUI(event)")
    marks["start"] = first(lines, "VornMobileApp.startGame()")
    marks["ready"] = first(lines, "DemoGame: the camp screen is ready")
    at = {k: (lines[v][0] if v is not None else None) for k, v in marks.items()}
    end = lines[-1][0] if lines else None

    def span(frm, to):
        if at.get(frm) is None:
            return None
        later = [at[k] for k in to if at.get(k) is not None and at[k] >= at[frm]]
        return (min(later) if later else end) - at[frm]

    # How the player signed in.
    accounts = token_accounts(os.path.join(work, "calls.jsonl"))
    who = accounts[-1] if accounts else ""
    if "BaseAuthView.show: the account chooser" in text:
        how = "the account chooser"
    elif "CreateController" in text:
        how = "no character yet: character creation"
    elif "WebAuthView" in text or "HelperWebViewHost" in text:
        how = "the web sign-in page"
    elif at.get("signin") is not None:
        how = "signed in at once (no chooser, no creation)"
    else:
        how = "skipped"
    if who:
        how = who + ", " + how
    player = re.search(r"DemoGame: the player is (.*?) \(id", text)

    out = [f"demo: summary of the {args.start} start"]
    if files:
        out.append(f"  downloaded   {files} files, {stored_bytes} bytes ({stored_bytes / 1048576:.1f} MiB) "
                   f"in {download_ms / 1000:.2f} s")
    else:
        out.append("  downloaded   nothing (0 files, 0 bytes)")
    rows = [
        ("start-up", ("_zero", ["a"]), "the splash, the screen's scale, the game service"),
        ("stage A", ("a", ["signin", "b"]), "font module, configuration, server version"),
        ("sign-in", ("signin", ["b"]), how),
        ("stage B", ("b", ["c"]), "resource map, strings, the update"),
        ("stage C", ("c", ["start"]), "the game module (signature checked), interface preload"),
        ("game start", ("start", ["ready"]), "to the game's first frame"
         + (f" (player {player.group(1)})" if player else "")),
        ("in the game", ("ready", []), "until the exit"),
    ]
    at["_zero"] = 0.0 if lines else None
    for name, (frm, to), what in rows:
        value = span(frm, to)
        shown = seconds(value) if value is not None else "     —  "
        if value is None:
            what = "not reached"
        out.append(f"  {name:<12} {shown}  {what}")
    if at.get("ready") is not None:
        out.append(f"  {'to the game':<12} {seconds(at['ready'])}")
    shots_dir = os.path.join(work, "shots")
    shots = sorted(os.listdir(shots_dir)) if os.path.isdir(shots_dir) else []
    named = [s for s in shots if not s.startswith("screen-")]
    changes = [s for s in shots if s.startswith("screen-")]
    listing = " ".join(named)
    if changes:
        listing += (" " if listing else "") + f"and {changes[0]} … {changes[-1]} (every change of screen)"
    out.append(f"  screenshots  {shots_dir}/: {listing or 'none'}")
    out.append(f"  logs         {work}/: console.log (the launcher's console), calls.jsonl (native calls), "
               "requests.jsonl (the server's)")
    print("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
