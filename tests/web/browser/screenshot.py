"""The picture of the web console for the documentation: the example station running
headless with TLS, its master list under way and a line typed into channel 6 from the page.

Usage: screenshot.py --tarnvik BUILT_BINARY --example examples/station --out docs/web.png
"""

import argparse
import shutil
import sys
import tempfile
import time
import os

import browser_test as b
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tarnvik", required=True)
    parser.add_argument("--example", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--phone", help="also a picture at a phone's width")
    args = parser.parse_args()
    driver = b.start_browser("/usr/bin/chromium", "/usr/bin/chromedriver", "1280,1500")
    scratch = tempfile.mkdtemp(prefix="tarnvik-shot-")
    station = None
    try:
        directory, cert, key = b.make_station(args.example, args.tarnvik, scratch, hostile=False)
        port = b.free_port()
        station = b.start_station(args.tarnvik, directory, cert, key, port, os.path.join(scratch, "station.log"),
                                  ["--callsign", "N0CALL"])
        driver.get(f"https://127.0.0.1:{port}/")
        b.sign_in(driver, b.USER, b.PASSWORD)
        b.wait_for(driver, "the rows", lambda d: len(d.find_elements(By.CSS_SELECTOR, "#channel-rows tr")) == 16)
        driver.find_element(By.CSS_SELECTOR, "#ch-6 .txon").click()
        Select(driver.find_element(By.ID, "send-channel")).select_by_value("6")
        driver.find_element(By.ID, "send-text").send_keys("CQ CQ de the web console")
        driver.find_element(By.CSS_SELECTOR, "#send-form button[type=submit]").click()
        # The master list starts channels 1 to 3 after its first wait.
        b.wait_for(driver, "channels 1 to 3 on the air",
                   lambda d: all(d.find_element(By.CSS_SELECTOR, f"#ch-{n}").get_attribute("data-status") != "off"
                                 for n in (1, 2, 3)), timeout=180)
        b.wait_for(driver, "text on the air in channels 1 and 6",
                   lambda d: len(d.find_element(By.CSS_SELECTOR, "#ch-1 .onair-box").get_attribute("title")) > 60
                   and "web console" in (b.text_of(d, "#ch-6 .onair") or ""), timeout=180)
        driver.execute_script("window.scrollTo(0, 0);")
        driver.save_screenshot(args.out)
        print(f"wrote {args.out}")
        if args.phone:
            driver.set_window_size(420, 1800)
            driver.execute_script("window.scrollTo(0, 0);")
            time.sleep(2)  # a few spectrum rows at the new width
            driver.save_screenshot(args.phone)
            print(f"wrote {args.phone}")
        return 0
    finally:
        b.stop_station(station)
        driver.quit()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
