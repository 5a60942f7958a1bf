// The "Setup hotkeys" window with the real application in a real browser, on an X11 desktop (run by
// desktop_e2e.sh under Xvfb with xdotool):
//   node run.sh hotkey_e2e.mjs YARROWSPAMFILTER
// SETTINGS' Hotkeys button opens the window with its tooltips; keys pressed in its box show the
// combination, releasing an incomplete one clears it; OK saves HotKeyOpenTAEnabled, HotKeyOpenTANormal
// and HotKeyOpenTAMods and registers the hotkey, which xdotool then presses.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {execFileSync, spawn} from 'node:child_process';
import {Checks, LIMIT_MS, connected, launchBrowser, noModal, openWindow, poll, stopProgram, topModal} from './harness.mjs';

const [program] = process.argv.slice(2);
const check = new Checks();

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'yarrow-hotkey-e2e-'));
const [home, data, config, runtime] = ['home', 'data', 'config', 'runtime'].map((name) => path.join(root, name));
for (const folder of [home, data, config, runtime]) {
    fs.mkdirSync(folder, {recursive: true, mode: 0o700});
}
const userConfig = path.join(data, 'brindlehq', 'Yarrow Spam Filter 3.00', 'system', 'defaultuserconfig.cfg');
const addressFile = path.join(runtime, 'yarrowspamfilter', 'page-address');
const browserLog = path.join(root, 'browser.log');
const browserScript = path.join(root, 'browser');
fs.writeFileSync(browserScript, '#!/bin/sh\necho "$1" >> "' + browserLog + '"\n', {mode: 0o755});
const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: data,
    XDG_CONFIG_HOME: config,
    XDG_RUNTIME_DIR: runtime,
    XDG_SESSION_TYPE: 'x11',
    // A browser that only notes the address: the test opens the main window itself.
    BROWSER: browserScript,
};
delete env.WAYLAND_DISPLAY;

const configText = () => (fs.existsSync(userConfig) ? fs.readFileSync(userConfig, 'utf8') : '');
const configHas = (key, value) =>
    poll(() => configText().includes('<' + key + '>' + value + '</' + key + '>'), key + '=' + value);

const browser = await launchBrowser();
let child = null;
let stderr = '';
try {
    child = spawn(program, ['-minimized'], {env, stdio: ['ignore', 'inherit', 'pipe']});
    child.stderr.on('data', (chunk) => {
        stderr += chunk;
        process.stderr.write(chunk);
    });
    await poll(() => fs.existsSync(addressFile) && fs.readFileSync(addressFile, 'utf8').trim() !== '', 'the address');
    const context = await browser.newContext({viewport: {width: 1000, height: 800}});
    const page = await openWindow(context, fs.readFileSync(addressFile, 'utf8').trim());
    // A session without a tray host says so once; that box is answered first.
    await page.waitForFunction(() => Array.from(document.querySelectorAll('.yarrow-modal #MESSAGE_TEXT'))
                                   .some((t) => t.textContent.includes('system tray')), null, {timeout: LIMIT_MS})
        .then(() => topModal(page).locator('#MESSAGE_BUTTON_OK').click())
        .then(() => noModal(page))
        .catch(() => {});
    await Promise.all([page.waitForNavigation(), page.click('.menu a[href="/settings.html"]')]);
    await connected(page);

    await page.click('#SETUP_HOT_KEYS');
    const window = topModal(page);
    await window.waitFor({timeout: LIMIT_MS});
    check.equal(await window.locator('.yarrow-modal-caption').textContent(), 'Setup hotkeys', 'the window "Setup hotkeys"');
    const box = window.locator('#HOTKEY_EDIT');
    const tick = window.locator('#HOTKEY_OPEN_TRAINING_ARENA');
    check.equal(await box.getAttribute('title'), 'Click and simultanously press the hotkeys (e.g. CTRL+SHIFT+T).',
                'the box has its tooltip');
    check.equal(await tick.getAttribute('title'), "Click to enable/disable the hotkey to open the 'Training Arena'.",
                'the check box has its tooltip');
    // The configuration's default: off, Control+Alt+Y.
    await page.waitForFunction(() => document.querySelector('.yarrow-modal #HOTKEY_EDIT').value === 'Ctrl+Alt+Y',
                               null, {timeout: LIMIT_MS}).catch(() => {});
    check.equal(await box.inputValue(), 'Ctrl+Alt+Y', 'the stored combination is shown');
    check.ok(await box.isDisabled(), 'the box is disabled while the check box is not ticked');

    await tick.check();
    await page.waitForFunction(() => !document.querySelector('.yarrow-modal #HOTKEY_EDIT').disabled, null,
                               {timeout: LIMIT_MS}).catch(() => {});
    check.ok(!(await box.isDisabled()), 'ticking the check box enables the box');
    await box.focus();
    const shown = (text) => page.waitForFunction((t) => document.querySelector('.yarrow-modal #HOTKEY_EDIT').value === t,
                                                 text, {timeout: LIMIT_MS}).then(() => true, () => false);
    await page.keyboard.down('Control');
    await page.keyboard.down('Shift');
    check.ok(await shown('Ctrl+Shift'), 'held modifiers show alone', await box.inputValue());
    await page.keyboard.up('Shift');
    check.ok(await shown(''), 'releasing an incomplete combination clears it', await box.inputValue());
    await page.keyboard.up('Control');

    await page.keyboard.down('Control');
    await page.keyboard.down('Alt');
    await page.keyboard.down('KeyK');
    check.ok(await shown('Ctrl+Alt+K'), 'Control+Alt+K is shown as it is pressed', await box.inputValue());
    await page.keyboard.up('KeyK');
    await page.keyboard.up('Alt');
    await page.keyboard.up('Control');
    check.ok(await shown('Ctrl+Alt+K'), 'a whole combination stays when the keys are released', await box.inputValue());

    await window.locator('#HOTKEY_OK').click();
    await noModal(page);
    check.ok(await configHas('HotKeyOpenTAEnabled', 1), 'OK saves HotKeyOpenTAEnabled');
    check.ok(await configHas('HotKeyOpenTANormal', 75), 'OK saves HotKeyOpenTANormal (K)');
    check.ok(await configHas('HotKeyOpenTAMods', 3), 'OK saves HotKeyOpenTAMods (Control+Alt)');
    check.ok(!stderr.includes('Could not register'), 'the hotkey registers', stderr);

    // The new hotkey works at once, on the whole desktop.
    execFileSync('xdotool', ['key', 'ctrl+alt+k']);
    // Opened without a page gesture, it comes as a new tab: the browser is handed the forwarding page.
    const forwardedTo = () => {
        const opened = fs.existsSync(browserLog) ? fs.readFileSync(browserLog, 'utf8').trim().split('\n') : [];
        const last = (opened.at(-1) || '').replace(/^file:\/\//, '');
        return last && fs.existsSync(last) ? fs.readFileSync(last, 'utf8') : '';
    };
    check.ok(await poll(() => forwardedTo().includes('/trainingarena.html'), 'the Training Arena'),
             'Control+Alt+K, pressed on the desktop, asks for the Training Arena');
} finally {
    await browser.close();
    if (child) {
        check.equal(await stopProgram(child), 0, 'the application ends cleanly');
    }
    fs.rmSync(root, {recursive: true, force: true});
}
check.finish();
