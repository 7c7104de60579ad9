"""Studies on a real Dask cluster: two worker processes on the loopback
address, started here and stopped at the end."""

from __future__ import annotations

import csv
import math
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

from tavisk.study import StudyError, load, run_study
from tavisk.study.probability import failure_probability, wilson, zero_failure_bound
from tavisk.study.sampling import parameter_rows

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
EXAMPLES = os.path.join(ROOT, "examples")
PILLARS = os.path.join(EXAMPLES, "pillar-probability")
LONGWALL = os.path.join(EXAMPLES, "longwall-calibration")


@pytest.fixture(scope="module")
def cluster():
    from distributed import Client, LocalCluster

    c = LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                     dashboard_address=None, env={"PYTHONPATH": os.pathsep.join(p for p in sys.path if p)})
    client = Client(c)
    yield c, client
    client.close()
    c.close()


def write_study(folder, text: str, model_src=os.path.join(PILLARS, "pillars.toml"), name="small-study.toml"):
    shutil.copy(model_src, folder / os.path.basename(model_src))
    p = folder / name
    p.write_text(text)
    return str(p)


SMALL = """
[study]
model = "pillars.toml"
method = "grid"

[[parameter]]
path = "rock.lamination"
values = [30, 50, 80]

[[parameter]]
path = "coal.coal.strength"
values = [800, 1000]

[[quantity]]
name = "least_sf"
kind = "least-pillar-factor"

[[quantity]]
name = "centre_stress"
kind = "value-at"
column = "stress"
point = [32.5, 32.5]
"""


def read_rows(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(line for line in f if not line.startswith("#")))


def test_a_grid_study_on_the_cluster_gives_every_row_once(tmp_path, cluster):
    c, _ = cluster
    s = run_study(write_study(tmp_path, SMALL), scheduler=c.scheduler_address, stream=None)
    rows = read_rows(tmp_path / "small_runs.csv")
    assert sorted(int(r["run"]) for r in rows) == list(range(1, 7))
    assert {(float(r["rock.lamination"]), float(r["coal.coal.strength"])) for r in rows} == \
        {(a, b) for a in (30, 50, 80) for b in (800, 1000)}
    assert all(r["status"] == "ok" for r in rows), rows
    # A stronger coal gives a larger least factor at every lamination.
    by = {(float(r["rock.lamination"]), float(r["coal.coal.strength"])): float(r["least_sf"]) for r in rows}
    assert all(by[(t, 1000.0)] > by[(t, 800.0)] for t in (30, 50, 80))
    assert {r["worker"] for r in rows} <= set(c.scheduler_info["workers"]) | {""}
    for f in ("small_results.nc", "small_tornado.png", "small_least_sf.png", "small_report.txt"):
        assert (tmp_path / f).stat().st_size > 0
    import xarray as xr

    ds = xr.open_dataset(tmp_path / "small_results.nc")
    np.testing.assert_allclose(ds["least_sf"].values, [float(r["least_sf"]) for r in rows])
    assert len(s.results) == 6


def test_a_worker_killed_during_the_study_still_gives_every_row_once(tmp_path, cluster):
    c, client = cluster
    text = SMALL.replace("values = [800, 1000]", "values = [700, 800, 900, 1000, 1100]")
    path = write_study(tmp_path, text)
    killed = threading.Event()

    def kill_one_worker():
        cache = tmp_path / "tavisk-cache"
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            if cache.is_dir() and any(p.suffix == ".pkl" for p in cache.iterdir()):
                pids = client.run(os.getpid)
                os.kill(next(iter(pids.values())), signal.SIGKILL)
                killed.set()
                return
            time.sleep(0.05)

    t = threading.Thread(target=kill_one_worker)
    t.start()
    run_study(path, scheduler=c.scheduler_address, stream=None)
    t.join()
    assert killed.is_set(), "the study ended before a worker could be killed"
    rows = read_rows(tmp_path / "small_runs.csv")
    assert sorted(int(r["run"]) for r in rows) == list(range(1, 16))
    assert all(r["status"] == "ok" for r in rows), [r["message"] for r in rows if r["status"] != "ok"]
    client.wait_for_workers(2, timeout=60)


def test_a_study_interrupted_and_resumed_runs_only_the_missing_models(tmp_path):
    text = SMALL.replace("values = [800, 1000]", "values = [700, 800, 900, 1000]")
    path = write_study(tmp_path, text)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    proc = subprocess.Popen([sys.executable, "-m", "tavisk.study", path, "--serial", "--quiet"], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    cache = tmp_path / "tavisk-cache"
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline and proc.poll() is None:
        if cache.is_dir() and sum(p.suffix == ".pkl" for p in cache.iterdir()) >= 3:
            proc.send_signal(signal.SIGINT)
            break
        time.sleep(0.02)
    proc.communicate(timeout=120)
    assert proc.returncode == 130, "the study ended before it could be interrupted"
    assert not (tmp_path / "small_runs.csv").exists()
    partial = (tmp_path / "small_runs.partial.csv").read_text()
    assert partial.startswith("# partial")
    done = sum(p.suffix == ".pkl" for p in cache.iterdir())
    assert 3 <= done < 12

    s = run_study(path, resume=True, serial=True, stream=None)
    assert sum(r.cached for r in s.results) == done
    assert sum(not r.cached for r in s.results) == 12 - done
    rows = read_rows(tmp_path / "small_runs.csv")
    assert sorted(int(r["run"]) for r in rows) == list(range(1, 13))
    assert not (tmp_path / "small_runs.partial.csv").exists()


@pytest.mark.parametrize("change, message", [
    (("rock.lamination", "rock.lamnation"), "unknown parameter path rock.lamnation; known paths near it: rock.lamination"),
    (("values = [30, 50, 80]", "values = [30, -5]"), "run 3 (rock.lamination = -5, coal.coal.strength = 800) is refused"),
    (("kind = \"value-at\"", "kind = \"value_at\""), "did you mean value-at"),
    (("method = \"grid\"", "method = \"grid\"\noutput = \"pillars.toml/out\""), "cannot be written"),
])
def test_bad_studies_are_refused_before_any_run(tmp_path, change, message):
    path = write_study(tmp_path, SMALL.replace(*change))
    with pytest.raises(StudyError) as e:
        # An address nobody listens on: a study refused for its own faults
        # never gets as far as the scheduler.
        run_study(path, scheduler="tcp://127.0.0.1:9", stream=None)
    assert message in e.value.message
    assert not (tmp_path / "tavisk-cache").exists()


def test_a_scheduler_that_cannot_be_reached_is_named(tmp_path):
    started = time.monotonic()
    with pytest.raises(StudyError) as e:
        run_study(write_study(tmp_path, SMALL), scheduler="tcp://127.0.0.1:9", stream=None)
    assert "tcp://127.0.0.1:9" in e.value.message
    assert time.monotonic() - started < 60
    assert not (tmp_path / "small_runs.csv").exists()


def test_tavisk_study_hands_over_and_exits_as_the_study_does(tmp_path):
    """`tavisk study` finds the package beside the program: a refused study
    exits 2 with one line, a quiet one writes its files and nothing else."""
    cli = os.environ.get("TAVISK_CLI")
    if not cli:
        pytest.skip("TAVISK_CLI (the built tavisk) is not set")
    bad = write_study(tmp_path, SMALL.replace("rock.lamination", "rock.lamnation"), name="bad-study.toml")
    p = subprocess.run([cli, "study", bad], capture_output=True, text=True)
    assert p.returncode == 2
    assert p.stderr.count("\n") == 1 and "unknown parameter path rock.lamnation" in p.stderr
    good = write_study(tmp_path, SMALL.replace("values = [800, 1000]", "values = [900]"))
    p = subprocess.run([cli, "study", good, "--serial", "--quiet"], capture_output=True, text=True)
    assert (p.returncode, p.stdout) == (0, ""), p.stderr
    assert len(read_rows(tmp_path / "small_runs.csv")) == 3


def test_sampling_and_intervals():
    # Wilson's interval and the zero-failure bound against published values
    # (Agresti and Coull 1998, table 1: 0 of 10 -> [0, 0.278]; 3/N rule).
    lo, hi = wilson(0, 10)
    assert lo == 0 and abs(hi - 0.2775) < 1e-3
    assert abs(zero_failure_bound(100) - 0.0295) < 1e-3
    p = failure_probability([0.8, 1.2, math.nan, 0.9], [True, True, False, True], 1.0, "monte-carlo")
    assert (p.failures, p.not_converged, p.lower, p.upper) == (2, 1, 0.5, 0.75)


def test_latin_hypercube_strata_and_rank_correlation(tmp_path):
    path = tmp_path / "lhs-study.toml"
    shutil.copy(os.path.join(PILLARS, "pillars.toml"), tmp_path / "pillars.toml")
    path.write_text("""
[study]
model = "pillars.toml"
method = "latin-hypercube"
samples = 400
seed = 5
[[parameter]]
path = "coal.coal.strength"
distribution = "lognormal"
mean = 900
sd = 180
[[parameter]]
path = "seam.main.depth"
distribution = "normal"
mean = 900
sd = 30
truncate = { low = 850 }
[[correlation]]
between = ["coal.coal.strength", "seam.main.depth"]
rank = -0.5
[[quantity]]
name = "f"
kind = "least-pillar-factor"
""")
    from scipy import stats

    rows = parameter_rows(load(str(path)))
    assert rows.shape == (400, 2)
    assert rows[:, 1].min() >= 850
    # One value in each of the 400 equal-probability strata of the strength.
    u = stats.lognorm(s=math.sqrt(math.log(1.04)), scale=900 / math.sqrt(1.04)).cdf(rows[:, 0])
    assert sorted(np.floor(u * 400).astype(int)) == list(range(400))
    assert abs(stats.spearmanr(rows[:, 0], rows[:, 1]).correlation + 0.5) < 0.05
    assert np.array_equal(rows, parameter_rows(load(str(path))))


def test_the_calibration_example_recovers_its_known_parameters(tmp_path, cluster):
    c, _ = cluster
    for f in ("longwall.toml", "longwall-calibration-study.toml"):
        shutil.copy(os.path.join(LONGWALL, f), tmp_path / f)
    s = run_study(str(tmp_path / "longwall-calibration-study.toml"), scheduler=c.scheduler_address, stream=None)
    true = {"rock.lamination": 45.0, "gob.gob.initial_modulus": 2600.0}  # make_measurements.py
    for path, value in true.items():
        lo, hi = s.calibration["spread"][path]
        assert lo <= value <= hi, (path, lo, hi)
        best = s.calibration["best"][path]
        assert hi - lo <= 0.5 * best, (path, lo, hi)  # within +-25 % of the best fit
    for f in ("longwall-calibration_misfit.png", "longwall-calibration_fit.png"):
        assert (tmp_path / f).stat().st_size > 10000


def pillar_study(folder, samples: int, depth_sd: float | None):
    """The Monte Carlo example with fewer samples (and without the depth's
    spread when depth_sd is None)."""
    shutil.copy(os.path.join(PILLARS, "pillars.toml"), folder / "pillars.toml")
    text = open(os.path.join(PILLARS, "pillars-study.toml")).read().replace("samples = 200", f"samples = {samples}")
    if depth_sd is None:
        start = text.index('[[parameter]]\npath = "seam.main.depth"')
        text = text[:start] + text[text.index("[[quantity]]", start):]
    path = folder / "pillars-study.toml"
    path.write_text(text)
    return str(path)


def test_the_monte_carlo_example_gives_the_same_probability_on_the_cluster_and_in_one_process(tmp_path, cluster):
    c, _ = cluster
    (tmp_path / "a").mkdir()
    (tmp_path / "b").mkdir()
    on_cluster = run_study(pillar_study(tmp_path / "a", 60, 30.0), scheduler=c.scheduler_address, stream=None)
    alone = run_study(pillar_study(tmp_path / "b", 60, 30.0), serial=True, stream=None)
    assert [p.text() for _, p in on_cluster.probabilities] == [p.text() for _, p in alone.probabilities]
    a = read_rows(tmp_path / "a" / "pillars_runs.csv")
    b = read_rows(tmp_path / "b" / "pillars_runs.csv")
    keep = ("coal.coal.strength", "seam.main.depth", "least_sf", "status")
    assert [[r[k] for k in keep] for r in a] == [[r[k] for k in keep] for r in b]


def test_the_probability_matches_the_lognormal_probability_at_the_critical_strength(tmp_path):
    from tavisk.study.engine import Base, EngineError, run_text
    from tavisk.study.quantities import measure

    path = pillar_study(tmp_path, 80, None)
    study = load(path)
    base = Base(study)
    factor = next(q for q in study.quantities if q.kind == "least-pillar-factor")

    def least_factor(strength: float) -> float:
        mt = base.variant({"coal.coal.strength": strength})
        work = tmp_path / f"run-{strength:.3f}"
        work.mkdir()
        try:
            return measure(run_text(mt.text, mt.top, mt.name, str(work), 1), factor)
        except EngineError:
            return 0.0  # a collapse the solver could not follow: failed, as the study counts it at worst

    lo, hi = 300.0, 3000.0
    assert least_factor(lo) < 1 < least_factor(hi)
    while hi - lo > 2.0:
        mid = 0.5 * (lo + hi)
        lo, hi = (mid, hi) if least_factor(mid) < 1 else (lo, mid)
    critical = 0.5 * (lo + hi)
    p_true = float(study.parameters[0].distribution.frozen().cdf(critical))

    s = run_study(path, serial=True, stream=None)
    p = next(fp for _, fp in s.probabilities if fp.limit == 1.0)
    assert p.interval[0] <= p_true <= p.interval[1], (critical, p_true, p.text())
    assert 0.02 < p_true < 0.98  # the example is one where failure is neither certain nor impossible


def test_quantities_from_sections_planes_and_regions(tmp_path):
    """The quantities that read more than one value: the abutment measures
    along a section, an off-seam plane's displacement, reductions."""
    for f in ("longwall.toml",):
        shutil.copy(os.path.join(LONGWALL, f), tmp_path / f)
    (tmp_path / "section-study.toml").write_text("""
[study]
model = "longwall.toml"
[[parameter]]
path = "rock.lamination"
values = [35, 70]
[[quantity]]
name = "extent"
kind = "abutment-extent"
section = { from = [0, 50], to = [1500, 50] }
[[quantity]]
name = "gob_share"
kind = "gob-load"
section = { from = [0, 50], to = [1500, 50] }
[[quantity]]
name = "coal_peak"
kind = "reduce"
column = "stress"
op = "max"
region = { x = [500, 1500], y = [0, 100] }
""")
    s = run_study(str(tmp_path / "section-study.toml"), serial=True, stream=None)
    thin, thick = (r.quantities for r in s.results)
    # The abutment lies in the 1000 ft of coal beyond the rib; a stiffer roof
    # spreads it further and carries more over the gob's span.
    assert 0 < thin["extent"] < thick["extent"] < 1000
    assert 0 < thick["gob_share"] < thin["gob_share"] <= 1
    assert thick["coal_peak"] < thin["coal_peak"]

    shutil.copy(os.path.join(EXAMPLES, "all-options", "all_options.inp"), tmp_path / "all_options.inp")
    shutil.copy(os.path.join(EXAMPLES, "all-options", "all_options.top"), tmp_path / "all_options.top")
    (tmp_path / "plane-study.toml").write_text("""
[study]
model = "all_options.inp"
[[parameter]]
path = "rock.lamination"
values = [10]
[[quantity]]
name = "surface"
kind = "subsidence-at"
point = [46, 53]
plane = 2
""")
    s = run_study(str(tmp_path / "plane-study.toml"), serial=True, stream=None)
    import tavisk

    m = tavisk.read(str(tmp_path / "all_options.inp"))
    m.rock.lamination = 10
    ds = m.run().dataset()
    plane = ds["off_seam_off_seam_displacement"].isel(step=-1, plane=1)
    expected = float(plane.isel(plane_x=int(np.abs(ds["plane_easting"] - 46).argmin()),
                                plane_y=int(np.abs(ds["plane_northing"] - 53).argmin())))
    assert s.results[0].quantities["surface"] == expected != 0
