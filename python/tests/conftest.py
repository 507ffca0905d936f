"""Shared fixtures: the source tree, the example decks and the program."""

import json
import os
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
NAVION = ROOT / "examples" / "navion" / "navion.dat"
AIRSHIP = ROOT / "examples" / "airship" / "airship.dat"
GOLDEN = ROOT / "tests" / "golden"


def program():
    """The command-line program of the same build."""
    path = pathlib.Path(os.environ.get("LINSTAB_BINARY", ROOT / "build" / "linstab"))
    if not path.exists():
        pytest.skip(f"the program {path} is not built")
    return path


def run_program(*args, cwd):
    """Runs the program; returns (exit status, stdout, stderr)."""
    p = subprocess.run([str(program()), *map(str, args)], cwd=cwd, capture_output=True,
                       text=True, check=False)
    return p.returncode, p.stdout, p.stderr


def program_json(deck, tmp_path, *options):
    """The program's JSON results for a deck."""
    status, out, err = run_program("-q", "--json", "-", *options, deck, cwd=tmp_path)
    assert status == 0, err
    return json.loads(out)


def complex_list(values):
    return [complex(v["re"], v["im"]) for v in values]
