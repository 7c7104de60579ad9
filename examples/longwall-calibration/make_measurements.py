#!/usr/bin/python3
"""Writes longwall-calibration-study.toml: a calibration of longwall.toml
against invented "measurements" made from known values plus noise.

The measurements are the vertical stress in the solid coal at six distances
from the rib (an abutment profile), in the gob at five distances from it, and
the closure of the gob at three, from a run of longwall.toml with the true
lamination thickness and gob modulus below, each with Gaussian noise of its
stated uncertainty (5 % of the value, at least 5 psi or 0.01 ft; seeded, so
the file is the same every time).  Abutment stresses alone hardly constrain
the gob, and the gob's stress alone trades a stiffer roof against a stiffer
gob; its closure tells the two apart.

    PYTHONPATH=build/dev/python /usr/bin/python3 examples/longwall-calibration/make_measurements.py
"""

import os
import sys

import numpy as np

import tavisk

HERE = os.path.dirname(os.path.abspath(__file__))
TRUE = {"rock.lamination": 45.0, "gob.gob.initial_modulus": 2600.0}
Y = 50.0
COAL_X = [510, 530, 550, 590, 650, 750]   # the rib is at x = 500 ft
GOB_X = [450, 350, 250, 150, 50]
GOB_CLOSURE_X = [350, 250, 50]

HEADER = """# Calibration of an invented longwall against invented measurements
# (made by make_measurements.py from lamination = {lam:g} ft and gob initial
# modulus = {e0:g} psi, plus noise): the study should find both again within its
# spread.
#   tavisk study longwall-calibration-study.toml
[study]
model = "longwall.toml"
method = "calibrate"
refine_evaluations = 25

[[parameter]]
path = "rock.lamination"
values = [30, 40, 55, 75, 100]

[[parameter]]
path = "gob.gob.initial_modulus"
values = [1500, 2100, 3000, 4200, 6000]
"""


def main() -> int:
    d = tavisk.Description.load(os.path.join(HERE, "longwall.toml"))
    for path, value in TRUE.items():
        d.set(path, value)
    results = d.build().run()
    e = 20.0
    rng = np.random.default_rng(11)
    out = [HEADER.format(lam=TRUE["rock.lamination"], e0=TRUE["gob.gob.initial_modulus"])]
    for column, where, xs, floor in (("stress", "coal", COAL_X, 5.0), ("stress", "gob", GOB_X, 5.0),
                                     ("convergence", "gob", GOB_CLOSURE_X, 0.01)):
        grid = results.column(tavisk._tavisk.column_header(column)).values[-1, 0]
        for x in xs:
            value = float(grid[int(Y / e), int(x / e)])
            u = max(0.05 * abs(value), floor)
            name = f"{where}_{column}_{x}"
            out.append(f'''
[[quantity]]
name = "{name}"
kind = "value-at"
column = "{column}"
point = [{x}, {Y:g}]

[[measurement]]
quantity = "{name}"
value = {value + rng.normal(0.0, u):.4g}
uncertainty = {u:.2g}
''')
    with open(os.path.join(HERE, "longwall-calibration-study.toml"), "w") as f:
        f.write("".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
