#!/usr/bin/env python3
"""Makes the signed-module fixture of the fingerprint tests, at test time.

Usage: make_fixture.py <output folder> <module host exe> <test DLL>...

Copies the host and the DLLs into the folder, makes a test root and a code-signing
certificate with openssl, signs velmora_test_signed.dll with osslsigncode, makes
velmora_test_altered.dll (signed, then one byte changed) and velmora_test_vanishing.dll
(a file the test deletes between the phases), and writes expected.txt: one "file.key=value"
line per value the report phase must give, computed here with hashlib and openssl. The image
digest has its own yardstick: work/plain-sha1.dll, the plain DLL signed with a SHA-1 digest,
and "imagedigest=" the digest osslsigncode computes for it. The
64-bit prefix's kernel32.dll gets its values twice, "system32/kernel32.dll.key" for the 64-bit
file and "syswow64/kernel32.dll.key" for the 32-bit one (WINEPREFIX names the prefix).
"""

import calendar
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import time

SIGNER_SERIAL = "1A2B3C4D5E6F"
SIGNER_NAME = "Velmora Test Signer"
ROOT_NAME = "Velmora Test Root"


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def openssl_text(*arguments):
    return subprocess.run(("openssl",) + arguments, check=True, stdout=subprocess.PIPE,
                          text=True).stdout.strip()


def first_raw_section(data):
    """(pointer, length) of the first section with raw data inside the file, or None."""
    if len(data) <= 64 or data[:2] not in (b"MZ", b"ZM"):
        return None
    header = struct.unpack_from("<I", data, 60)[0]
    if header == 0 or header + 92 >= len(data) or data[header:header + 4] != b"PE\0\0":
        return None
    sections, = struct.unpack_from("<H", data, header + 6)
    optional, = struct.unpack_from("<H", data, header + 20)
    table = header + 24 + optional
    if optional <= 20 or table + 40 * sections >= len(data):
        return None
    if struct.unpack_from("<I", data, header + 40)[0] == 0:
        return None
    for index in range(sections):
        size, pointer = struct.unpack_from("<II", data, table + 40 * index + 16)
        if pointer and size and pointer < len(data):
            return pointer, min(size, len(data) - pointer)
    return None


def digest_values(data):
    values = {
        "sig2": hashlib.md5(data).hexdigest(),
        "sig8": hashlib.sha1(data).hexdigest().upper(),
        "size": str(len(data)),
        "sig1": "",
        "sig3": "",
    }
    section = first_raw_section(data)
    if section:
        pointer, length = section
        prefix = (length * 61 + 50) // 100  # 61 %, halves rounded up
        values["sig1"] = hashlib.md5(data[pointer:pointer + length]).hexdigest()
        values["sig3"] = hashlib.md5(data[pointer:pointer + prefix]).hexdigest()
    return values


def certificate_values(work, certificate):
    public = os.path.join(work, "signer.pub.pem")
    with open(public, "w") as out:
        out.write(openssl_text("x509", "-in", certificate, "-noout", "-pubkey") + "\n")
    key_bits = subprocess.run(
        ["openssl", "rsa", "-pubin", "-in", public, "-RSAPublicKey_out", "-outform", "DER"],
        check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout

    def seconds(line):
        stamp = line.split("=", 1)[1]
        return str(calendar.timegm(time.strptime(stamp, "%b %d %H:%M:%S %Y %Z")))

    return {
        "certpk": key_bits.hex().upper(),
        "certsha1": hashlib.sha1(key_bits.hex().encode("ascii")).hexdigest().upper(),
        "certserial": openssl_text("x509", "-in", certificate, "-noout", "-serial").split("=")[1],
        "certstart": seconds(openssl_text("x509", "-in", certificate, "-noout", "-startdate")),
        "certend": seconds(openssl_text("x509", "-in", certificate, "-noout", "-enddate")),
        "certcompany": SIGNER_NAME,
        "certca": ROOT_NAME,
    }


def make_certificates(work):
    root_key, root = os.path.join(work, "root.key"), os.path.join(work, "root.pem")
    key, request = os.path.join(work, "signer.key"), os.path.join(work, "signer.csr")
    certificate = os.path.join(work, "signer.pem")
    extensions = os.path.join(work, "signer.ext")
    with open(extensions, "w") as out:
        out.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\n"
                  "extendedKeyUsage=codeSigning\n")
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", root_key,
        "-out", root, "-days", "3650", "-subj", f"/CN={ROOT_NAME}/O=Velmora Test")
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", request,
        "-subj", f"/CN={SIGNER_NAME}/O=Velmora Test")
    run("openssl", "x509", "-req", "-in", request, "-CA", root, "-CAkey", root_key,
        "-set_serial", "0x" + SIGNER_SERIAL, "-days", "30", "-extfile", extensions,
        "-out", certificate)
    chain = os.path.join(work, "chain.pem")
    with open(chain, "w") as out:
        for part in (certificate, root):
            with open(part) as source:
                out.write(source.read())
    return key, chain, certificate


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    out, host, dlls = sys.argv[1], sys.argv[2], sys.argv[3:]
    shutil.rmtree(out, ignore_errors=True)
    work = os.path.join(out, "work")
    os.makedirs(work)
    shutil.copy(host, out)
    for dll in dlls:
        shutil.copy(dll, out)

    key, chain, certificate = make_certificates(work)
    signed = os.path.join(out, "velmora_test_signed.dll")
    unsigned_copy = os.path.join(work, "unsigned.dll")
    os.replace(signed, unsigned_copy)
    run("osslsigncode", "sign", "-certs", chain, "-key", key, "-n", "Velmora test module",
        "-in", unsigned_copy, "-out", signed)

    altered = os.path.join(out, "velmora_test_altered.dll")
    data = bytearray(open(signed, "rb").read())
    # A letter of the DOS stub's message: covered by the signature, never run, so the DLL
    # still loads.
    stub = data.find(b"DOS mode", 0, 0x80)
    if stub < 0:
        sys.exit("make_fixture: no DOS stub message in the signed DLL")
    data[stub] ^= 0x20
    open(altered, "wb").write(data)
    shutil.copy(os.path.join(out, "velmora_test_plain.dll"),
                os.path.join(out, "velmora_test_vanishing.dll"))

    # osslsigncode's own image digest, as it checks the SHA-1 signature it made.
    sha1_signed = os.path.join(work, "plain-sha1.dll")
    run("osslsigncode", "sign", "-h", "sha1", "-certs", chain, "-key", key, "-in",
        os.path.join(out, "velmora_test_plain.dll"), "-out", sha1_signed)
    verified = subprocess.run(["osslsigncode", "verify", "-in", sha1_signed],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout
    calculated = [line.split(":", 1)[1].strip() for line in verified.splitlines()
                  if line.startswith("Calculated message digest")]
    if len(calculated) != 1 or len(calculated[0]) != 40:
        sys.exit("make_fixture: no SHA-1 image digest from osslsigncode:\n" + verified)

    lines = [f"host={os.path.basename(host)}", f"imagedigest={calculated[0]}"]
    certificate_keys = certificate_values(work, certificate)
    for name in sorted(os.listdir(out)):
        if not name.endswith(".dll"):
            continue
        values = digest_values(open(os.path.join(out, name), "rb").read())
        if name in ("velmora_test_signed.dll", "velmora_test_altered.dll"):
            values.update(certificate_keys)
        lines += [f"{name}.{key}={value}" for key, value in sorted(values.items())]
    # Only a 64-bit prefix has the two system folders.
    windows = os.path.join(os.environ["WINEPREFIX"], "drive_c", "windows")
    if os.path.isdir(os.path.join(windows, "syswow64")):
        views = {}
        for folder in ("system32", "syswow64"):
            data = open(os.path.join(windows, folder, "kernel32.dll"), "rb").read()
            views[folder] = data
            values = digest_values(data)
            lines += [f"{folder}/kernel32.dll.{key}={value}"
                      for key, value in sorted(values.items())]
        if views["system32"] == views["syswow64"]:
            sys.exit("make_fixture: the two kernel32.dll files of the prefix are the same")
    with open(os.path.join(out, "expected.txt"), "w", newline="\n") as expected:
        expected.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
