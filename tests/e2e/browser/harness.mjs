// The browser test harness: a real headless Chromium (Debian's) driven by playwright-core, and the
// program under test as a child process. Scripts are started by run.sh, which sets
// YARROW_NODE_MODULES and YARROW_CHROMIUM. See docs/build.md, "Browser tests".
import {spawn} from 'node:child_process';
import {createRequire} from 'node:module';
import http from 'node:http';

const require = createRequire(process.env.YARROW_NODE_MODULES + '/');
const {chromium} = require('playwright-core');

/** Bound of every wait: generous, never reached when things work. */
export const LIMIT_MS = 20000;

/** Waits until `condition()` holds, at most LIMIT_MS; says what it gave up on. */
export async function poll(condition, what) {
    const end = Date.now() + LIMIT_MS;
    while (Date.now() < end) {
        if (condition()) return true;
        await new Promise((r) => setTimeout(r, 50));
    }
    console.log('gave up waiting for ' + what);
    return false;
}

export async function launchBrowser() {
    return chromium.launch({
        executablePath: process.env.YARROW_CHROMIUM,
        headless: true,
        // root (CI) cannot use Chromium's sandbox; /dev/shm is small in containers.
        args: ['--no-sandbox', '--disable-dev-shm-usage', '--disable-gpu'],
    });
}

/**
 * Starts a program and waits for the line of its standard output that matches `pattern` (default: the
 * test host's "ADDRESS <address>"); resolves with {child, match, output()}.
 */
export function startProgram(command, args = [], {env = process.env, pattern = /^ADDRESS (\S+)$/m} = {}) {
    return new Promise((resolve, reject) => {
        const child = spawn(command, args, {env, stdio: ['ignore', 'pipe', 'pipe']});
        let stdout = '';
        let stderr = '';
        let done = false;
        const timer = setTimeout(() => finish(new Error('no line matching ' + pattern + ' from ' + command)), LIMIT_MS);
        function finish(error, match) {
            if (done) return;
            done = true;
            clearTimeout(timer);
            if (error) {
                child.kill('SIGKILL');
                reject(new Error(error.message + '\n--- stdout\n' + stdout + '\n--- stderr\n' + stderr));
            } else {
                resolve({child, match, output: () => ({stdout, stderr}), stop: () => stopProgram(child)});
            }
        }
        child.stdout.on('data', (data) => {
            stdout += data;
            const match = stdout.match(pattern);
            if (match) finish(null, match);
        });
        child.stderr.on('data', (data) => {
            stderr += data;
        });
        child.on('exit', (code) => finish(new Error(command + ' ended with ' + code)));
    });
}

/** SIGTERM, then waits for the exit code (SIGKILL after the limit). */
export function stopProgram(child) {
    return new Promise((resolve) => {
        if (child.exitCode !== null) return resolve(child.exitCode);
        const timer = setTimeout(() => child.kill('SIGKILL'), LIMIT_MS);
        child.on('exit', (code) => {
            clearTimeout(timer);
            resolve(code);
        });
        child.kill('SIGTERM');
    });
}

/** Opens the address (with its token) in a new tab and waits until the page runtime is connected. */
export async function openWindow(context, address) {
    const page = await context.newPage();
    await page.goto(address);
    await connected(page);
    return page;
}

/** Waits until the page (after a load or a link) has its connection to the program. */
export async function connected(page) {
    await page.waitForSelector('html[data-yarrow="connected"]', {state: 'attached', timeout: LIMIT_MS});
}

/** The modal window on top (a message box, a file dialog), once its page is connected. */
export function topModal(page) {
    return page.locator('.yarrow-modal-backdrop[data-state="open"]').last();
}

/** Waits until no modal window is open over the page. */
export async function noModal(page) {
    await page.waitForSelector('.yarrow-modal-backdrop', {state: 'detached', timeout: LIMIT_MS});
}

/** Waits until the element's text is `text` and returns it (or the last text seen). */
export async function textOf(page, selector, text) {
    try {
        await page.waitForFunction(
            ([s, t]) => document.querySelector(s) && document.querySelector(s).textContent === t, [selector, text],
            {timeout: LIMIT_MS});
    } catch (error) {
        // the check reports what was there
    }
    return page.locator(selector).first().textContent();
}

/** A plain HTTP request as any local program could send it: {status, headers, body}. */
export function request(url, {method = 'GET', headers = {}} = {}) {
    return new Promise((resolve, reject) => {
        const req = http.request(url, {method, headers}, (res) => {
            let body = '';
            res.on('data', (chunk) => (body += chunk));
            res.on('end', () => resolve({status: res.statusCode, headers: res.headers, body}));
        });
        req.on('error', reject);
        req.end();
    });
}

/** Counts failed checks; finish() ends the process with 1 when any failed. */
export class Checks {
    constructor() {
        this.failures = 0;
    }
    ok(condition, name, detail = '') {
        if (condition) {
            console.log('ok: ' + name);
        } else {
            this.failures++;
            console.log('FAIL: ' + name + (detail ? ': ' + detail : ''));
        }
    }
    equal(actual, expected, name) {
        const same = JSON.stringify(actual) === JSON.stringify(expected);
        this.ok(same, name, 'expected ' + JSON.stringify(expected) + ', got ' + JSON.stringify(actual));
    }
    finish() {
        console.log(this.failures ? this.failures + ' check(s) failed' : 'all checks passed');
        process.exit(this.failures ? 1 : 0);
    }
}
