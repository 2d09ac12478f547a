#!/usr/bin/env python3
"""Makes the key pairs of a deployment: the Diffie-Hellman group with the server's private
exponent y, and the RSA-2048 credential key. Writes the private halves to SbKeys.txt beside
this script (read by the sandbox and the tests) and prints the public values as the C++
rows of Base/Services/Deploy.cpp.

    python3 Tools/Sandbox/GenDeployKeys.py [--seed N]
"""
import argparse
import os
import random
import subprocess
import sys

SMALL_PRIMES = [p for p in range(3, 20000) if all(p % d for d in range(2, int(p ** 0.5) + 1))]


def probable_prime(n, rounds=40, rng=random.SystemRandom()):
    if n < 2:
        return False
    for p in SMALL_PRIMES[:60]:
        if n % p == 0:
            return n == p
    d, s = n - 1, 0
    while d % 2 == 0:
        d //= 2
        s += 1
    for _ in range(rounds):
        a = rng.randrange(2, n - 2)
        x = pow(a, d, n)
        if x in (1, n - 1):
            continue
        for _ in range(s - 1):
            x = pow(x, 2, n)
            if x == n - 1:
                break
        else:
            return False
    return True


def safe_prime_512(rng):
    """p = 2q + 1 with p of exactly 512 bits and p = 7 mod 8 (so 2 generates the order-q group)."""
    while True:
        q = rng.getrandbits(511) | (1 << 510) | 1
        q -= q % 4
        q += 3  # q = 3 mod 4 -> p = 2q + 1 = 7 mod 8
        if q.bit_length() != 511:
            continue
        p = 2 * q + 1
        if any(q % sp == 0 or p % sp == 0 for sp in SMALL_PRIMES):
            continue
        if probable_prime(q, 10) and probable_prime(p, 10) and probable_prime(q) and probable_prime(p):
            return p


def rsa_2048(rng):
    e = 65537
    while True:
        ps = []
        while len(ps) < 2:
            c = rng.getrandbits(1024) | (3 << 1022) | 1
            if all(c % sp for sp in SMALL_PRIMES) and probable_prime(c) and (c - 1) % e:
                ps.append(c)
        p, q = ps
        n = p * q
        if n.bit_length() == 2048 and p != q:
            d = pow(e, -1, (p - 1) * (q - 1))
            return n, e, d, p, q


def le_bytes(value, length):
    return value.to_bytes(length, "little")


def cpp_bytes(name, data):
    lines = [f"const u8 {name}[{len(data)}] = {{"]
    for k in range(0, len(data), 16):
        lines.append("    " + ", ".join(f"0x{b:02X}" for b in data[k:k + 16]) + ",")
    lines.append("};")
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seed", type=int, default=None, help="reproducible keys (tests only)")
    ap.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "SbKeys.txt"))
    args = ap.parse_args()
    rng = random.Random(args.seed) if args.seed is not None else random.SystemRandom()
    p = safe_prime_512(rng)
    g = 2
    y = rng.getrandbits(512) % (p - 3) + 2
    Y = pow(g, y, p)
    n, e, d, rp, rq = rsa_2048(rng)
    with open(args.out, "w") as f:
        f.write("# Private halves of the deployment's keys (sandbox and tests only). Hex, big-endian.\n")
        f.write("# Made by GenDeployKeys.py; the public halves are the rows of Base/Services/Deploy.cpp.\n")
        for k, v in (("dh.p", p), ("dh.g", g), ("dh.y", y), ("dh.Y", Y), ("rsa.n", n), ("rsa.e", e),
                     ("rsa.d", d), ("rsa.p", rp), ("rsa.q", rq)):
            f.write(f"{k} = {v:x}\n")
    print(cpp_bytes("DEPLOY_DH_PRIME", le_bytes(p, 64)))
    print(cpp_bytes("DEPLOY_DH_SERVER_PUBLIC", le_bytes(Y, 64)))
    print(cpp_bytes("DEPLOY_RSA_MODULUS", le_bytes(n, 256)))


if __name__ == "__main__":
    sys.exit(main())
