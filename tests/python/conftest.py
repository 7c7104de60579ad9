"""The fixture model the package's tests share, made by the tests themselves."""

from __future__ import annotations

import os
import pathlib
import shutil

import pytest

SOURCE = pathlib.Path(os.environ.get("TAVISK_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
CLI = os.environ.get("TAVISK_CLI", "")

# Two entries and a crosscut in two steps on a 20 x 20 grid of 5 m elements,
# safety factors and energy on: small enough to run in a fraction of a second.
FIXTURE_TOML = """\
# The package tests' model.
title = "Python fixture: two entries and a crosscut"

[units]
length = "m"
stress = "MPa"

[rock]
poissons_ratio = 0.25
modulus = 20000
lamination = 10          # layer thickness
stress_gradient = 0.025

[[material]]
name = "coal"
law = "strain-softening coal"
peak_stress = 30
peak_strain = 0.015
residual_stress = 8
residual_strain = 0.045
poissons_ratio = 0.3

[[material]]
name = "gob"
law = "strain-hardening gob"
initial_modulus_at_zero_stress = 6
final_modulus_at_peak_stress = 1000
peak_stress = 20
gob_height_factor = 1
poissons_ratio = 0.25

[grid]
element = 5
extent = { x = [0, 100], y = [0, 100] }
symmetry = ["south", "west"]

[[seam]]
name = "main"
depth = 300
thickness = 3
fill = "coal"

[options]
safety_factors = true
energy = true

[[step]]
name = "entries"
  [[step.change]]
  rectangle = { x = [0, 60], y = [10, 15] }
  [[step.change]]
  rectangle = { x = [0, 60], y = [35, 40] }

[[step]]
name = "crosscut"
  [[step.change]]
  rectangle = { x = [30, 35], y = [10, 40] }
"""


@pytest.fixture(scope="session")
def fixture_toml() -> str:
    return FIXTURE_TOML


@pytest.fixture()
def fixture_dir(tmp_path: pathlib.Path) -> pathlib.Path:
    (tmp_path / "fixture.toml").write_text(FIXTURE_TOML)
    return tmp_path


@pytest.fixture()
def cli() -> str:
    path = CLI or shutil.which("tavisk")
    if not path:
        pytest.skip("the command line tavisk is not known (TAVISK_CLI)")
    return path
