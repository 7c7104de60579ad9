"""The parameter sets of a study, one row per run.

- grid: every combination of the listed values (the first parameter varies
  slowest);
- monte-carlo: independent uniform numbers u in (0, 1) per parameter from
  NumPy's PCG64 generator with the study's seed, mapped through each
  distribution's inverse;
- latin-hypercube: scipy's Latin hypercube with the same seed: each
  parameter's N values fall one in each of N equal-probability strata.

Rank correlations (Iman and Conover, 1982) reorder each column's values so
that their ranks follow a target rank correlation; the values themselves, and
so each parameter's distribution, are unchanged.

One sample sets one value for the whole model: one coal strength for every
pillar, one depth for the whole seam (fully correlated in space).
"""

from __future__ import annotations

import itertools

import numpy as np

from .errors import StudyError
from .study_file import Study


def _iman_conover(u: np.ndarray, target: np.ndarray, rng: np.random.Generator) -> np.ndarray:
    """Reorders the columns of `u` (n x k) so that their rank correlation
    approaches `target` (k x k)."""
    from scipy import stats

    n, k = u.shape
    if n < k + 2:
        return u
    scores = stats.norm.ppf((np.arange(1, n + 1)) / (n + 1))
    m = np.column_stack([rng.permutation(scores) for _ in range(k)])
    e = np.corrcoef(m, rowvar=False)
    try:
        p = np.linalg.cholesky(target)
        q = np.linalg.cholesky(e)
    except np.linalg.LinAlgError:
        raise StudyError("the rank correlations given are not a valid correlation matrix "
                         "(they contradict each other)") from None
    t = m @ np.linalg.inv(q).T @ p.T
    out = np.empty_like(u)
    for j in range(k):
        ranks = np.argsort(np.argsort(t[:, j]))
        out[:, j] = np.sort(u[:, j])[ranks]
    return out


def parameter_rows(study: Study) -> np.ndarray:
    """The study's parameter values, runs x parameters, in run order."""
    params = study.parameters
    if study.method in ("grid", "calibrate"):
        combos = list(itertools.product(*[p.values for p in params]))
        return np.array(combos, dtype=float).reshape(len(combos), len(params))
    n, k = study.samples, len(params)
    rng = np.random.default_rng(study.seed)
    if study.method == "latin-hypercube":
        from scipy.stats import qmc

        u = qmc.LatinHypercube(d=k, seed=study.seed).random(n)
    else:
        u = rng.random((n, k))
    # Keep u strictly inside (0, 1): an inverse of 0 or 1 is infinite.
    u = np.clip(u, 1e-12, 1 - 1e-12)
    if study.correlations:
        index = {p.path: i for i, p in enumerate(params)}
        target = np.eye(k)
        for a, b, r in study.correlations:
            # Spearman's rank correlation r of the scores is Pearson's
            # 2 sin(pi r / 6) for normal scores.
            rho = 2 * np.sin(np.pi * r / 6)
            target[index[a], index[b]] = target[index[b], index[a]] = rho
        u = _iman_conover(u, target, np.random.default_rng(study.seed + 1))
    return np.column_stack([p.distribution.ppf(u[:, j]) for j, p in enumerate(params)])
