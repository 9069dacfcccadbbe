"""PNGs of the browser control page in headless Chromium: a desk-sized and a phone-sized
window, the question before a removal, and the refusal of a wrong key.
   page_screenshots.py LINK OUT_DIR"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from headless_chromium import Browser  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

link, out = sys.argv[1:3]


def wait_for(predicate, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.1)
    raise SystemExit("page_screenshots: the page did not show its rows")


def rows(browser):
    state = browser.driver.execute_script("return window.tessavo && window.tessavo.state")
    return state and len([r for r in state["rows"] if not r.get("empty")]) >= 3


def shot(browser, name):
    path = os.path.join(out, name + ".png")
    browser.driver.save_screenshot(path)
    print("[screenshots] wrote " + path)


desk = Browser(1000, 760)
try:
    desk.driver.get(link)
    wait_for(lambda: rows(desk))
    time.sleep(1)  # a few meter readings
    shot(desk, "14-browser-page")
    desk.driver.find_element(By.CSS_SELECTOR, "#row3 .btn-remove").click()
    wait_for(lambda: desk.driver.find_element(By.ID, "confirmRemove").get_attribute("open"))
    shot(desk, "16-browser-remove-question")
    desk.driver.find_element(By.ID, "btnConfirmCancel").click()
    desk.driver.get(link.split("?", 1)[0] + "?token=not-the-key")
    shot(desk, "17-browser-refused")
finally:
    desk.close()

phone = Browser(390, 844)
try:
    phone.driver.get(link)
    wait_for(lambda: rows(phone))
    time.sleep(1)
    shot(phone, "15-browser-page-phone")
finally:
    phone.close()
