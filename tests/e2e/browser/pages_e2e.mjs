// The main window's pages with the real application in a real browser:
//   node run.sh pages_e2e.mjs YARROWSPAMFILTER
// A first start under temporary XDG folders (an earlier version's training made here, a hostile line in
// the error log): the welcome box and "Don't show me again.", the import offer, the SETTINGS controls
// against the saved configuration and the autostart entry, export and import of a file, the error log,
// a program added and removed, and a second start without the welcome.
// YARROW_SCREENSHOTS=<folder> also saves a screenshot of each page there (docs/images/).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {spawn} from 'node:child_process';
import {Checks, LIMIT_MS, connected, launchBrowser, noModal, openWindow, poll, stopProgram, topModal} from './harness.mjs';

const [program] = process.argv.slice(2);
const check = new Checks();
const screenshots = process.env.YARROW_SCREENSHOTS;

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'yarrow-pages-e2e-'));
const home = path.join(root, 'home');
const data = path.join(root, 'data');
const config = path.join(root, 'config');
const runtime = path.join(root, 'runtime');
for (const folder of [home, data, config, runtime, path.join(home, 'bin')]) {
    fs.mkdirSync(folder, {recursive: true, mode: 0o700});
}
const vendor = path.join(data, 'brindlehq');
const user = path.join(vendor, 'Yarrow Spam Filter 3.00');
const userConfig = path.join(user, 'system', 'defaultuserconfig.cfg');
const autostart = path.join(config, 'autostart', 'yarrowspamfilter.desktop');
const addressFile = path.join(runtime, 'yarrowspamfilter', 'page-address');

// An earlier version's training: good.dat and spam.dat in the old format.
function oldTraining(messages, tokens) {
    const parts = [];
    const u32 = (n) => {
        const b = Buffer.alloc(4);
        b.writeUInt32LE(n);
        parts.push(b);
    };
    const str = (s) => {
        u32(Buffer.byteLength(s));
        parts.push(Buffer.from(s));
    };
    str('#39845_q3_random_undvika#database_version:');
    u32(1);
    u32(messages);
    u32(0);
    for (const [token, count] of tokens) {
        str(token);
        u32(count);
    }
    return Buffer.concat(parts);
}
const old = path.join(vendor, 'Yarrow Spam Filter 2.10', 'system');
fs.mkdirSync(old, {recursive: true});
fs.writeFileSync(path.join(old, 'good.dat'), oldTraining(3, [['hello', 2], ['meeting', 1]]));
fs.writeFileSync(path.join(old, 'spam.dat'), oldTraining(4, [['cheap', 5], ['pills', 3]]));

// A log line that a spammer could have written.
const hostile = '<img src=x id=injected onerror="window.pwned=1"><script>window.pwned=2</script>';
fs.mkdirSync(path.join(user, 'log'), {recursive: true});
fs.writeFileSync(path.join(user, 'log', 'guiassertions.txt'), 'Message: ' + hostile + '\nLine: 7\n');

// A mail program without a desktop entry.
const mailer = path.join(home, 'bin', 'popmailer');
fs.writeFileSync(mailer, '#!/bin/sh\n', {mode: 0o755});

const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: data,
    XDG_CONFIG_HOME: config,
    XDG_RUNTIME_DIR: runtime,
    XDG_DATA_DIRS: path.join(root, 'none'),
    // A browser that opens nothing: the test opens the address itself.
    BROWSER: 'true',
};

const configText = () => (fs.existsSync(userConfig) ? fs.readFileSync(userConfig, 'utf8') : '');
const configHas = (key, value) => poll(() => configText().includes('<' + key + '>' + value + '</' + key + '>'), key + '=' + value);

/** Starts the application and resolves with {child, address} once it wrote its address. */
async function start() {
    fs.rmSync(addressFile, {force: true});
    const child = spawn(program, [], {env, stdio: ['ignore', 'inherit', 'inherit']});
    await poll(() => fs.existsSync(addressFile) && fs.readFileSync(addressFile, 'utf8').trim() !== '', 'the address');
    return {child, address: fs.readFileSync(addressFile, 'utf8').trim()};
}

/** The modal on top once its text (or list) is filled in. */
async function modal(page, caption) {
    const box = topModal(page);
    await box.waitFor({timeout: LIMIT_MS});
    if (caption !== undefined) {
        await page.waitForFunction((c) => {
            const all = document.querySelectorAll('.yarrow-modal-backdrop[data-state="open"] .yarrow-modal-caption');
            return all.length && all[all.length - 1].textContent === c;
        }, caption, {timeout: LIMIT_MS}).catch(() => {});
        check.equal(await box.locator('.yarrow-modal-caption').textContent(), caption, 'a window "' + caption + '"');
    }
    return box;
}
/** The text of the message window on top, once it is filled in. */
async function messageText(page) {
    const text = await page.waitForFunction(() => {
        const open = document.querySelectorAll('.yarrow-modal-backdrop[data-state="open"]');
        const top = open.length ? open[open.length - 1].querySelector('#MESSAGE_TEXT') : null;
        return top && top.textContent.length > 0 ? top.innerText : false;
    }, null, {timeout: LIMIT_MS});
    return text.jsonValue();
}
/** Clicks a button of the window on top and waits until that window has gone. */
async function answer(page, box, button = '#MESSAGE_BUTTON_OK') {
    const top = await topModal(page).elementHandle();
    await topModal(page).locator(button).click();
    await page.waitForFunction((e) => !e.isConnected || e.getAttribute('data-state') !== 'open', top, {timeout: LIMIT_MS});
}
/**
 * A session without a tray (this test's) tells the user so in a box once the main window has started;
 * it is answered here so that it does not stand over the page the test works on.
 */
async function answerTrayNotice(page) {
    try {
        await page.waitForFunction(() => Array.from(document.querySelectorAll('.yarrow-modal #MESSAGE_TEXT'))
                                       .some((t) => t.textContent.includes('system tray')), null, {timeout: LIMIT_MS});
    } catch (error) {
        return;  // a session with a tray says nothing
    }
    await topModal(page).locator('#MESSAGE_BUTTON_OK').click();
    await noModal(page);
}
async function go(page, name) {
    await Promise.all([page.waitForNavigation(), page.click('.menu a[href="/' + name + '.html"]')]);
    await connected(page);
}
/** A screenshot of the page, whole, or only what is in view (for a window over the page). */
async function shot(page, name, whole = true) {
    if (screenshots) {
        await page.screenshot({path: path.join(screenshots, name + '.png'), fullPage: whole});
    }
}
async function chooseFile(page, parts, name) {
    const dialog = await modal(page);
    for (const folder of parts) {
        await dialog.locator('.file-entry', {hasText: folder + '/'}).click();
        await page.waitForFunction((f) => document.querySelector('.yarrow-modal #FILE_DIALOG_FOLDER').textContent.endsWith('/' + f),
                                    folder, {timeout: LIMIT_MS});
    }
    await dialog.locator('#FILE_DIALOG_NAME').fill(name);
    await answer(page, dialog, '#FILE_DIALOG_OK');
}

const browser = await launchBrowser();
let app = null;
try {
    app = await start();
    const context = await browser.newContext({viewport: {width: 1000, height: 800}});
    const page = await openWindow(context, app.address);

    // --- First start: the welcome box, then the import offer ------------------------------------
    let box = await modal(page, 'Welcome to Yarrow Spam Filter');
    const welcome = await messageText(page);
    check.ok(welcome.startsWith('Welcome!'), 'the welcome text', welcome.slice(0, 80));
    check.equal(await box.locator('#MESSAGE_CHECKBOX_TEXT').textContent(), "Don't show me again.", 'the welcome has its check box');
    await shot(page, 'welcome-box', false);
    await box.locator('#MESSAGE_CHECKBOX').check();
    await answer(page, box);
    check.ok(await configHas('ShowWelcomeDialog', 0), '"Don\'t show me again." is saved');

    box = await modal(page, 'Import training from previous versions.');
    await page.waitForFunction(() => document.querySelectorAll('.yarrow-modal #IMPORT_LIST option').length > 0, null, {timeout: LIMIT_MS}).catch(() => {});
    check.equal(await box.locator('#IMPORT_LIST option').allTextContents(), ['Yarrow Spam Filter 2.10 - trained on 3 good and 4 spam.'],
                "an earlier version's folder is listed with its counts");
    check.ok(await box.locator('#IMPORT_BUTTON_IMPORT').isDisabled(), 'Import waits for a choice');
    await shot(page, 'import', false);
    await box.locator('#IMPORT_LIST').selectOption({index: 0});
    await page.waitForFunction(() => !document.querySelector('.yarrow-modal #IMPORT_BUTTON_IMPORT').disabled, null, {timeout: LIMIT_MS}).catch(() => {});
    await box.locator('#IMPORT_BUTTON_IMPORT').click();
    box = await modal(page, 'Import previous training?');
    await answer(page, box, '#MESSAGE_BUTTON_YES');
    box = await modal(page);
    check.ok((await messageText(page)).includes('Successfully imported previous training data!'), 'the import succeeds');
    await answer(page, box);
    await noModal(page);
    check.ok(await configHas('TrainedOnGood', 3) && await configHas('TrainedOnSpam', 4), 'the old counts are stored');
    check.ok(await configHas('AskToImport', 0), 'the import is offered once');
    check.ok(fs.existsSync(path.join(user, 'system', 'training.dat')), 'the imported training is saved');
    await answerTrayNotice(page);

    // --- The four pages --------------------------------------------------------------------------
    check.ok((await page.textContent('#WelcomeNumberOfClassifiedSpam')).includes('0 spam'), 'WELCOME shows the spam count');
    await shot(page, 'welcome');

    await go(page, 'settings');
    check.ok(await page.isChecked('#SETTINGS_START_AUTOMATICALLY_CHECKBOX'), 'start automatically is shown ticked');
    check.ok(fs.existsSync(autostart), 'the autostart entry exists');
    await page.waitForFunction(() => document.querySelector('#ADVANCED_MAIL_LIST').options.length > 0, null, {timeout: LIMIT_MS}).catch(() => {});
    await shot(page, 'settings');
    await page.uncheck('#SETTINGS_START_AUTOMATICALLY_CHECKBOX');
    check.ok(await poll(() => !fs.existsSync(autostart), 'no autostart entry'), 'unticking removes the autostart entry');
    check.ok(await configHas('StartAutomatically', 0), 'StartAutomatically is saved');
    await page.check('#SETTINGS_START_AUTOMATICALLY_CHECKBOX');
    check.ok(await poll(() => fs.existsSync(autostart), 'the autostart entry'), 'ticking writes the autostart entry');
    await page.uncheck('#SETTINGS_FILTER_ENABLED_CHECKBOX');
    check.ok(await configHas('FilterEnabled', 0), 'the filter switch is saved');
    await page.check('#SETTINGS_FILTER_ENABLED_CHECKBOX');
    check.ok(await configHas('FilterEnabled', 1), 'and back on');
    await page.selectOption('#SETTINGS_KEEP_X_EMAILS', {label: '500'});
    check.ok(await configHas('KeepXEmails', 4), 'keep e-mails saves the index of 500');

    // Export, then import of the file.
    await page.click('#SettingsExportTraining');
    await chooseFile(page, [], 'backup');
    box = await modal(page);
    const exported = path.join(home, 'backup.dat');
    check.ok((await messageText(page)).includes("Successfully exported the current training data to '" + exported + "'"),
             'export names the file');
    await answer(page, box);
    await noModal(page);
    check.ok(fs.existsSync(exported) && fs.readFileSync(exported).equals(fs.readFileSync(path.join(user, 'system', 'training.dat'))),
             'the exported file is the training');
    await page.click('#SETTINGS_IMPORT_TRAINING');
    box = await modal(page, 'Import training from previous versions.');
    await box.locator('#ImportFileButton').click();
    await chooseFile(page, [], 'backup.dat');
    box = await modal(page);
    check.ok((await messageText(page)).includes('the count of trained messages has been reset to zero'), 'a file is imported');
    await answer(page, box);
    await noModal(page);
    check.ok(await configHas('TrainedOnGood', 0) && await configHas('TrainedOnSpam', 0), 'a file import resets the counts');
    check.ok(fs.readFileSync(path.join(user, 'system', 'training.dat')).equals(fs.readFileSync(exported)), 'export and import round-trip');

    // The error log, with a line a spammer wrote.
    await page.waitForFunction(() => !document.querySelector('#SettingsLogButton').disabled, null, {timeout: LIMIT_MS}).catch(() => {});
    await page.click('#SettingsLogButton');
    box = await modal(page, 'Error log');
    const log = await messageText(page);
    check.ok(log.includes('Message: ' + hostile), 'the error log shows the assertion as text', log.slice(-200));
    check.ok(log.includes('System Information') && log.includes('Yarrow Spam Filter v3.00'), 'with the system information');
    check.equal(await page.locator('#injected').count(), 0, 'the log makes no element');
    await shot(page, 'error-log', false);
    await answer(page, box);
    await noModal(page);
    check.equal(await page.evaluate(() => window.pwned), undefined, 'no script of the log ran');

    // A program without a desktop entry is added by its file name, then removed.
    await page.click('#ADVANCED_ADD_FILE_BUTTON');
    await chooseFile(page, ['bin'], 'popmailer');
    box = await modal(page);
    check.equal(await messageText(page),
                'If popmailer is currently running, you will have to restart it before the spam filter is activated.',
                'adding says what to do');
    await answer(page, box);
    await noModal(page);
    await page.waitForFunction(() => Array.from(document.querySelectorAll('#ADVANCED_MAIL_LIST option')).some((o) => o.value === 'popmailer'),
                               null, {timeout: LIMIT_MS}).catch(() => {});
    check.ok(await page.locator('#ADVANCED_MAIL_LIST option[value="popmailer"]').count() === 1, 'the program is listed');
    await page.selectOption('#ADVANCED_MAIL_LIST', 'popmailer');
    await page.waitForFunction(() => !document.querySelector('#ADVANCED_REMOVE_FILE_BUTTON').disabled, null, {timeout: LIMIT_MS}).catch(() => {});
    await page.click('#ADVANCED_REMOVE_FILE_BUTTON');
    box = await modal(page);
    check.ok((await messageText(page)).includes('before the spam filter is deactivated'), 'removing says what to do');
    await answer(page, box);
    await noModal(page);
    await page.waitForFunction(() => !Array.from(document.querySelectorAll('#ADVANCED_MAIL_LIST option')).some((o) => o.value === 'popmailer'),
                               null, {timeout: LIMIT_MS}).catch(() => {});
    check.equal(await page.locator('#ADVANCED_MAIL_LIST option[value="popmailer"]').count(), 0, 'the program is removed');

    await go(page, 'training');
    // The imported training knows two words of each class: far from enough, and the page says so.
    await page.waitForFunction(() => document.querySelectorAll('#TRAINING_LEARNING_STATE progress').length === 2,
        null, {timeout: LIMIT_MS});
    const learnt = await page.textContent('#TRAINING_LEARNING_STATE');
    check.ok(learnt.includes('Good mail0 messages trained, 2 of the 4000 different words needed'),
        'TRAINING shows what the filter has learnt of each class', learnt.slice(0, 200));
    check.ok(learnt.includes('Mark some good mail as Good and some spam as Spam'), 'and what it still needs');
    await shot(page, 'training');
    await go(page, 'about');
    check.equal(await page.textContent('#ABOUT_TITLE'), 'Thank you for using Yarrow Spam Filter v3.00.', 'ABOUT thanks the user');
    await shot(page, 'about');
    await context.close();

    check.equal(await stopProgram(app.child), 0, 'the application ends cleanly');
    app = null;

    // --- A second start: no welcome, no import offer ---------------------------------------------
    app = await start();
    const again = await browser.newContext({viewport: {width: 1000, height: 800}});
    const second = await openWindow(again, app.address);
    await new Promise((r) => setTimeout(r, 1500));
    // Other boxes may come (a session without a tray says so); the welcome and the import do not.
    const captions = await second.locator('.yarrow-modal-caption').allTextContents();
    check.ok(!captions.some((c) => c.startsWith('Welcome') || c.startsWith('Import')),
             'the welcome stays away after "Don\'t show me again.", and the import offer too', JSON.stringify(captions));
    await again.close();
} catch (error) {
    check.ok(false, 'the test ran to its end', error.stack);
} finally {
    await browser.close();
    if (app) {
        await stopProgram(app.child);
    }
    fs.rmSync(root, {recursive: true, force: true});
}
check.finish();
