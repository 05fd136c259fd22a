#!/usr/bin/env python3
"""The studio's page in a real browser (Debian's chromium through
chromium-driver), one session for every check: the page of the shipped
example loads; H at 12 ppem shows the pixels the compiled font gives from
the command line, and in gray and lcd the values; stepping the trace moves
the drawn points as --trace says and lights each instruction's ORV line;
a saved edit reaches the open page within a second; an error shows at its
line and its fix brings the pictures back; requests without the token are
refused. Measures edit-to-page and redraw times (--bench) and takes the
screenshots of the README (--screenshots)."""
import argparse
import json
import os
import re
import shutil
import statistics
import sys
import tempfile
import time
import urllib.error
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from StudioSupport import Studio, check, outcome  # noqa: E402

def status_of(url):
    try:
        with urllib.request.urlopen(url, timeout=10) as response:
            return response.status
    except urllib.error.HTTPError as e:
        return e.code


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "chromium"
    for argument in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     f"--user-data-dir={profile}", "--window-size=1500,1200"]:
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    return webdriver.Chrome(service=Service(shutil.which("chromedriver") or "chromedriver"), options=options)


def normalised(cells):
    if not cells:
        return set()
    left = min(c for c, _ in cells)
    bottom = min(r for _, r in cells)
    return {(c - left, r - bottom) for c, r in cells}


def reference_pixels(studio, size, glyph):
    """The glyph's lit pixels as --hint --json's bitmap gives them (version
    40, mono), rows counted down, compared up to their place."""
    document = json.loads(studio.run("--hint", "examples/DejaVuSans-hinted.ttf", "--size", str(size), "--interpreter", "40",
                                     "--render", "mono", "--json", glyph).stdout)[0]
    pixels = document["bitmap"]["pixels"]
    return normalised({(c, -r) for r, row in enumerate(pixels) for c, value in enumerate(row) if value})


def reference_values(studio, size, glyph, render):
    """The glyph's pixels with their values, as --hint --json's bitmap
    gives them: {(column, row up from the baseline): values} for each pixel
    with any coverage, and the box (left, top, width, rows)."""
    document = json.loads(studio.run("--hint", "examples/DejaVuSans-hinted.ttf", "--size", str(size), "--interpreter",
                                     "40", "--render", render, "--json", glyph).stdout)[0]
    bitmap = document["bitmap"]
    channels = 3 if render == "lcd" else 1
    values = {}
    for r, row in enumerate(bitmap["pixels"]):
        for c in range(bitmap["width"]):
            pixel = row[c * channels:(c + 1) * channels]
            if any(pixel):
                # The page reads coverage: a monochrome pixel lit is 255.
                values[(bitmap["left"] + c, bitmap["top"] - 1 - r)] = [255] if render == "mono" else pixel
    return values, [bitmap["left"], bitmap["top"], bitmap["width"], bitmap["rows"]]


def page_values(driver):
    cells = {(int(e.get_attribute("data-c")), int(e.get_attribute("data-r"))): [int(v) for v in e.get_attribute("data-v").split(",")]
             for e in driver.find_elements(By.CSS_SELECTOR, "#glyphSvg rect.px")}
    box = [int(v) for v in driver.find_element(By.ID, "glyphSvg").get_attribute("data-box").split(",")]
    return cells, box


def function_lines(text, name):
    """The first and last line (from 1) of a function's definition."""
    lines = text.split("\n")
    first = next(i for i, l in enumerate(lines) if re.match(rf"\s*void\s+{name}\s*\(", l)) + 1
    last = next(i for i in range(first - 1, len(lines)) if lines[i].startswith("}")) + 1
    return first, last


def page_pixels(driver):
    return {(int(e.get_attribute("data-c")), int(e.get_attribute("data-r")))
            for e in driver.find_elements(By.CSS_SELECTOR, "#glyphSvg rect.px")}


def wait_for(driver, condition, seconds=10):
    return WebDriverWait(driver, seconds, poll_frequency=0.01).until(lambda d: d.execute_script(condition))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--orvane", required=True)
    parser.add_argument("--examples", required=True)
    parser.add_argument("--bench", help="write the measured times to this JSON file")
    parser.add_argument("--screenshots", help="save the page's screenshots into this folder")
    arguments = parser.parse_args()

    studio = Studio(arguments.orvane, arguments.examples)
    profile = tempfile.mkdtemp(prefix="orvane-studio-chromium-")
    driver = None
    measured = {}
    try:
        base = f"http://127.0.0.1:{studio.port}"
        check(status_of(base + "/") == 403, "the page without the token is refused")
        check(status_of(base + "/api/state?token=" + "0" * 64) == 403, "a wrong token is refused")
        check(status_of(base + "/api/glyph?glyph=H&size=12") == 403, "a document without the token is refused")
        check(status_of(studio.url) == 200, "the page with the token is served")

        output = os.path.join(studio.folder, "examples", "DejaVuSans-hinted.ttf")
        check(not os.path.exists(output), "the studio leaves #output alone")
        # The font the studio shows, as the compile command writes it.
        compiled = studio.run("hint.orv")
        check(compiled.returncode == 0, "the example compiles from the command line")

        driver = browser(profile)
        driver.get(studio.url + "&glyph=H&size=12&interpreter=40&render=mono")
        wait_for(driver, "return (document.body.dataset.view || '').startsWith('H|12|40|mono|')", 30)
        check(driver.execute_script("return document.body.dataset.succeeded") == "true", "the example's page loads, compiled")

        expected = reference_pixels(studio, 12, "H")
        shown = page_pixels(driver)
        check(len(shown) > 0 and normalised(shown) == expected,
              f"H at 12 ppem shows the pixels of --hint --json's bitmap: {len(shown)} lit")
        functions = driver.find_element(By.ID, "functions").text
        check("H" in functions and "stem" in functions and "heights" in functions,
              f"the ORV panel shows H and the functions it calls: {functions}")

        if arguments.screenshots:
            driver.save_screenshot(os.path.join(arguments.screenshots, "studio.png"))

        # The trace: the steps of --trace, hinted for the rendering shown,
        # and the points as each leaves them.
        trace = json.loads(studio.run("--trace", "examples/DejaVuSans-hinted.ttf", "--size", "12", "--render", "mono",
                                      "--json", "H").stdout)
        steps = trace["steps"]
        view_steps = driver.execute_script("return studio.view.steps.length")
        check(view_steps == len(steps), f"the page traces the {len(steps)} instructions --trace gives")
        moving = next(i for i, s in enumerate(steps) if any(m["zone"] == 1 and m["from"] != m["to"] for m in s["moved"]))
        body = driver.find_element(By.TAG_NAME, "body")
        body.send_keys(Keys.HOME)
        for _ in range(moving + 1):
            body.send_keys(Keys.ARROW_RIGHT)
        wait_for(driver, f"return document.body.dataset.step === '{moving + 1}'")
        move = next(m for m in steps[moving]["moved"] if m["zone"] == 1 and m["from"] != m["to"])
        dot = driver.find_element(By.CSS_SELECTOR, f"#glyphSvg circle.pt[data-i='{move['point']}']")
        at = [int(dot.get_attribute("data-zx")), int(dot.get_attribute("data-zy"))]
        check(at == move["to"] and "moved" in dot.get_attribute("class"),
              f"after step {moving + 1} ({steps[moving]['mnemonic']}) point {move['point']} is drawn at {at}, as the trace says {move['to']}")
        check(len(driver.find_elements(By.CSS_SELECTOR, f"#glyphSvg circle.was[data-was='{move['point']}']")) == 1,
              "its previous place is marked")
        current = driver.find_elements(By.CSS_SELECTOR, "#listing .current")
        check(len(current) == 1 and current[0].text.strip().startswith(f"{steps[moving]['offset']:05d}"),
              "the listing marks the instruction's line")
        if arguments.screenshots:
            driver.save_screenshot(os.path.join(arguments.screenshots, "studio-trace.png"))
        driver.find_element(By.ID, "back").click()
        wait_for(driver, f"return document.body.dataset.step === '{moving}'")
        dot = driver.find_element(By.CSS_SELECTOR, f"#glyphSvg circle.pt[data-i='{move['point']}']")
        check([int(dot.get_attribute("data-zx")), int(dot.get_attribute("data-zy"))] == move["from"],
              "a step back puts it back where it was")
        driver.find_element(By.ID, "last").click()

        # Each step of H's load lights the ORV line that made it, the line
        # --trace hint.orv gives: H's own code in H, its calls' in theirs.
        sourced = json.loads(studio.run("--trace", "hint.orv", "--size", "12", "--render", "mono", "--json", "H").stdout)["steps"]
        check(len(sourced) == len(steps), "the program traced in memory runs the steps of the written font")
        page_sources = driver.execute_script("return studio.view.steps.map(s => s.source || null)")
        check(page_sources == [s.get("source") for s in sourced],
              "every step of the page has the place --trace hint.orv --json gives it")
        h_first, h_last = function_lines(studio.original, "H")
        body.send_keys(Keys.HOME)
        wrong = []
        own = 0
        for i, traced in enumerate(sourced):
            body.send_keys(Keys.ARROW_RIGHT)
            wait_for(driver, f"return document.body.dataset.step === '{i + 1}'")
            lit = driver.execute_script("const c = document.querySelectorAll('#code span.current');"
                                        "return [c.length, c.length ? +c[0].dataset.line : 0, +document.body.dataset.sourceLine]")
            line = traced["source"]["line"]
            if lit != [1, line, line]:
                wrong.append((i + 1, traced["mnemonic"], line, lit))
            if traced["program"] == "glyf":
                own += 1
                if not h_first <= line <= h_last:
                    wrong.append((i + 1, "outside H", line))
        check(own > 10 and not wrong,
              f"stepping through H's {len(sourced)} instructions lights the line of each, H's own ({own}) within "
              f"lines {h_first} to {h_last} of hint.orv: {wrong[:3]}")
        driver.find_element(By.ID, "last").click()

        # Redraws: the glyph and the size changed from the controls.
        def change(field, value, expect):
            driver.execute_script(
                "const e = document.getElementById(arguments[0]); e.value = arguments[1];"
                "e.dispatchEvent(new Event('change'));", field, value)
            wait_for(driver, f"return (document.body.dataset.view || '').startsWith({json.dumps(expect)})")
            return driver.execute_script("return studio.timings.redraws[studio.timings.redraws.length - 1].ms")
        glyph_times, size_times = [], []
        for _ in range(5):
            glyph_times.append(change("glyph", "I", "I|12|"))
            glyph_times.append(change("glyph", "H", "H|12|"))
            size_times.append(change("size", "24", "H|24|"))
            size_times.append(change("size", "12", "H|12|"))
        measured["glyph_redraw_ms_median"] = round(statistics.median(glyph_times), 1)
        measured["size_redraw_ms_median"] = round(statistics.median(size_times), 1)
        check("glyph=H" in driver.current_url and "size=12" in driver.current_url, "the address keeps glyph and size")

        # Each rendering hinted for its load target and drawn, as --hint
        # --render hints and draws it: the points, and each pixel's values
        # (gray's coverage, lcd's three) on the page.
        for render in ["gray", "lcd", "mono"]:
            driver.get(studio.url + f"&glyph=H&size=12&interpreter=40&render={render}")
            wait_for(driver, f"return (document.body.dataset.view || '').startsWith('H|12|40|{render}|')", 30)
            hinted = json.loads(studio.run("--hint", "examples/DejaVuSans-hinted.ttf", "--size", "12", "--interpreter", "40",
                                           "--render", render, "--json", "H").stdout)[0]
            points = [[int(e.get_attribute("data-zx")), int(e.get_attribute("data-zy"))]
                      for e in driver.find_elements(By.CSS_SELECTOR, "#glyphSvg circle.pt")]
            check(points == [p[:2] for p in hinted["points"][:len(points)]],
                  f"H in {render} is hinted as --hint --render {render} hints it: point 0 at {points[0]}")
            expected_values, expected_box = reference_values(studio, 12, "H", render)
            shown_values, shown_box = page_values(driver)
            check(shown_box == expected_box and shown_values == expected_values,
                  f"H at 12 ppem in {render} shows exactly the values of --hint --json --render {render} "
                  f"--interpreter 40: {len(shown_values)} pixels, box {shown_box}")
            check("drawn as" not in driver.find_element(By.ID, "note").text, f"{render} is drawn as itself")
            if render == "lcd":
                check(len(driver.find_elements(By.CSS_SELECTOR, "#glyphSvg rect.sub")) > 0, "lcd draws subpixels")
                if arguments.screenshots:
                    driver.save_screenshot(os.path.join(arguments.screenshots, "studio-lcd.png"))

        # Live: an edit saved to the program reaches the open page.
        latencies = []
        before = page_pixels(driver)
        for cap in [1420, 1493, 1420]:
            generation = int(driver.execute_script("return studio.generation"))
            text = re.sub(r"capHeight: \d+", f"capHeight: {cap}", studio.original)
            written = time.time() * 1000
            studio.write(text)
            wait_for(driver, f"return +document.body.dataset.generation > {generation}", 10)
            shown_at = driver.execute_script("return studio.timings.updates[studio.timings.updates.length - 1].at")
            latencies.append(shown_at - written)
        check(max(latencies) < 1000, f"saved edits show on the open page within a second: {[round(x) for x in latencies]} ms")
        check(page_pixels(driver) != before, "the edit changed the pixels")
        measured["edit_to_page_ms"] = [round(x, 1) for x in latencies]

        # An error shows at its line; the pictures stay; the fix brings them back.
        lines = studio.original.split("\n")
        line = next(i for i, l in enumerate(lines) if "heights(0u, 11u, capHeight);" in l) + 1
        broken = lines[:]
        broken[line - 1] = broken[line - 1].replace("capHeight);", "capHeight;")
        generation = int(driver.execute_script("return studio.generation"))
        studio.write("\n".join(broken))
        wait_for(driver, f"return +document.body.dataset.generation > {generation}")
        check(driver.execute_script("return document.body.dataset.succeeded") == "false", "the page says the compile failed")
        check(len(driver.find_elements(By.CSS_SELECTOR, f"#code span.error[data-line='{line}']")) == 1,
              f"the error is shown at line {line} of the ORV panel")
        check(len(page_pixels(driver)) > 0, "the last good pictures stay")
        if arguments.screenshots:
            driver.save_screenshot(os.path.join(arguments.screenshots, "studio-error.png"))
        generation = int(driver.execute_script("return studio.generation"))
        studio.write(studio.original)
        wait_for(driver, f"return +document.body.dataset.generation > {generation}")
        check(driver.execute_script("return document.body.dataset.succeeded") == "true"
              and not driver.find_elements(By.CSS_SELECTOR, "#code span.error"), "the fix clears the error")
        check(normalised(page_pixels(driver)) == expected, "and brings the example's pictures back")
        # The button writes #output as the compile command does.
        with open(output, "rb") as f:
            by_command = f.read()
        os.remove(output)
        driver.find_element(By.ID, "write").click()
        wait_for(driver, "return document.getElementById('status').textContent.startsWith('font written')")
        with open(output, "rb") as f:
            check(f.read() == by_command, "Write font writes the font the compile command writes")
        problems = [e for e in driver.get_log("browser") if e.get("level") == "SEVERE"]
        check(not problems, f"the page logged no errors: {problems[:3]}")
    finally:
        if driver:
            driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
        status, rest = studio.stop()
    check(status == 0 and "Studio: stopped." in rest, f"Ctrl-C ends the studio cleanly (status {status})")
    check("ERROR: AddressSanitizer" not in studio.stderr and "runtime error" not in studio.stderr,
          "the server drew no sanitizer report")
    if arguments.bench:
        with open(arguments.bench, "w", encoding="utf-8") as f:
            json.dump(measured, f, indent=2)
        print("measured:", json.dumps(measured))
    return outcome()


if __name__ == "__main__":
    sys.exit(main())
