// Page host figures in a real browser (see pages_bench.sh). Goals: click round trip under 10 ms
// (median), first paint within 300 ms of opening the address.
import os from 'node:os';
import {LIMIT_MS, launchBrowser, openWindow, startProgram} from '../tests/e2e/browser/harness.mjs';

const [hostProgram] = process.argv.slice(2);
const CLICKS = 300;
const WARM_UP = 20;
const OPENINGS = 15;

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = Math.floor(sorted.length / 2);
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}
function percentile(values, p) {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
}
const ms = (value) => value.toFixed(2) + ' ms';

const host = await startProgram(hostProgram);
const address = host.match[1];
const browser = await launchBrowser();
try {
    // First paint: from the moment the address (with its token) is opened in a fresh tab to the page's
    // first contentful paint; the token is swapped for the cookie on the way.
    const paints = [];
    const ready = [];
    for (let i = 0; i < OPENINGS; i++) {
        const context = await browser.newContext();
        const page = await context.newPage();
        const opened = Date.now();
        await page.goto(address);
        await page.waitForSelector('html[data-yarrow="connected"]', {state: 'attached', timeout: LIMIT_MS});
        const connectedAt = Date.now();
        const paint = await page.waitForFunction(() => {
            const entry = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
            return entry ? performance.timeOrigin + entry.startTime : 0;
        }, null, {timeout: LIMIT_MS});
        paints.push((await paint.jsonValue()) - opened);
        ready.push(connectedAt - opened);
        await context.close();
    }

    // Click round trip, measured inside the page: click, the event over the WebSocket, the window's
    // handler (counter + UpdateData(FALSE)), the text set in the page.
    const context = await browser.newContext();
    const page = await openWindow(context, address);
    const times = await page.evaluate(async ([clicks, warmUp]) => {
        const button = document.getElementById('COUNT_BUTTON');
        const text = document.getElementById('COUNT_TEXT');
        const result = [];
        for (let i = 0; i < clicks + warmUp; i++) {
            const before = text.textContent;
            const changed = new Promise((resolve) => {
                const observer = new MutationObserver(() => {
                    if (text.textContent !== before) {
                        observer.disconnect();
                        resolve();
                    }
                });
                observer.observe(text, {childList: true, characterData: true, subtree: true});
            });
            const start = performance.now();
            button.click();
            await changed;
            if (i >= warmUp) result.push(performance.now() - start);
        }
        return result;
    }, [CLICKS, WARM_UP]);
    await context.close();

    console.log(`click round trip (${CLICKS} clicks): median ${ms(median(times))}, p90 ${ms(percentile(times, 0.9))}, ` +
                `max ${ms(Math.max(...times))}  (goal: median < 10 ms)`);
    console.log(`first contentful paint after opening the address (${OPENINGS} fresh tabs): median ${ms(median(paints))}, ` +
                `max ${ms(Math.max(...paints))}  (goal: < 300 ms)`);
    console.log(`page connected to the program after opening: median ${ms(median(ready))}`);
    console.log(`load average ${os.loadavg().map((value) => value.toFixed(2)).join(' ')} (other work on the machine)`);
} finally {
    await browser.close();
    await host.stop();
}
