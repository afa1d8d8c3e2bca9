"""Reference ranking for bench_helpers, in NumPy float32.

Reads the candidates the benchmark wrote (little-endian: count, dimension,
the open message's vector, then per candidate a sender flag and its vector)
and prints the indices of the best 500, best first. Sums run left to right
(cumsum), as the ranking sums them, so equal inputs give equal scores.
"""
import struct
import sys

import numpy as np


def main(path):
    data = open(path, "rb").read()
    count, dim = struct.unpack_from("<II", data, 0)
    off = 8
    ref = np.frombuffer(data, dtype="<f4", count=dim, offset=off).astype(np.float32)
    off += 4 * dim
    rec = np.dtype([("sender", "<u4"), ("vec", "<f4", (dim,))])
    cands = np.frombuffer(data, dtype=rec, count=count, offset=off)
    vecs = cands["vec"].astype(np.float32)

    def normalise(m):
        sums = np.cumsum(m * m, axis=-1, dtype=np.float32)[..., -1]
        lens = np.sqrt(sums, dtype=np.float32)
        safe = np.where(sums > 0, lens, np.float32(1))
        return (m / safe[..., None]).astype(np.float32)

    ref_n = normalise(ref[None, :])[0]
    cand_n = normalise(vecs)
    scores = np.cumsum(cand_n * ref_n[None, :], axis=1, dtype=np.float32)[:, -1]
    scores = scores + np.where(cands["sender"] == 1, np.float32(0.05), np.float32(0)).astype(np.float32)
    order = np.argsort(-scores, kind="stable")[:500]
    sys.stdout.write(" ".join(str(int(i)) for i in order))


if __name__ == "__main__":
    main(sys.argv[1])
