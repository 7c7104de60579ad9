"""The probability of a pillar factor below a limit, with its confidence interval.

Runs that did not converge (SOR1) or failed otherwise are the runs nearest to
collapse, so leaving them out would bias the probability low.  The estimate is
therefore given twice: with those runs counted as survivors (the lower figure)
and as failures (the upper figure), and their count is stated.

Intervals (95 %, two-sided):
- Wilson's score interval for plain Monte Carlo (Wilson 1927; Agresti and
  Coull 1998 recommend it over the normal approximation for small counts);
- Clopper and Pearson's exact interval where asked for;
- for Latin hypercube samples, the same binomial interval is conservative:
  stratification does not increase the variance of a mean estimate (McKay,
  Beckman and Conover 1979), so the true interval is no wider.
With no failure at all the estimate is not 0 but bounded above by the
one-sided bound 1 - 0.05^(1/N), about 3/N (the "rule of three").
"""

from __future__ import annotations

import math
from dataclasses import dataclass


def wilson(k: int, n: int, z: float = 1.959963984540054) -> tuple[float, float]:
    if n == 0:
        return (0.0, 1.0)
    p = k / n
    d = 1 + z * z / n
    centre = (p + z * z / (2 * n)) / d
    half = z * math.sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / d
    return (max(0.0, centre - half), min(1.0, centre + half))


def clopper_pearson(k: int, n: int, alpha: float = 0.05) -> tuple[float, float]:
    from scipy.stats import beta

    if n == 0:
        return (0.0, 1.0)
    lo = 0.0 if k == 0 else float(beta.ppf(alpha / 2, k, n - k + 1))
    hi = 1.0 if k == n else float(beta.ppf(1 - alpha / 2, k + 1, n - k))
    return (lo, hi)


def zero_failure_bound(n: int, alpha: float = 0.05) -> float:
    """One-sided upper bound of a probability never observed in n trials."""
    return 1.0 - alpha ** (1.0 / n) if n else 1.0


@dataclass
class FailureProbability:
    limit: float
    runs: int            # every run of the study
    failures: int        # converged runs with the factor below the limit
    not_converged: int   # runs that ended in an error (counted both ways)
    lower: float         # not-converged runs as survivors
    upper: float         # not-converged runs as failures
    interval: tuple[float, float]  # from the lower count's interval low to the upper count's high
    zero_bound: float | None       # when no run failed at all
    method: str

    def text(self) -> str:
        lines = [f"P(factor < {self.limit:g}) over {self.runs} runs: "]
        if self.not_converged:
            lines[0] += (f"{self.lower:.4g} to {self.upper:.4g} ({self.failures} failed; {self.not_converged} runs did "
                         f"not converge, counted as survivors for the first figure and as failures for the second)")
        else:
            lines[0] += f"{self.lower:.4g} ({self.failures} failed)"
        lines.append(f"  95 % interval ({self.method}): {self.interval[0]:.4g} to {self.interval[1]:.4g}")
        if self.zero_bound is not None:
            lines.append(f"  no run failed: the probability is below {self.zero_bound:.3g} (one-sided 95 %, about 3/N)")
        return "\n".join(lines)


def failure_probability(factors: list[float], converged: list[bool], limit: float,
                        sampling: str, exact: bool = False) -> FailureProbability:
    """`factors`: the least factor of each run (NaN where the run failed);
    `converged`: whether each run ended without error."""
    n = len(factors)
    failures = sum(1 for f, ok in zip(factors, converged) if ok and not math.isnan(f) and f < limit)
    nc = sum(1 for ok in converged if not ok)
    interval_of = clopper_pearson if exact else wilson
    lo = interval_of(failures, n)[0]
    hi = interval_of(failures + nc, n)[1]
    method = "Clopper-Pearson" if exact else "Wilson"
    if sampling == "latin-hypercube":
        method += ", conservative for a Latin hypercube"
    return FailureProbability(
        limit=limit, runs=n, failures=failures, not_converged=nc,
        lower=failures / n if n else math.nan, upper=(failures + nc) / n if n else math.nan,
        interval=(lo, hi), zero_bound=zero_failure_bound(n) if failures + nc == 0 else None, method=method)
