"""Pickling at every protocol, titles that are not UTF-8, arguments of the wrong kind.

A pickle either rebuilds the value or raises TypeError: it never ends the
interpreter (protocols 0 and 1 used to, for every class of the extension).
Run in a child interpreter, so that an abort fails the test instead of
ending the test run.
"""

import pickle
import subprocess
import sys

import pytest

import linstab
from conftest import NAVION

PROTOCOLS = range(pickle.HIGHEST_PROTOCOL + 1)


def _in_child(code):
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          check=False, env=None)


@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_deck_round_trips_at_every_protocol(protocol):
    deck = linstab.read_deck(NAVION)
    deck["CALPHA(5)"] = -0.7
    back = pickle.loads(pickle.dumps(deck, protocol=protocol))
    assert back == deck and back["CALPHA(5)"] == -0.7


@pytest.mark.parametrize("what", ["linstab.build_model(d)", "linstab.analyze(d)",
                                  "linstab.analyze(d).modes[0]", "linstab.build_model(d).flight"])
@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_other_values_pickle_or_raise_type_error(what, protocol):
    code = (f"import pickle, linstab\nd = linstab.read_deck({str(NAVION)!r})\nv = {what}\n"
            f"try:\n    pickle.loads(pickle.dumps(v, protocol={protocol}))\n"
            f"except TypeError as e:\n    print('TypeError', e)\n")
    p = _in_child(code)
    assert p.returncode == 0, p.stderr


@pytest.mark.parametrize("what", ["d", "linstab.build_model(d)", "linstab.analyze(d)",
                                  "linstab.analyze(d).modes[0]"])
def test_reduce_called_itself_gives_a_reduction_or_type_error(what):
    code = (f"import pickle, linstab\nd = linstab.read_deck({str(NAVION)!r})\nv = {what}\n"
            f"try:\n    f, args = v.__reduce__()[:2]\n    assert f(*args) == d\n    print('rebuilt')\n"
            f"except TypeError as e:\n    print('TypeError', e)\n")
    p = _in_child(code)
    assert p.returncode == 0, p.stderr
    assert p.stdout.startswith("rebuilt" if what == "d" else "TypeError"), p.stdout


@pytest.mark.parametrize("state, error", [
    (("garbage",), ValueError),
    ("garbage", TypeError),
    ((1, True, 1, 1, 1, [0.0]), TypeError),
])
def test_bad_pickled_state_is_refused(state, error):
    with pytest.raises(error):
        linstab.Deck().__setstate__(state)


def test_title_that_is_not_utf8_reads_with_replacement_characters():
    text = NAVION.read_bytes()
    deck = linstab.read_deck(b"BAD \xff\xfe TITLE" + text[text.index(b"\n"):])
    assert deck.title == "BAD \ufffd\ufffd TITLE"
    assert "\ufffd" in repr(deck)


@pytest.mark.parametrize("kwargs, error", [
    ({"monte_carlo": 1.5}, TypeError),
    ({"monte_carlo": "3"}, TypeError),
    ({"monte_carlo": -1}, ValueError),
    ({"monte_carlo": 3, "seed": -1}, ValueError),
    ({"monte_carlo": 3, "threads": 2.0}, TypeError),
])
def test_study_counts_are_whole_numbers(kwargs, error):
    deck = linstab.read_deck(NAVION)
    with pytest.raises(error):
        linstab.study(deck, perturb={"CBETA(6)": "pct:10"}, **kwargs)
