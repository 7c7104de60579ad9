"""The Python package tavisk against the engine and the command line."""

from __future__ import annotations

import pathlib
import shutil
import subprocess
import threading
import time

import numpy as np
import pytest

import tavisk

from conftest import FIXTURE_TOML, SOURCE

EXAMPLES = sorted((SOURCE / "examples").glob("*/*.inp"))
# The examples kept as descriptions only (the calibration's panel runs once calibrated).
BUILT_EXAMPLES = [SOURCE / "examples/mine-from-plan/mine_from_plan.toml",
                  SOURCE / "examples/field-data/field_data.toml"]


def built_fixture(directory: pathlib.Path) -> tavisk.Model:
    return tavisk.build_text(FIXTURE_TOML, directory, "fixture.toml")


def run_cli(cli: str, inp: pathlib.Path) -> None:
    subprocess.run([cli, "run", "-q", str(inp)], check=True, capture_output=True)


# ---- version, reading and writing ---------------------------------------------------

def test_version_is_the_command_lines(cli: str) -> None:
    out = subprocess.run([cli, "--version"], check=True, capture_output=True, text=True).stdout.strip()
    assert out == "tavisk " + tavisk.__version__


@pytest.mark.parametrize("inp", EXAMPLES, ids=lambda p: p.name)
def test_read_write_read_is_identical(inp: pathlib.Path, tmp_path: pathlib.Path) -> None:
    first = tavisk.read(inp)
    first.write(tmp_path / "again.inp")
    second = tavisk.read(tmp_path / "again.inp")
    assert second == first
    assert second.fields() == first.fields()
    second.write(tmp_path / "third.inp")
    assert (tmp_path / "third.inp").read_bytes() == (tmp_path / "again.inp").read_bytes()
    if first.options.topography:
        assert (tmp_path / "again.top").read_bytes() == inp.with_suffix(".top").read_bytes()


def test_built_model_has_plain_values(tmp_path: pathlib.Path) -> None:
    m = built_fixture(tmp_path)
    assert m.title == "Python fixture: two entries and a crosscut"
    assert m.unit_system == 3 and m.length_unit == "m"
    assert m.rock.lamination == 10.0 and m.rock.modulus == 20000e6
    assert m.codes.dtype == np.uint8 and m.codes.shape == (2, 1, 20, 20)
    assert (m.grid.nx, m.grid.ny, m.steps) == (20, 20, 2)
    assert m.step_names == ["entries", "crosscut"] and m.seam_names == ["main"]
    assert [mat.code for mat in m.materials] == ["A", "B"]
    assert m.materials["A"].peak_stress == 30e6 and m.materials[1].law_name == "strain hardening gob"
    assert m.seams[0].z == -300.0 and m.seams[0].thickness == 3.0
    # Element (1, 3) (y from 0: row 2) lies in the first entry: mined in both steps.
    assert chr(m.codes[0, 0, 2, 0]) == "1" and chr(m.codes[0, 0, 0, 0]) == "A"
    # The crosscut is mined in step 2 only.
    assert chr(m.codes[0, 0, 5, 6]) == "A" and chr(m.codes[1, 0, 5, 6]) == "1"
    # Writing and reading back gives the same model.
    m.rock.lamination = 80
    m.materials["A"].peak_stress = 25e6
    m.write(tmp_path / "changed.inp")
    back = tavisk.read(tmp_path / "changed.inp")
    assert back == m and back.rock.lamination == 80.0 and back.materials["A"].peak_stress == 25e6


# ---- bad input ----------------------------------------------------------------------

@pytest.mark.parametrize("change, error, words", [
    (lambda m: setattr(m.rock, "poissons_ratio", 0.7), tavisk.Error, "Poisson's ratio"),
    (lambda m: setattr(m.rock, "lamination", 0), tavisk.Error, "layer thickness"),
    (lambda m: setattr(m.solver, "relaxation", 2.5), tavisk.Error, "over-relaxation factor"),
    (lambda m: setattr(m.options, "energy", 2), TypeError, "options.energy"),
    (lambda m: setattr(m.rock, "lamination", "80"), TypeError, "rock.lamination"),
    (lambda m: setattr(m.rock, "laminations", 80), AttributeError, "laminations"),
    (lambda m: setattr(m, "lamination", 80), AttributeError, "lamination"),
    (lambda m: setattr(m.materials["A"], "peak_strain", -1), tavisk.Error, "Material A"),
    (lambda m: setattr(m.materials["A"], "initial_modulus", 1), AttributeError, "initial_modulus"),
    (lambda m: setattr(m.seams[0], "z", 10), tavisk.Error, "seam elevation"),
    (lambda m: m.materials["Q"], KeyError, "'Q'"),
])
def test_bad_values_are_refused_when_set(tmp_path: pathlib.Path, change, error, words: str) -> None:
    m = built_fixture(tmp_path)
    before = m.fields()
    with pytest.raises(error, match=None) as caught:
        change(m)
    assert words in str(caught.value)
    assert m.fields() == before  # nothing was changed
    if error is tavisk.Error:
        assert caught.value.tag.startswith("RI") and caught.value.tag.endswith("v")
        assert caught.value.status == int(caught.value.tag[2:-1])


def test_errors_carry_tag_and_status(tmp_path: pathlib.Path) -> None:
    with pytest.raises(tavisk.Error) as missing:
        tavisk.read(tmp_path / "none.inp")
    assert missing.value.tag and missing.value.status != 0 and "none.inp" in missing.value.message

    bad = tmp_path / "bad.inp"
    text = (SOURCE / "examples/two-seams/two_seams.inp").read_text().splitlines(keepends=True)
    text[1] = text[1].replace("0.25,", "0.75,", 1)
    bad.write_text("".join(text))
    with pytest.raises(tavisk.Error) as refused:
        tavisk.read(bad)
    assert (refused.value.tag, refused.value.status) == ("RI2v", 2)
    assert "Poisson" in refused.value.message

    with pytest.raises(tavisk.Error) as unparsed:
        tavisk.build_text("title = \n", tmp_path)
    assert (unparsed.value.tag, unparsed.value.status) == ("MB1", 1)
    with pytest.raises(TypeError, match="path"):
        tavisk.read(42)  # type: ignore[arg-type]


def test_failed_run_keeps_process_and_complete_steps(tmp_path: pathlib.Path) -> None:
    m = built_fixture(tmp_path)
    m.solver.max_iterations = 1
    with pytest.raises(tavisk.Error) as failed:
        m.run(tmp_path / "run")
    e = failed.value
    assert e.tag == "SOR1" and e.status == 1
    assert e.results is not None and e.results.state == "failed" and not e.results.complete
    assert e.results.steps == 0 and "No step was complete" in e.results.warning
    with pytest.raises(tavisk.Error):
        e.results.pillars()


# ---- running ------------------------------------------------------------------------

def test_lamination_change_runs_as_the_command_line(tmp_path: pathlib.Path, cli: str) -> None:
    m = built_fixture(tmp_path)
    original = m.run(tmp_path / "original")
    m.rock.lamination = 80
    changed = m.run(tmp_path / "python", threads=2)

    # The same change made in the text of the input file, run by the command line.
    lines = original.model.input_text().splitlines(keepends=True)
    rock = lines[1].split(", ")
    assert float(rock[2]) == 10.0
    rock[2] = "80"
    lines[1] = ", ".join(rock)
    (tmp_path / "cli").mkdir()
    (tmp_path / "cli/model.inp").write_text("".join(lines))
    run_cli(cli, tmp_path / "cli/model.inp")

    for name in ("model.f1", "model_Step1.chr", "model_Step2.chr"):
        assert (tmp_path / "python" / name).read_bytes() == (tmp_path / "cli" / name).read_bytes(), name
    assert (tmp_path / "python/model.f1").read_bytes() != (tmp_path / "original/model.f1").read_bytes()
    assert changed.summary().replace("/python/", "/cli/") == (tmp_path / "cli/model_summary.txt").read_text()
    stress = changed.column("stress").values
    assert not np.array_equal(stress, original.column("stress").values)


def result_lines(columns, step: int, plane: int, text_columns) -> list:
    """The element lines of a step as the seam result files print them."""
    first = columns[0].values
    ny, nx = first.shape[2], first.shape[3]
    texts = [tavisk.format_g12(c.values[step, plane].T.ravel()) for c in columns]  # x outer, y inner
    lines = []
    for e in range(nx * ny):
        line = ""
        for k, c in enumerate(columns):
            line += ("" if k == 0 else "," if text_columns[k] else ", ") + texts[k][e]
        lines.append(line)
    return lines


def off_seam_lines(columns, step: int, plane: int) -> list:
    texts = [tavisk.format_g12(c.values[step, plane].T.ravel()) for c in columns]
    return [", ".join(t[e] for t in texts) + " " for e in range(len(texts[0]))]


@pytest.mark.parametrize("inp", EXAMPLES + BUILT_EXAMPLES, ids=lambda p: p.name)
def test_arrays_print_as_the_result_files(inp: pathlib.Path, tmp_path: pathlib.Path) -> None:
    model = tavisk.read(inp) if inp.suffix == ".inp" else tavisk.build(inp)
    r = model.run(tmp_path, threads=2)
    assert r.complete and r.steps == model.steps
    steps, seams = model.steps, len(model.seams)
    from_files = tavisk.open_results(tmp_path / "model.inp")
    assert from_files.complete and not from_files.warning
    for s in range(seams):
        lines = (tmp_path / ("model.f%d" % (s + 1))).read_text().splitlines()
        names = [n.strip() for n in lines[1].split(",")[1:]]
        assert names == [c.name for c in r.columns]
        assert [u.strip() for u in lines[2].split(",")[1:]] == [c.unit.strip() for c in r.columns]
        block = model.grid.nx * model.grid.ny
        for n in range(steps):
            expected = lines[3 + n * block: 3 + (n + 1) * block]
            assert result_lines(r.columns, n, s, [c.starts_group for c in r.columns]) == expected
            # Read back from the files, the numbers print the same again.
            back = [tavisk.Column(c.name, c.unit, f.values) for c, f in zip(r.columns, from_files.columns)]
            assert result_lines(back, n, s, [c.starts_group for c in r.columns]) == expected
    for p in range(len(model.off_seam.z)):
        lines = (tmp_path / ("model.of%d" % (p + 1))).read_text().splitlines()
        block = model.off_seam.nx * model.off_seam.ny
        for n in range(steps):
            assert off_seam_lines(r.off_seam, n, p) == lines[3 + n * block: 3 + (n + 1) * block]
    if model.options.topography:
        lines = (tmp_path / "model.tpo").read_text().splitlines()[3:]
        texts = [tavisk.format_g12(r.topographic.values[s].T.ravel()) for s in range(seams)]
        assert [",".join(t[e] for t in texts) for e in range(len(texts[0]))] == lines
    else:
        assert r.topographic is None


def test_dataset_pillars_and_summary(tmp_path: pathlib.Path, cli: str) -> None:
    m = built_fixture(tmp_path)
    r = m.run(tmp_path / "run")
    ds = r.dataset()
    assert ds.attrs["title"] == m.title and ds.attrs["state"] == "complete"
    assert dict(ds.sizes) == {"step": 2, "seam": 1, "y": 20, "x": 20}
    assert list(ds.step_name.values) == ["entries", "crosscut"] and list(ds.seam_name.values) == ["main"]
    assert ds.stress.attrs["units"] == "MPa" and ds.convergence.attrs["units"] == "m"
    assert ds.easting.values[0, 0] == 2.5 and ds.northing.values[0, -1] == 97.5
    assert set(v for v in ds.data_vars) == {tavisk.results.variable_name(c.name) for c in r.columns}
    # A mined element carries no stress; a pillar between the entries carries more than the cover.
    assert ds.stress.sel(step=1, seam=1, y=3, x=1) == 0
    assert ds.stress.sel(step=2, seam=1, y=6, x=1) > 300 * 0.025

    pillars = r.pillars()
    assert pillars.dtype.names is not None and {"seam", "step", "id", "stress_factor"} <= set(pillars.dtype.names)
    assert len(pillars) > 0 and set(pillars["step"]) == {1, 2}
    # The command line's pillar table has as many rows.
    shutil.copy(tmp_path / "run/model.inp", tmp_path / "copy.inp")
    run_cli(cli, tmp_path / "copy.inp")
    csv_rows = (tmp_path / "copy_pillars.csv").read_text().splitlines()
    assert len(csv_rows) - 1 == len(pillars)
    cli_summary = (tmp_path / "copy_summary.txt").read_text().replace(str(tmp_path / "copy.inp"), "MODEL")
    assert r.summary().replace(str(tmp_path / "run/model.inp"), "MODEL") == cli_summary


def test_progress_arrives_in_order(tmp_path: pathlib.Path) -> None:
    m = built_fixture(tmp_path)
    seen: list = []
    m.run(tmp_path, progress=seen.append)
    assert seen and all(isinstance(p, tavisk.Progress) for p in seen)
    assert seen[0].phase == "Initializing Data"
    steps = [p.step for p in seen]
    assert steps == sorted(steps) and steps[-1] == 2 and {1, 2} <= set(steps)
    assert all(p.steps == 2 for p in seen)
    elapsed = [p.elapsed for p in seen]
    assert elapsed == sorted(elapsed)
    # Within a step the detail level goes from coarse to fine.
    for step in (1, 2):
        levels = [p.level for p in seen if p.step == step]
        levels = levels[levels.index(3):]  # from the step's first solve on
        assert levels == sorted(levels, reverse=True) and levels[-1] == 0
    assert seen[-1].phase == "Finished"


def test_progress_callback_error_stops_the_run(tmp_path: pathlib.Path) -> None:
    def fail(p: tavisk.Progress) -> None:
        if p.step == 2:
            raise RuntimeError("enough")

    with pytest.raises(RuntimeError, match="enough"):
        built_fixture(tmp_path).run(tmp_path, progress=fail)


def test_interrupted_run_keeps_its_complete_steps(tmp_path: pathlib.Path) -> None:
    m = built_fixture(tmp_path)
    stop = threading.Event()

    def progress(p: tavisk.Progress) -> None:
        if p.step == 2:
            stop.set()

    with pytest.raises(tavisk.Error) as stopped:
        m.run(tmp_path / "run", progress=progress, stop=stop)
    r = stopped.value.results
    assert (stopped.value.tag, r.state, r.steps, r.promised_steps) == ("RM4", "interrupted", 1, 2)
    assert "Steps 1 to 1 of 2 are complete" in r.warning
    ds = r.dataset()
    assert ds.sizes["step"] == 1 and ds.attrs["state"] == "interrupted"
    # Read back from the files, the complete step is given, marked; the pillar table needs a whole run.
    back = tavisk.open_results(tmp_path / "run/model.inp")
    assert back.steps == 1 and back.warning and not back.complete
    for c, d in zip(r.columns, back.columns):
        assert tavisk.format_g12(c.values) == tavisk.format_g12(d.values), c.name
    with pytest.raises(tavisk.Error):
        r.pillars()


def test_open_results_refuses_stale_results(tmp_path: pathlib.Path) -> None:
    m = built_fixture(tmp_path)
    m.run(tmp_path)
    assert tavisk.open_results(tmp_path / "model.inp").complete
    m.rock.lamination = 20
    m.write(tmp_path / "model.inp")  # the model changed since its run
    with pytest.raises(tavisk.Error) as stale:
        tavisk.open_results(tmp_path / "model.inp")
    assert "model.inp" in stale.value.message
    forced = tavisk.open_results(tmp_path / "model.inp", force=True)
    assert forced.warning and not forced.complete and forced.steps == 2
    with pytest.raises(tavisk.Error):
        tavisk.open_results(tmp_path / "other.inp")


# The fixture on a grid of 400 x 400 elements: a run of tens of seconds.
LONG_TOML = FIXTURE_TOML.replace("element = 5", "element = 0.25")


def test_stop_from_another_thread(tmp_path: pathlib.Path) -> None:
    m = tavisk.build_text(LONG_TOML, tmp_path, "long.toml")
    stop = threading.Event()
    started = threading.Event()
    outcome: dict = {}

    def progress(p: tavisk.Progress) -> None:
        if p.step >= 1 and p.iteration > 0:
            started.set()

    def work() -> None:
        try:
            outcome["results"] = m.run(tmp_path / "run", progress=progress, stop=stop)
        except tavisk.Error as e:
            outcome["error"] = e
        outcome["ended"] = time.monotonic()

    worker = threading.Thread(target=work)
    begin = time.monotonic()
    worker.start()
    assert started.wait(60)
    time.sleep(1.0)
    stop.set()
    asked = time.monotonic()
    worker.join(30)
    assert not worker.is_alive()
    assert "error" in outcome, "the run ended before it was stopped: the model is too small for this test"
    assert outcome["ended"] - asked < 1.0
    e = outcome["error"]
    assert (e.tag, e.status) == ("RM4", 130) and "interrupted" in e.message
    assert e.results.state == "interrupted"
    # Stopped before its end: the steps it completed (how many depends on the
    # machine's speed) are there, and no more.
    assert e.results.steps < m.steps
    assert all(c.values.shape[0] == e.results.steps for c in e.results.columns)
    # The run record says so, as after Ctrl-C, and the report ends with the message.
    assert "status = interrupted" in (tmp_path / "run/model.run").read_text().splitlines()
    assert "The run was interrupted by a stop request - RM4" in (tmp_path / "run/model.out").read_text()
    assert asked - begin < 60


def test_two_runs_in_two_threads(tmp_path: pathlib.Path) -> None:
    a = built_fixture(tmp_path)
    b = a.copy()
    b.rock.lamination = 40
    b.materials["A"].peak_stress = 20e6
    alone = [a.run(tmp_path / "a0"), b.run(tmp_path / "b0")]
    together: dict = {}

    def work(key: str, model: tavisk.Model) -> None:
        together[key] = model.run(tmp_path / key, threads=1)

    threads = [threading.Thread(target=work, args=("a", a)), threading.Thread(target=work, args=("b", b))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for key, ref in zip("ab", alone):
        for c, d in zip(together[key].columns, ref.columns):
            assert np.array_equal(c.values, d.values), (key, c.name)
        assert (tmp_path / key / "model.f1").read_bytes() == (tmp_path / (key + "0") / "model.f1").read_bytes()
    assert not np.array_equal(together["a"].columns[1].values, together["b"].columns[1].values)


def test_scheduled_stages_reach_the_pillar_table(tmp_path: pathlib.Path, cli: str) -> None:
    steps = FIXTURE_TOML[FIXTURE_TOML.index("[[step]]"):]
    text = FIXTURE_TOML.replace(steps, """[schedule]
file = "steps.csv"
[[schedule.development]]
name = "entries"
rectangle = { x = [0, 60], y = [10, 15] }
[[schedule.development]]
name = "crosscut"
rectangle = { x = [30, 35], y = [10, 40] }
""")
    (tmp_path / "steps.csv").write_text("step,panel,face,development,tags\n1,,,entries,development\n"
                                        "2,,,crosscut,crosscut\n")
    (tmp_path / "model.toml").write_text(text)
    m = tavisk.build_text(text, tmp_path, "model.toml")
    r = m.run(tmp_path / "run")
    subprocess.run([cli, "build", str(tmp_path / "model.toml")], check=True, capture_output=True)
    assert (tmp_path / "run/model_stages.txt").read_text() == (tmp_path / "model_stages.txt").read_text()
    stages = r.pillars()
    assert set(stages["stage"][stages["step"] == 1]) == {"development"}
    assert set(stages["stage"][stages["step"] == 2]) == {"crosscut"}


# ---- descriptions -------------------------------------------------------------------

def test_description_set_keeps_comments_and_builds(fixture_dir: pathlib.Path) -> None:
    d = tavisk.Description.load(fixture_dir / "fixture.toml")
    d.set("rock.lamination", 80)
    d.set("material.gob.peak_stress", 25)
    d.set("material.0.peak_stress", 31.5)
    assert "lamination = 80          # layer thickness" in d.text
    assert d.text.startswith("# The package tests' model.\n")
    assert d.get("material.gob.peak_stress") == 25
    m = d.build()
    assert m.rock.lamination == 80.0
    assert m.materials["B"].peak_stress == 25e6 and m.materials["A"].peak_stress == 31.5e6
    # Only the three values changed.
    changed = [(a, b) for a, b in zip(FIXTURE_TOML.splitlines(), d.text.splitlines()) if a != b]
    assert len(changed) == 3 and len(FIXTURE_TOML.splitlines()) == len(d.text.splitlines())
    # A field value of a [[gob]] (field data) changes the gob law the builder derives from it.
    panel = SOURCE / "examples/calibration/panel.toml"
    field = tavisk.Description.load(panel)
    field.set("gob.gob.initial_modulus", 2500)
    assert "initial_modulus = 2500         # calibrated" in field.text
    gob = [mat for mat in field.build().materials if mat.law_name == "strain hardening gob"]
    before = [mat for mat in tavisk.build(panel).materials if mat.law_name == "strain hardening gob"]
    assert gob[0].initial_modulus_at_zero_stress < before[0].initial_modulus_at_zero_stress
    with pytest.raises(KeyError, match="laminations"):
        d.set("rock.laminations", 1)
    with pytest.raises(KeyError, match="'coal', 'gob'|coal, gob"):
        d.set("material.sand.peak_stress", 1)
    with pytest.raises(TypeError):
        d.set("rock.lamination", "80")  # type: ignore[arg-type]
