"""The web console in a real browser: a headless station with TLS, driven from the page in
headless chromium through chromium-driver.

Exit 0 when every check passes, 1 on a failure, 77 (skip) only when chromium cannot start.
"""

import argparse
import ctypes
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import traceback

SKIP = 77
USER = "op"
PASSWORD = "correct horse battery"
# Not an admin: views every channel, writes on channels 1 and 2 only (PASSWORD.ini's mask bits).
VIEWER, VIEWER_PASSWORD, VIEWER_MASK = "viewer", "another long phrase", "0x3FFFF"
# Not an admin either: views every channel and writes on none.
LISTENER, LISTENER_PASSWORD, LISTENER_MASK = "listener", "a third long phrase", "0xFFFF"
HOSTILE = "<img src=x onerror=alert(1)>"
SENT = "HELLO FROM THE WEB PAGE"
CHANNEL = 6  # no schedule in the example station: nothing else switches it
# Channels 1 to 4 by the rule (100 Hz apart from 1000 Hz), 5 to 16 crowded 6 Hz apart:
# tones too close for all their numbers to stand side by side on the spectrum.
CROWDED_PLAN = "// N MODE FREQ\n" + "".join(f"{n} BPSK31 {1400 + 6 * (n - 5)}\n" for n in range(5, 17))

try:
    from selenium import webdriver
    from selenium.common.exceptions import NoAlertPresentException, TimeoutException, WebDriverException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support import expected_conditions
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError as e:
    print(f"browser test: python3-selenium is missing ({e}); scripts/install-deps installs it", file=sys.stderr)
    sys.exit(1)


class Failure(Exception):
    pass


def start_browser(chromium, chromedriver, size):
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    # The certificate is the test's own self-signed one.
    for arg in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu",
                "--ignore-certificate-errors", f"--window-size={size}", "--no-first-run"):
        options.add_argument(arg)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(chromedriver), options=options)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run(cmd, **kw):
    result = subprocess.run(cmd, capture_output=True, text=True, timeout=120, **kw)
    if result.returncode != 0:
        raise Failure(f"{' '.join(cmd)} exited {result.returncode}: {result.stderr.strip()}")
    return result


def make_station(example, tarnvik, scratch, hostile=True, plan=None):
    station = os.path.join(scratch, "station")
    shutil.copytree(example, station)
    if plan:
        with open(os.path.join(station, "ChannelPlan.ini"), "w") as f:
            f.write(plan)
    if hostile:
        # A master line the controller skips and logs with its text: outside text for the log view.
        master = os.path.join(station, "Master.lst")
        with open(master, encoding="latin-1") as f:
            lines = f.read()
        with open(master, "w", encoding="latin-1") as f:
            f.write(HOSTILE + "\n" + lines)
    run([tarnvik, "--workdir", station, "--web-user", USER, "0xFFFFFFFF", "admin"], input=PASSWORD + "\n")
    run([tarnvik, "--workdir", station, "--web-user", VIEWER, VIEWER_MASK], input=VIEWER_PASSWORD + "\n")
    run([tarnvik, "--workdir", station, "--web-user", LISTENER, LISTENER_MASK], input=LISTENER_PASSWORD + "\n")
    cert, key = os.path.join(scratch, "cert.pem"), os.path.join(scratch, "key.pem")
    run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
         "-addext", "subjectAltName=IP:127.0.0.1"])
    return station, cert, key


def die_with_parent():
    # The station goes when this script goes, even killed outright (a ctest timeout).
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def start_station(tarnvik, station, cert, key, port, log_path, extra=()):
    log = open(log_path, "w")
    process = subprocess.Popen(
        [tarnvik, "--headless", "--workdir", station, "--wav", "out.wav", "--no-telnet",
         "--web", f"127.0.0.1:{port}", "--web-cert", cert, "--web-key", key, *extra],
        stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, preexec_fn=die_with_parent)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise Failure(f"the station exited {process.returncode} before listening; its output is in {log_path}")
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return process
        except OSError:
            time.sleep(0.2)
    raise Failure(f"the station did not listen on port {port}; its output is in {log_path}")


def stop_station(process):
    if process is None or process.poll() is not None:
        return None if process is None else process.returncode
    process.send_signal(signal.SIGTERM)
    try:
        return process.wait(timeout=20)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return None


def wait_for(driver, what, condition, timeout=60):
    try:
        return WebDriverWait(driver, timeout, poll_frequency=0.2).until(lambda d: condition(d))
    except TimeoutException:
        raise Failure(f"timed out waiting for {what}") from None


def text_of(driver, selector):
    return driver.execute_script("const e = document.querySelector(arguments[0]); return e ? e.textContent : null;",
                                 selector)


# The waterfall part of the canvas, as a short digest of its pixels.
WATERFALL_DIGEST = """
const c = document.getElementById('spectrum');
const top = Math.round(c.height * 0.38);
const d = c.getContext('2d').getImageData(0, top, c.width, c.height - top).data;
let h = 0;
for (let i = 0; i < d.length; i += 4) h = (Math.imul(h, 31) + d[i] + (d[i + 1] << 8) + (d[i + 2] << 16)) | 0;
return h;
"""


# The channel numbers over the spectrum, as the browser lays them out.
LABELS = """
const canvas = document.getElementById('spectrum').getBoundingClientRect();
const spans = [...document.querySelectorAll('#spectrum-labels span')];
return {
  canvas: { left: canvas.left, right: canvas.right },
  count: spans.length,
  shown: spans.filter((s) => !s.hidden && s.getClientRects().length > 0).map((s) => {
    const r = s.getBoundingClientRect();
    return { n: Number(s.dataset.n), text: s.textContent, left: r.left, right: r.right, top: r.top, bottom: r.bottom };
  }),
};
"""


# Labels never cover one another, stay inside the spectrum and follow the tones, at any
# width; the channels with room around them keep theirs.
def check_labels(driver, where):
    found = wait_for(driver, f"the channel numbers on the spectrum ({where})",
                     lambda d: (f := d.execute_script(LABELS))["count"] == 16 and f["shown"] and f)
    shown = found["shown"]
    for i, a in enumerate(shown):
        if a["text"] != str(a["n"]):
            raise Failure(f"{where}: the label of channel {a['n']} reads {a['text']!r}")
        if a["left"] < found["canvas"]["left"] - 0.5 or a["right"] > found["canvas"]["right"] + 0.5:
            raise Failure(f"{where}: channel {a['n']}'s number sticks out of the spectrum: {a} in {found['canvas']}")
        for b in shown[i + 1:]:
            if a["left"] < b["right"] and b["left"] < a["right"] and a["top"] < b["bottom"] and b["top"] < a["bottom"]:
                raise Failure(f"{where}: the numbers of channels {a['n']} and {b['n']} overlap: {a} and {b}")
    by_channel = sorted(shown, key=lambda a: a["n"])
    if [a["left"] for a in by_channel] != sorted(a["left"] for a in by_channel):
        raise Failure(f"{where}: the numbers are not in the order of their tones: {[a['n'] for a in shown]}")
    numbers = {a["n"] for a in shown}
    if not {1, 2, 3, 4} <= numbers:
        raise Failure(f"{where}: channels 1 to 4, 100 Hz apart, do not all show their numbers: {sorted(numbers)}")
    if len(numbers) == 16:
        raise Failure(f"{where}: all sixteen numbers fit, so the crowded plan tests nothing here")
    print(f"{where}: channel numbers {sorted(numbers)} shown, none overlapping")


# The on-air echo of every row: each character either whole in its box or not there.
ECHOES = """
const rows = [];
for (const box of document.querySelectorAll('#channel-rows .onair-box')) {
  const outer = box.getBoundingClientRect();
  if (outer.width === 0) continue;
  const node = box.querySelector('.onair-text').firstChild;
  const shown = node ? node.data : '';
  const cut = [];
  let inked = 0;
  const range = document.createRange();
  for (let i = 0; node && i < node.length; i++) {
    range.setStart(node, i);
    range.setEnd(node, i + 1);
    const r = range.getBoundingClientRect();
    if (r.width === 0 || r.right <= outer.left || r.left >= outer.right) continue;
    inked = Math.max(inked, r.right - outer.left);
    if (r.left < outer.left - 0.5 || r.right > outer.right + 0.5) cut.push(i);
  }
  const char = node && node.length ? inked / node.length : 0;
  rows.push({ n: Number(box.dataset.n), whole: box.title, shown, cut, room: outer.width, inked, char });
}
return rows;
"""


def check_echoes(driver, where):
    # At least one echo longer than its box: that is where a character could be cut.
    rows = wait_for(driver, f"an on-air echo longer than its box ({where})",
                    lambda d: (r := d.execute_script(ECHOES)) and any(len(x["whole"]) > len(x["shown"]) for x in r) and r,
                    timeout=180)
    for row in rows:
        if row["cut"]:
            raise Failure(f"{where}: channel {row['n']}'s echo shows characters {row['cut']} cut by its box: {row}")
        if not row["whole"].endswith(row["shown"]):
            raise Failure(f"{where}: channel {row['n']}'s echo {row['shown']!r} is not the newest of {row['whole']!r}")
        if len(row["whole"]) > len(row["shown"]) and row["room"] - row["inked"] >= row["char"] + 0.5:
            raise Failure(f"{where}: channel {row['n']}'s echo leaves room for another character: {row}")
    longest = max(rows, key=lambda x: len(x["whole"]))
    print(f"{where}: echoes whole, channel {longest['n']} shows {len(longest['shown'])} of {len(longest['whole'])} characters")


def submit_sign_in(driver, user, password):
    wait_for(driver, "the sign-in form", lambda d: d.find_element(By.ID, "login-user").is_displayed())
    for id_, value in (("login-user", user), ("login-password", password)):
        field = driver.find_element(By.ID, id_)
        field.clear()
        field.send_keys(value)
    driver.find_element(By.CSS_SELECTOR, "#login-form button[type=submit]").click()


def sign_in(driver, user, password):
    submit_sign_in(driver, user, password)
    wait_for(driver, f"the console after {user} signs in", lambda d: d.find_element(By.ID, "console").is_displayed())
    print(f"{user} signed in")


def check_page(driver, url):
    driver.get(url)
    submit_sign_in(driver, USER, "not the password")
    wait_for(driver, "the wrong password refused",
             lambda d: d.find_element(By.ID, "login-error").text == "Wrong user name or password")
    if driver.find_element(By.ID, "console").is_displayed():
        raise Failure("the console shows after a wrong password")
    sign_in(driver, USER, PASSWORD)
    # A reloaded page keeps its session, and the events socket comes up over TLS.
    driver.refresh()
    wait_for(driver, "the console after a reload", lambda d: d.find_element(By.ID, "console").is_displayed())
    if driver.find_element(By.ID, "signin").is_displayed():
        raise Failure("a reload asks for the password again")
    wait_for(driver, "the events socket", lambda d: d.find_element(By.ID, "link").text == "live")
    print("reloaded, still signed in, events live")

    rows = wait_for(driver, "sixteen channel rows",
                    lambda d: (r := d.find_elements(By.CSS_SELECTOR, "#channel-rows tr")) and len(r) == 16 and r)
    numbers = [r.get_attribute("data-n") for r in rows]
    if numbers != [str(n) for n in range(1, 17)]:
        raise Failure(f"the rows are channels {numbers}, not 1..16")
    print("sixteen rows")
    check_labels(driver, "desktop")
    mode = text_of(driver, "#ch-1 .mode") or ""
    if " dB" not in mode:
        raise Failure(f"channel 1's mode cell {mode!r} shows no level")
    for id_ in ("run", "stop"):
        if not driver.find_element(By.ID, id_).is_displayed():
            raise Failure(f"the admin's {id_} button is not shown")

    row = f"#ch-{CHANNEL}"
    before = driver.find_element(By.CSS_SELECTOR, row).get_attribute("data-status")
    if before != "off":
        raise Failure(f"channel {CHANNEL} is {before} before anything switched it on")
    driver.find_element(By.CSS_SELECTOR, f"{row} .txon").click()
    wait_for(driver, f"channel {CHANNEL}'s status to leave off",
             lambda d: d.find_element(By.CSS_SELECTOR, row).get_attribute("data-status") in ("idle", "data", "id"))
    print(f"channel {CHANNEL} on:", driver.find_element(By.CSS_SELECTOR, row).get_attribute("data-status"))

    Select(driver.find_element(By.ID, "send-channel")).select_by_value(str(CHANNEL))
    driver.find_element(By.ID, "send-text").send_keys(SENT)
    driver.find_element(By.CSS_SELECTOR, "#send-form button[type=submit]").click()
    # The echo of what went on the air, at the mode's own pace.
    wait_for(driver, "the sent text in the row's on-air echo",
             lambda d: SENT in (text_of(d, f"{row} .onair") or ""), timeout=120)
    print("on the air:", repr(text_of(driver, f"{row} .onair")))
    check_echoes(driver, "desktop")

    first = driver.execute_script(WATERFALL_DIGEST)
    wait_for(driver, "the waterfall to change", lambda d: d.execute_script(WATERFALL_DIGEST) != first)
    print("waterfall moves")

    # The skipped master line reaches the log as text.
    wait_for(driver, "the hostile master line in the log",
             lambda d: d.execute_script(
                 "return [...document.querySelectorAll('#log li')].some(li => li.textContent.includes(arguments[0]));",
                 HOSTILE))
    # The master list held (Enable off), so that no line leaves its top meanwhile; then the
    # same text added to it from the page.
    enabled = driver.find_element(By.ID, "master-enabled")
    if enabled.is_selected():
        enabled.click()
    wait_for(driver, "the master list held", lambda d: not d.find_element(By.ID, "master-enabled").is_selected())
    # A labelled switch that says what it does whatever its state: once it read "Disable"
    # while checked, and users read that as disabled.
    switch_label = driver.execute_script(
        "const box = document.getElementById('master-enabled');"
        "return [box.getAttribute('role'), box.closest('label').textContent.trim()];")
    if switch_label != ["switch", "Enable"]:
        raise Failure(f"the Enable switch reads {switch_label!r}")
    driver.find_element(By.ID, "master-line").send_keys(HOSTILE)
    driver.find_element(By.CSS_SELECTOR, "#master-add button[type=submit]").click()
    wait_for(driver, "the added master line shown as text",
             lambda d: d.execute_script(
                 "return [...document.querySelectorAll('#master-lines li .line')].some(s => s.textContent === arguments[0]);",
                 HOSTILE))
    # Deleted again from the page.
    FIND_HOSTILE = """return [...document.querySelectorAll('#master-lines li')]
        .find(li => li.querySelector('.line').textContent === arguments[0]) ?? null;"""
    driver.execute_script(FIND_HOSTILE, HOSTILE).find_element(By.CSS_SELECTOR, "button.delete").click()
    wait_for(driver, "the added master line deleted", lambda d: d.execute_script(FIND_HOSTILE, HOSTILE) is None)
    try:
        alert = driver.switch_to.alert
        raise Failure(f"a script ran: an alert says {alert.text!r}")
    except NoAlertPresentException:
        pass
    images = driver.find_elements(By.TAG_NAME, "img")
    if images:
        raise Failure(f"{len(images)} img element(s) in the page: outside text was parsed as HTML")
    print("hostile text shown as text, no script ran")

    # Stop and Run from the page: the headless station stays up between them. Run is
    # refused (409) while the Stop still plays out, so it is pressed until it takes.
    # Stop asks first: "no" leaves the station running, "yes" stops it.
    def answer_stop(accept):
        driver.find_element(By.ID, "stop").click()
        alert = wait_for(driver, "Stop's question", expected_conditions.alert_is_present())
        if "Stop the station?" not in alert.text:
            raise Failure(f"Stop asks {alert.text!r}")
        alert.accept() if accept else alert.dismiss()
    answer_stop(False)
    time.sleep(1)
    if driver.find_element(By.ID, "running").text != "Running":
        raise Failure("the station stopped although Stop's question was answered no")
    answer_stop(True)
    wait_for(driver, "the station stopped", lambda d: d.find_element(By.ID, "running").text == "Stopped")
    print("Stop asks before it stops")

    def run_taken(d):
        if d.find_element(By.ID, "running").text == "Running":
            return True
        button = d.find_element(By.ID, "run")
        if button.is_enabled():
            button.click()
        time.sleep(1)
        return False
    wait_for(driver, "the station running again", run_taken)
    print("stopped and run again from the page")

    # The 401s of the first session check and of the wrong password are expected, and a
    # Run pressed while the Stop played out.
    expected = ("/api/session - Failed to load resource: the server responded with a status of 401",
                "/api/login - Failed to load resource: the server responded with a status of 401",
                "/api/run - Failed to load resource: the server responded with a status of 409")
    severe = [e["message"] for e in driver.get_log("browser")
              if e["level"] == "SEVERE" and not any(x in e["message"] for x in expected)]
    if severe:
        raise Failure("the browser console reports: " + " | ".join(severe))


# A user without admin rights and with write rights on two channels sees the rest read-only.
def check_viewer(driver):
    driver.find_element(By.ID, "logout").click()
    sign_in(driver, VIEWER, VIEWER_PASSWORD)
    wait_for(driver, "sixteen rows for the viewer",
             lambda d: len(d.find_elements(By.CSS_SELECTOR, "#channel-rows tr")) == 16)
    for id_ in ("run", "stop", "master-add", "master-lines", "master-enabled"):
        if driver.find_element(By.ID, id_).is_displayed():
            raise Failure(f"{id_} is shown to a user who is not an admin")
    if driver.find_element(By.CSS_SELECTOR, "section.master").is_displayed():
        raise Failure("a user who is not an admin gets the master panel")
    writable = [n for n in range(1, 17) if driver.find_element(By.CSS_SELECTOR, f"#ch-{n} .txon").is_enabled()]
    if writable != [1, 2]:
        raise Failure(f"the viewer's TX ON switches work on channels {writable}, not 1 and 2")
    options = [o.get_attribute("value") for o in Select(driver.find_element(By.ID, "send-channel")).options]
    if options != ["1", "2"]:
        raise Failure(f"the viewer may send to channels {options}, not 1 and 2")
    print("viewer: read-only where the mask says, no admin controls")


# A user who may write nowhere and is no admin: neither a Send nor a Master panel, not even
# an empty one.
def check_listener(driver):
    driver.find_element(By.ID, "logout").click()
    sign_in(driver, LISTENER, LISTENER_PASSWORD)
    wait_for(driver, "sixteen rows for the listener",
             lambda d: len(d.find_elements(By.CSS_SELECTOR, "#channel-rows tr")) == 16)
    wait_for(driver, "the listener's channels read-only",
             lambda d: not any(d.find_element(By.CSS_SELECTOR, f"#ch-{n} .txon").is_enabled() for n in range(1, 17)))
    for selector, panel in (("section.send", "Send"), ("section.master", "Master")):
        if driver.find_element(By.CSS_SELECTOR, selector).is_displayed():
            raise Failure(f"a user who may write nowhere gets the {panel} panel")
    print("listener: no Send panel, no Master panel")


# Under 600 px the sections stack in one column and each channel is a card.
def check_phone(driver):
    driver.set_window_size(420, 900)
    layout = lambda d: d.execute_script("""
        const xs = ['.monitor', '.channels', '.send', '.master', '.log']
          .map((s) => document.querySelector(s)).filter((e) => !e.hidden)
          .map((e) => Math.round(e.getBoundingClientRect().left));
        return { xs, width: window.innerWidth, head: getComputedStyle(document.querySelector('#channels thead')).display,
                 wide: document.documentElement.scrollWidth };""")
    wait_for(driver, "the narrow layout", lambda d: layout(d)["width"] < 600 and layout(d)["head"] == "none")
    found = layout(driver)
    if len(set(found["xs"])) != 1:
        raise Failure(f"the sections are not in one column on a phone: left edges {found['xs']}")
    if found["wide"] > found["width"]:
        raise Failure(f"the page is {found['wide']} px wide in a {found['width']} px window")
    print("phone: one column")
    # A phone's width, and a narrower one where the crowded numbers have less room still.
    for width in (420, 375):
        driver.set_window_size(width, 900)
        wait_for(driver, f"a {width} px wide page", lambda d: d.execute_script("return window.innerWidth;") == width)
        check_labels(driver, f"{width} px")
        check_echoes(driver, f"{width} px")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tarnvik", required=True)
    parser.add_argument("--example", required=True, help="the example station directory to copy")
    parser.add_argument("--out", required=True, help="where the station's log and the screenshots go")
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--chromedriver", default="/usr/bin/chromedriver")
    parser.add_argument("--screenshot", help="also save a screenshot of the running page here")
    args = parser.parse_args()
    # A terminated run still stops its station and browser (the finally below).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    os.makedirs(args.out, exist_ok=True)

    try:
        driver = start_browser(args.chromium, args.chromedriver, "1280,1500")
    except WebDriverException as e:
        why = " ".join((e.msg or str(e)).split())
        print(f"browser test skipped: chromium ({args.chromium} through {args.chromedriver}) could not start: {why}")
        return SKIP

    scratch = tempfile.mkdtemp(prefix="tarnvik-browser-")
    station = None
    log_path = os.path.join(args.out, "station.log")
    try:
        directory, cert, key = make_station(args.example, args.tarnvik, scratch, plan=CROWDED_PLAN)
        port = free_port()
        station = start_station(args.tarnvik, directory, cert, key, port, log_path)
        check_page(driver, f"https://127.0.0.1:{port}/")
        driver.execute_script("window.scrollTo(0, 0);")
        shot = os.path.join(args.out, "web.png")
        driver.save_screenshot(shot)
        if args.screenshot:
            shutil.copyfile(shot, args.screenshot)
        check_viewer(driver)
        check_listener(driver)
        check_phone(driver)
        # SIGTERM is the operator's Stop: a clean exit, also under the sanitizers.
        code = stop_station(station)
        if code != 0:
            raise Failure(f"the station exited {code} after SIGTERM, not 0; its output is in {log_path}")
        print("browser test passed")
        return 0
    except Exception as e:  # every failure, whatever raised it, is told and ends the run
        try:
            driver.save_screenshot(os.path.join(args.out, "failure.png"))
        except WebDriverException:
            pass
        if isinstance(e, Failure):
            print(f"browser test failed: {e}", file=sys.stderr)
        else:
            traceback.print_exc()
        if os.path.exists(log_path):
            with open(log_path, errors="replace") as f:
                tail = f.readlines()[-40:]
            print("station output (last lines):\n" + "".join(tail), file=sys.stderr)
        return 1
    finally:
        stop_station(station)
        try:
            driver.quit()
        except WebDriverException:
            pass
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
