#!/usr/bin/env python3
"""Reads wavorin-cli's --json output (JSON Lines) and prints a digest of it.

Every line must be a JSON object with an "event"; files finish in task order,
each after its start (a skipped file has no start), progress belongs to a file
that is running, and one batch_finished comes last with counts that match the
finished files. Prints "INVALID: why" and exits 1 otherwise.
"""
import json
import os
import sys


def main(path):
    started, finished, statuses = set(), [], []
    progress = 0
    batch = None
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            event = json.loads(line)
            if not isinstance(event, dict) or "event" not in event:
                raise ValueError(f"line {n} is not an event")
            if batch is not None:
                raise ValueError(f"line {n} comes after batch_finished")
            kind = event["event"]
            if kind == "file_started":
                started.add(event["number"])
            elif kind == "progress":
                progress += 1
                if event["number"] not in started or event["number"] in finished:
                    raise ValueError(f"line {n}: progress of a file that is not running")
            elif kind == "file_finished":
                number, status = event["number"], event["status"]
                if finished and number <= finished[-1]:
                    raise ValueError(f"line {n}: file {number} finished out of order")
                if status != "skipped" and number not in started:
                    raise ValueError(f"line {n}: file {number} finished without a start")
                finished.append(number)
                statuses.append(status)
                out = os.path.basename(event["output"]) if event["output"] else "-"
                # A converted file was read back in full; its length comes with it.
                if status == "converted" and not (event["verified"] is True or event["duration"] is None):
                    raise ValueError(f"line {n}: an unverified file with a length")
                length = f" {event['duration']:.1f}s" if event["verified"] else ""
                print(f"finished {number} {status} {out}{length}")
            elif kind == "batch_finished":
                batch = event
            elif kind == "planned":
                print(f"planned {os.path.basename(event['destination'])} skip={event['skip']}")
            else:
                raise ValueError(f"line {n}: unknown event {kind}")
    if batch is not None:
        if not isinstance(batch["not_readable"], int):
            raise ValueError("batch_finished has no not_readable count")
        for key in ("converted", "failed", "skipped"):
            if batch[key] != statuses.count(key):
                raise ValueError(f"batch_finished says {batch[key]} {key}")
        print(f"batch converted={batch['converted']} failed={batch['failed']} skipped={batch['skipped']} "
              f"not_done={batch['not_done']} not_started={batch['not_started']} not_readable={batch['not_readable']} "
              f"stopped={batch['stopped']}")
    print(f"progress {progress}")


if __name__ == "__main__":
    try:
        main(sys.argv[1])
    except (ValueError, KeyError, TypeError, json.JSONDecodeError) as e:
        print(f"INVALID: {e}")
        sys.exit(1)
