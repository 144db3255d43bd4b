#!/usr/bin/env python3
"""Makes the generated DLLs of the scale benchmark.

Usage: make_scale_modules.py <folder> <32-bit DLL> <64-bit DLL> <count 32> <count 64> <signed 1 in N>

Writes <folder>/32/m00000.dll ... and <folder>/64/m00000.dll ...: copies of the two test DLLs,
each made a file of its own by the link time stamp of its header (the index), so that every
copy has digests of its own and still loads. One copy in N is then signed with a test
code-signing certificate made here (openssl, osslsigncode), as a desktop's third-party DLLs
partly are.
"""

import concurrent.futures
import os
import shutil
import struct
import subprocess
import sys


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_certificate(work):
    key, certificate = os.path.join(work, "signer.key"), os.path.join(work, "signer.pem")
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
        certificate, "-days", "30", "-subj", "/CN=Velmora Scale Signer/O=Velmora Test",
        "-addext", "extendedKeyUsage=codeSigning")
    return key, certificate


def main():
    if len(sys.argv) != 7:
        sys.exit(__doc__)
    out, templates = sys.argv[1], {"32": sys.argv[2], "64": sys.argv[3]}
    counts = {"32": int(sys.argv[4]), "64": int(sys.argv[5])}
    every = int(sys.argv[6])
    shutil.rmtree(out, ignore_errors=True)
    work = os.path.join(out, "work")
    os.makedirs(work)
    key, certificate = make_certificate(work)
    to_sign = []
    for width, template in templates.items():
        folder = os.path.join(out, width)
        os.makedirs(folder)
        with open(template, "rb") as source:
            image = bytearray(source.read())
        header = struct.unpack_from("<I", image, 60)[0]
        for index in range(counts[width]):
            struct.pack_into("<I", image, header + 8, 0x5CA1E000 + index)
            path = os.path.join(folder, f"m{index:05d}.dll")
            with open(path, "wb") as target:
                target.write(image)
            if every > 0 and index % every == 0:
                to_sign.append(path)

    def sign(path):
        unsigned = path + ".unsigned"
        os.replace(path, unsigned)
        run("osslsigncode", "sign", "-certs", certificate, "-key", key, "-n", "Velmora scale module",
            "-in", unsigned, "-out", path)
        os.remove(unsigned)

    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        list(pool.map(sign, to_sign))
    print(f"generated {sum(counts.values())} modules, {len(to_sign)} signed")


if __name__ == "__main__":
    main()
