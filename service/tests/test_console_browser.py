#!/usr/bin/env python3
"""The console in a real headless Chromium against the real velmora-lookupd on SQLite, fed
by real uploads: sign-in with a token, the overview's charts drawn from those uploads, the
unknown-files table sorted and paged, a verdict that the next lookup answers with, and
uploads whose texts are markup and script shown as text with nothing run. Screenshots of
every page go to SCREENSHOT_DIR.
Usage: test_console_browser.py BINARY SCREENSHOT_DIR   (Debian's python3 with python3-selenium)"""
import os
import shutil
import sys
import tempfile
import time

from selenium import webdriver
from selenium.common.exceptions import NoAlertPresentException, TimeoutException
from selenium.webdriver.chrome.service import Service as DriverService
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

import harness
import scanner_peer as peer

BAD_SHA1 = "00006b30806f915911349d82beeb1aeb9025adb4"    # Win64/LunarLoader.A
BAD_MD5 = "00143c457c8885fd935fc5d5a6ba07a4"             # Riskware.VulnerableDriver.EIO
# Each sets a mark on the page if it ever runs; alert() would also leave a dialog.
HOSTILE = {
    "company": '<img src=x onerror="window.__pwned=1;alert(1)">',
    "product": '</script><script>window.__pwned=2;alert(2)</script>',
    "version": '"><svg onload="window.__pwned=3">',
    "signer": "<b onmouseover=alert(4)>Signer</b>",
}
FILES = 60  # more than one page of 50


def chromium(width, height):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--disable-dev-shm-usage",
                 "--user-data-dir=" + tempfile.mkdtemp(prefix="console-chromium-"),
                 "--window-size=%d,%d" % (width, height), "--hide-scrollbars"):
        options.add_argument(flag)
    # Chromium refuses to start as root with its sandbox; users are not root.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver_path = shutil.which("chromedriver") or "/usr/bin/chromedriver"
    driver = webdriver.Chrome(service=DriverService(driver_path), options=options)
    viewport(driver, width, height)
    return driver


def viewport(driver, width, height):
    """The window's inside at that size (the window's own size counts its frame)."""
    driver.set_window_size(width, height)
    inner = driver.execute_script("return [window.innerWidth, window.innerHeight];")
    driver.set_window_size(2 * width - inner[0], 2 * height - inner[1])


def sha1_of(i):
    return "%040x" % (0xc0ffee0000 + i)


def main():
    binary = os.path.abspath(sys.argv[1])
    shots = os.path.abspath(sys.argv[2])
    os.makedirs(shots, exist_ok=True)
    work = tempfile.mkdtemp(prefix="lookupd-console-browser-")
    db = os.path.join(work, "lookup.sqlite")
    r = harness.Results()
    service = driver = None
    try:
        harness.run_cli(binary, "import", "--database", db,
                        os.path.join(harness.DATA, "known_bad.csv"),
                        os.path.join(harness.DATA, "allowed.csv"))
        token = harness.run_cli(binary, "token", "add", "--database", db, "analyst").stdout.strip()
        service = harness.Service(binary, db, host="127.0.0.83", workdir=work,
                                  settings=[("flush-interval-ms", 100),
                                            ("admin-listen", "127.0.0.84:0")])
        admin = "http://127.0.0.84:%d" % service.admin_port()

        # Real uploads: file i is sent in i uploads, so the counts differ; some uploads also
        # carry known-bad files; one file's texts are hostile.
        sections_by_upload = {}
        for i in range(1, FILES + 1):
            texts = HOSTILE if i == 7 else {"company": "Vendor %d" % i, "product": "Product %d" % i,
                                            "version": "1.%d" % i, "signer": "Vendor %d" % i}
            for upload in range(min(i, 12)):
                sections_by_upload.setdefault(upload, []).append(
                    (sha1_of(i), texts, 4096 + i))
        findings_sent = 0
        for upload, files in sorted(sections_by_upload.items()):
            sections = [peer.file_section(n, "e" * 32, sha1, size=size, **texts)
                        for n, (sha1, texts, size) in enumerate(files, 1)]
            if upload % 3 == 0:
                sections.append(peer.file_section(len(sections) + 1, "0" * 32, BAD_SHA1))
                sections.append(peer.file_section(len(sections) + 1, BAD_MD5, "0" * 40))
                findings_sent += 2
            status, _ = peer.lookup(service.address, peer.document(sections))
            assert status == 200
        time.sleep(0.6)  # a few flush intervals

        driver = chromium(1280, 800)
        wait = WebDriverWait(driver, 15)

        def ready(prefix):
            try:
                wait.until(lambda d: (d.find_element(By.ID, "main").get_attribute("data-ready") or "")
                           .startswith(prefix))
                return True
            except TimeoutException:
                return False

        def shot(name):
            driver.save_screenshot(os.path.join(shots, name + ".png"))

        driver.get(admin + "/")
        wait.until(lambda d: d.find_element(By.ID, "login").is_displayed())
        shot("login")
        driver.find_element(By.ID, "token").send_keys("0" * 64)
        driver.find_element(By.CSS_SELECTOR, "#login-form button").click()
        wait.until(lambda d: d.find_element(By.ID, "login-error").is_displayed())
        r.check("a wrong token is refused at sign-in",
                "refused" in driver.find_element(By.ID, "login-error").text)
        driver.get_log("browser")  # that refusal's 401 is expected; later errors are not
        driver.find_element(By.ID, "token").send_keys(token)
        driver.find_element(By.CSS_SELECTOR, "#login-form button").click()
        r.check("sign-in with the token opens the overview", ready("overview"))
        r.check("the token is kept in session storage only",
                driver.execute_script("return sessionStorage.getItem('velmora.console.token')") == token
                and driver.execute_script("return localStorage.length") == 0
                and driver.get_cookies() == [])
        drawn = driver.execute_script("""
            const sum = (id, i) => Chart.getChart(document.getElementById(id)).data.datasets[i].data
                .reduce((a, b) => a + b, 0);
            const painted = (id) => { const c = document.getElementById(id);
              const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
              let n = 0; for (let i = 3; i < d.length; i += 4) if (d[i]) n++; return n; };
            return [sum('chart-lookups', 0), sum('chart-findings', 0), sum('chart-findings', 1),
                    painted('chart-lookups'), painted('chart-findings')];""")
        unknown_sent = sum(len(files) for files in sections_by_upload.values())
        r.check("the charts hold the uploads' lookups, findings and unknown files",
                drawn[:3] == [len(sections_by_upload), findings_sent, unknown_sent], drawn)
        r.check("the charts are painted", drawn[3] > 1000 and drawn[4] > 1000, drawn)
        top = driver.find_element(By.ID, "top-detections").text
        r.check("top detections name the findings",
                "Win64/LunarLoader.A" in top and "Riskware.VulnerableDriver.EIO" in top, top)
        shot("overview")

        def table_rows():
            return driver.execute_script("""
                return [...document.querySelectorAll('#unknown-table tbody tr[data-key]')].map(
                  (tr) => [tr.dataset.key, parseInt(tr.children[1].textContent.replace(/\\D/g, ''), 10)]);""")

        driver.get(admin + "/#/unknown")
        r.check("the unknown-files page loads", ready("unknown:times_seen:desc:1"))
        rows = table_rows()
        seen = [n for _, n in rows]
        r.check("first page: 50 files, most seen first",
                len(rows) == 50 and seen == sorted(seen, reverse=True) and seen[0] == 12, seen[:5])
        shot("unknown")
        driver.find_element(By.CSS_SELECTOR, "button.sort[data-sort=times_seen]").click()
        r.check("a click on the column sorts the other way", ready("unknown:times_seen:asc:1"))
        seen = [n for _, n in table_rows()]
        r.check("least seen first", seen == sorted(seen) and seen[0] == 1, seen[:5])
        Select(driver.find_element(By.ID, "sort-select")).select_by_value("first_seen")
        # The order chosen stays when the column changes.
        r.check("sorting by first seen", ready("unknown:first_seen:asc:1"))
        driver.find_element(By.ID, "next-page").click()
        r.check("the next page", ready("unknown:first_seen:asc:2"))
        page_two = table_rows()
        r.check("the second page holds the other 10",
                len(page_two) == FILES - 50 and driver.find_element(By.ID, "next-page")
                .get_attribute("disabled") is not None, len(page_two))

        # The hostile upload: shown as the text it is, and nothing of it runs.
        driver.get(admin + "/#/file/" + sha1_of(7))
        r.check("the hostile file's page loads", ready("file:" + sha1_of(7)))
        facts = driver.execute_script("""
            return [...document.querySelectorAll('dl.facts dd')].map((dd) => dd.textContent);""")
        r.check("markup and script from an upload show as text",
                all(text in facts for text in HOSTILE.values()), facts)
        injected = driver.execute_script("""
            return [window.__pwned === undefined, document.querySelectorAll('main img, main svg, main b, main script').length,
                    document.scripts.length];""")
        r.check("nothing from the upload became an element or ran", injected == [True, 0, 2], injected)
        shot("file-hostile")
        driver.get(admin + "/#/unknown?sort=times_seen&order=asc")
        ready("unknown:times_seen:asc:1")
        driver.execute_script(
            "document.querySelectorAll('#unknown-table td').forEach((td) => td.dispatchEvent("
            "new MouseEvent('mouseover', {bubbles: true})));")
        injected = driver.execute_script(
            "return [window.__pwned === undefined, document.querySelectorAll('main img, main svg, main b').length];")
        r.check("the hostile row in the table is text too", injected == [True, 0], injected)
        try:
            driver.switch_to.alert
            r.check("no alert was raised", False)
        except NoAlertPresentException:
            r.check("no alert was raised", True)

        # A verdict through the page, and the next lookup.
        target = sha1_of(FILES)
        driver.get(admin + "/#/file/" + target)
        ready("file:" + target + ":none")
        shot("file")
        driver.find_element(By.ID, "verdict-name").send_keys("Trojan.Win32.FromConsole")
        driver.find_element(By.ID, "mark-bad").click()
        r.check("marking known-bad shows the new verdict", ready("file:" + target + ":bad"))
        _, body = peer.lookup(service.address, peer.document([peer.file_section(1, "e" * 32, target)]))
        r.check("the next lookup answers with the console's verdict",
                peer.findings(body) == [(1, "Trojan.Win32.FromConsole")], body)
        shot("file-marked")
        driver.get(admin + "/#/audit")
        r.check("the audit log loads", ready("audit:1"))
        audit = driver.find_element(By.ID, "audit-table").text
        r.check("the audit log shows the change and who made it",
                "analyst" in audit and "Trojan.Win32.FromConsole" in audit and target[-6:] in audit,
                audit)
        shot("audit")

        errors = [entry for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]
        r.check("no console errors (CSP violations included)", not errors, errors)

        # Phone width: one column, nothing wider than the screen.
        viewport(driver, 390, 844)
        for page, name, prefix in (("#/overview", "phone-overview", "overview"),
                                   ("#/unknown", "phone-unknown", "unknown"),
                                   ("#/file/" + target, "phone-file", "file")):
            driver.get(admin + "/" + page)
            ok = ready(prefix)
            width = driver.execute_script(
                "return [document.documentElement.scrollWidth, window.innerWidth];")
            r.check("phone width: %s fits the screen" % name, ok and width[0] <= width[1], width)
            shot(name)

        harness.run_cli(binary, "token", "remove", "--database", db, "analyst")
        driver.get(admin + "/#/overview")
        try:
            wait.until(lambda d: d.find_element(By.ID, "login").is_displayed())
            r.check("a removed token signs the page out at its next call", True)
        except TimeoutException:
            r.check("a removed token signs the page out at its next call", False)
    finally:
        if driver:
            driver.quit()
        if service:
            service.stop()
        shutil.rmtree(work, ignore_errors=True)
    return r.finish()


if __name__ == "__main__":
    sys.exit(main())
