"""linstab.run: the batch run, report files included, as the program does it."""

import json
import os

import pytest

import linstab
from conftest import GOLDEN, NAVION, ROOT, run_program


def test_reports_match_the_golden_files(tmp_path):
    r = linstab.run(NAVION, output_dir=tmp_path)
    for report in ["STAB6.DAT", "STAB8.DAT"]:
        assert (tmp_path / report).read_bytes() == (GOLDEN / "navion" / report).read_bytes()
    assert r.stab8 == str(tmp_path / "STAB8.DAT")
    assert r.console == (GOLDEN / "navion" / "console.txt").read_text()
    assert r.warnings == [] and r.diagnostics == "" and r.eigen_computed
    assert r.title.rstrip() == "NAVION LEVEL FLIGHT"


def test_summary_json_and_plot_equal_the_programs(tmp_path):
    r = linstab.run(NAVION, output_dir=tmp_path)
    status, summary, _ = run_program("-q", "--summary", "-o", tmp_path, NAVION, cwd=tmp_path)
    assert status == 0 and r.summary() == summary
    run_program("-q", "--json", tmp_path / "r.json", "--plot", tmp_path / "p.svg", "-o", tmp_path,
                NAVION, cwd=tmp_path)
    assert json.loads(r.json()) == json.loads((tmp_path / "r.json").read_text())
    status, si, err = run_program("-q", "--json", "-", "--units", "si", "-o", tmp_path, NAVION, cwd=tmp_path)
    assert status == 0, err
    assert json.loads(r.json(units="si")) == json.loads(si)
    assert r.splane_svg() == (tmp_path / "p.svg").read_text()
    a = linstab.analyze(linstab.read_deck(NAVION))
    assert r.eigenvalues.tolist() == a.eigenvalues.tolist() and r.A.tolist() == a.model.A.tolist()


def test_default_output_folder_is_the_working_folder(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    linstab.run(NAVION)
    assert sorted(os.listdir(tmp_path)) == ["STAB6.DAT", "STAB8.DAT"]


def test_direct_input_applied_or_ignored(tmp_path):
    read2 = ROOT / "examples" / "direct-input" / "navion-uvw.dat"
    for choice, golden in [("apply", "direct-input-read2"), ("ignore", "direct-input-read2-ignored")]:
        linstab.run(read2, output_dir=tmp_path, direct_input=choice)
        for report in ["STAB6.DAT", "STAB8.DAT"]:
            assert (tmp_path / report).read_bytes() == (GOLDEN / golden / report).read_bytes()
    deck = linstab.read_deck(read2)
    applied = linstab.analyze(deck).eigenvalues
    ignored = linstab.analyze(deck, direct_input="ignore").eigenvalues
    assert min(abs(applied)) > 1e-3 and sum(abs(ignored) < 1e-3) == 7
    assert (linstab.build_model(deck, direct_input="ignore").A == linstab.build_model(deck).A).sum() < 64
    for call in [lambda: linstab.analyze(deck, direct_input="skip"),
                 lambda: linstab.build_model(deck, direct_input="skip"),
                 lambda: linstab.run(read2, output_dir=tmp_path, direct_input="skip")]:
        with pytest.raises(ValueError, match="expected 'apply' or 'ignore', got 'skip'"):
            call()
